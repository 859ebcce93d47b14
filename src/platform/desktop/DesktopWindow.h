#pragma once
// The game window: an SDL2 window with an OpenGL 3.3 core context, the renderer, and the
// translation of keyboard, mouse, touch and gamepad events into engine::Input.
//
// Controls: arrows / WASD = the buttons Right, Left, Jump, Down; Escape / Backspace = back;
// Space = the object "PunchButton"; P = the object "PauseButton"; F11 = fullscreen; mouse drag
// = one touch (a click on a UI button presses the button instead); mouse wheel = scroll the
// scroll panel under the cursor; gamepad: d-pad / left stick = the four buttons, A = jump,
// B = roll, X = punch, Start = back, right stick = tilt (accelerometer). On a menu page the
// arrows / WASD / d-pad / left stick move the button focus and Enter / Space / A press it.
#include <SDL.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/UIFocus.h"
#include "platform/Platform.h"
#include "platform/desktop/Renderer.h"
#include "platform/desktop/TouchTracker.h"

namespace engine {
class Engine;
class UIButton;
}  // namespace engine

namespace desktop {

// SDL_Quit once everything that uses SDL has gone: declared before the window, audio and runtime.
struct SdlSession {
  ~SdlSession() { SDL_Quit(); }
};

struct WindowConfig {
  int width = 540, height = 960;
  bool fullscreen = false;
  std::string title = "Velmora";
};

class DesktopWindow : public platform::Window {
 public:
  DesktopWindow() = default;
  ~DesktopWindow() override;
  DesktopWindow(const DesktopWindow&) = delete;
  DesktopWindow& operator=(const DesktopWindow&) = delete;

  // SDL's video subsystem must be up. False with a message.
  bool create(const WindowConfig& cfg, std::string& err);
  // The engine whose scene receives clicks and focus changes; `record` collects script lines.
  void attach(engine::Engine* eng, std::vector<std::string>* record) {
    engine_ = eng;
    record_ = record;
  }
  // Number of the step the next pumped events belong to (for recording).
  void setStep(long step) { step_ = step; }
  // Every input is also handed on as a script line without its frame, for the run's replay.
  void recordLine(const std::string& line);
  void takeLines(std::vector<std::string>& out) {
    out.insert(out.end(), lines_.begin(), lines_.end());
    lines_.clear();
  }

  bool pumpEvents() override;
  void draw(const engine::Scene& scene, double alpha) override;
  bool saveScreenshot(const std::string& pngPath) override;
  double now() override;
  void present();
  void setTitle(const std::string& title) { SDL_SetWindowTitle(window_, title.c_str()); }
  // Makes this window's GL context the current one (for programs with several windows).
  void makeCurrent();

  int width() const { return width_; }
  int height() const { return height_; }
  bool vsync() const { return vsync_; }
  Renderer& renderer() { return *renderer_; }
  // Sets engine::Input's screen from the drawable size and the display's dots per inch.
  void publishScreen();

 private:
  void handle(const SDL_Event& e);
  void record(const std::string& line);
  engine::Vec2 toScreen(int wx, int wy) const;  // window coordinates to pixels, origin bottom-left
  void pointerDown(int64_t finger, engine::Vec2 p);
  void pointerUp(int64_t finger, engine::Vec2 p);
  bool clickNamed(const char* name);  // whether it was pressed
  void press(const char* button);
  // A navigation key for the menus; false (nothing recorded) when no menu takes it.
  bool navigate(engine::NavKey k, const char* name);
  // A menu's navigation key, or else the run's button.
  void steer(engine::NavKey k, const char* button);
  void readGamepads();
  void updateButtonLooks();
  void refreshSize();

  SDL_Window* window_ = nullptr;
  SDL_GLContext gl_ = nullptr;
  std::unique_ptr<Renderer> renderer_;
  engine::Engine* engine_ = nullptr;
  std::vector<std::string>* record_ = nullptr;
  std::vector<std::string> lines_;
  long step_ = 0;
  int width_ = 0, height_ = 0;
  float dpi_ = 0;
  bool vsync_ = false, quit_ = false, fullscreen_ = false;
  TouchTracker touches_;
  engine::Vec2 mouse_{-1, -1};
  bool mouseIn_ = false;
  std::map<int64_t, engine::UIButton*> armed_;  // pointer held down on a button
  struct Pad {
    SDL_GameController* pad;
    int stickX = 0, stickY = 0;  // -1, 0, 1 after the dead zone
  };
  std::map<SDL_JoystickID, Pad> pads_;
  engine::Vec3 lastTilt_{0, 0, 0};
};

}  // namespace desktop
