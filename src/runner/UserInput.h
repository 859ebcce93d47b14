#pragma once
// Touch input: recognises one swipe per touch and raises the matching touch request of the
// player (up: jump, down: roll, left and right: lane change). The direction sectors are
// turned by the phone's tilt, read through a low-pass filter of the accelerometer.
//
// The component's own `enabled` flag (engine::Component) is the switch for swipe
// recognition: it is on after set-up.
#include "engine/Component.h"
#include "engine/Math.h"

namespace velmora {

class UserInput : public engine::Component {
 public:
  // ---- Class-wide ---------------------------------------------------------------------
  static inline float Sensitivity = 1;
  static inline UserInput* Instance = nullptr;
  // The request that released the last tutorial stop, kept for the character until it has
  // carried it out; while the tutorial runs, no other request reaches the character.
  static inline bool* tutorialMove = nullptr;

  // The tutorial is on and not yet complete: its gate decides which requests get through.
  static bool tutorialRunning();

  // ---- Swipe tracking -------------------------------------------------------------------
  bool IsSwiping = false;
  engine::Vec2 LastSwipePoint{0, 0};  // where the current touch began, pixels
  float width = 0, height = 0;         // screen size at set-up
  float widthBound = 50;               // left and right margins, pixels
  float heightBound = 100;             // bottom and top margins, pixels
  float widthMax = 0, heightMax = 0;   // right and top limits of the active area

  // ---- Tilt filter ------------------------------------------------------------------------
  float AccelerometerUpdateInterval = 1.0f / 60.0f;
  float LowPassKernelWidthInSeconds = 0.1f;
  engine::Vec3 LowPassValue{0, 0, 0};

  // ---- Taps ---------------------------------------------------------------------------
  // Both windows open together on a first tap and last equally long, so a second tap is
  // never counted inside the double-tap window and a double tap never punches: punches come
  // from the punch button.
  int tapCount = 0;
  float doubleTapTimeout = 0;  // seconds left of the double-tap window
  float ignoreTapTimeout = 0;  // seconds left during which taps are not counted
  float doubleTapWindow = 1;
  float ignoreTapWindow = 1;

  // ---- Component ----------------------------------------------------------------------
  void awake() override;
  void start() override;
  void update() override;
  void onDestroy() override;
  void configure(const engine::ComponentConfig& cfg) override;

  // ---- Operations ---------------------------------------------------------------------
  void TouchBegan(const engine::Vec2& touchPoint);
  void TouchMoved(const engine::Vec2& touchPoint);
  float GetAccelerometerForceX();
  engine::Vec2 GetTouchPosition() const;
  void DoubleTap();

  // Swipe length in pixels a touch must cover before it counts.
  static float SwipeThreshold(float dpi);
  // Angle of a swipe direction in degrees, clockwise from up: 0 up, 90 right, 180 down, 270 left.
  static double SwipeAngle(const engine::Vec2& from, const engine::Vec2& to);

 private:
  // The active area of the screen as it is now.
  void FitScreen();
  void CountTap();
  void RunTapTimers();
  static bool SkipFrame();
  // While the first-run tutorial runs, the keys become the requests of the matching swipes,
  // so that they pass the same gate.
  static void KeysToRequests();
  // While the first-run tutorial runs, only the move its current stop asks for gets through.
  static void TutorialGate();
};

}  // namespace velmora
