#pragma once
// Input as the game sees it in one frame. A platform backend fills it before each step.
#include <array>
#include <string>
#include <vector>

#include "engine/Math.h"

namespace engine {

enum class TouchPhase { Began, Moved, Stationary, Ended };

struct Touch {
  int fingerId = 0;
  Vec2 position{0, 0};  // pixels, origin bottom-left, y up
  TouchPhase phase = TouchPhase::Began;
};

class Input {
 public:
  static const std::vector<Touch>& touches() { return touches_; }
  static int touchCount() { return static_cast<int>(touches_.size()); }
  // Virtual buttons "Right", "Left", "Jump", "Down": pressed down in this frame.
  static bool getButtonDown(const std::string& name);
  static bool backKeyUp() { return back_; }  // the back key was released in this frame
  static Vec3 acceleration() { return accel_; }
  static float screenWidth() { return width_; }
  static float screenHeight() { return height_; }
  static float dpi() { return dpi_; }
  // Pointer (mouse or first touch) for pressing UI buttons: set when a click lands this frame.
  static bool clicked() { return clicked_; }
  // A menu took a navigation key in this frame (arrows, d-pad, select).
  static bool menuKeyed() { return menuKeyed_; }
  static void noteMenuKey() { menuKeyed_ = true; }
  static Vec2 clickPosition() { return clickPos_; }

  // Backend side.
  static void beginFrame();  // clears this frame's one-shot events
  static void setTouches(std::vector<Touch> t) { touches_ = std::move(t); }
  static std::vector<Touch>& mutableTouches() { return touches_; }
  static void pressButton(const std::string& name);
  static void pressBack() { back_ = true; }
  // Something in front of the game (a full-screen ad) has acted on this frame's back key.
  static void consumeBack() { back_ = false; }
  static void setAcceleration(const Vec3& a) { accel_ = a; }
  static void setScreen(float w, float h, float dpi) { width_ = w; height_ = h; dpi_ = dpi; }
  static void click(const Vec2& p) { clicked_ = true; clickPos_ = p; }
  static void resetStatics();

 private:
  static inline std::vector<Touch> touches_;
  static inline std::array<bool, 4> buttons_{};
  static inline bool back_ = false;
  static inline Vec3 accel_{0, 0, 0};
  static inline float width_ = 540, height_ = 960, dpi_ = 0;
  static inline bool clicked_ = false;
  static inline bool menuKeyed_ = false;
  static inline Vec2 clickPos_{0, 0};
};

}  // namespace engine
