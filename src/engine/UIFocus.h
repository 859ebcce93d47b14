#pragma once
// Keyboard and gamepad focus among the buttons on screen. Menus take the arrow keys, the
// d-pad and select only while the game says a page with buttons is up (no run under way);
// otherwise every key keeps its game meaning. A button is focusable exactly when the mouse
// could press it at its centre, so focus never reaches a button a click could not.
#include <functional>
#include <string>
#include <vector>

#include "engine/Component.h"

namespace engine {

class Scene;
class UIButton;

enum class NavKey { Left, Right, Up, Down, Select };

class UIFocus {
 public:
  // Set by the page manager: true while a menu page (not a run) is on screen. Unset, the keys
  // keep their game meaning.
  static inline std::function<bool()> menusActive;

  // Whether menus take navigation keys now (a full-screen ad always does: only it can be pressed).
  static bool active();
  // Handles a navigation key for the scene; false when the key keeps its game meaning.
  // The first direction key shows the focus on the page's first button; select presses the
  // focused button through UIButton::press, as a click does.
  static bool key(const Scene& scene, NavKey k);
  // The pointer was used: the focus is hidden until the next navigation key.
  static void hide() { shown_ = false; }
  // The focused button when it is shown and still focusable (moved onto the page that is up
  // now if its own went away), else null.
  static UIButton* focused(const Scene& scene);
  // Its object's name, or "" (the trace's view).
  static std::string focusedName();
  // Buttons that focus can reach on the screen as it is now.
  static std::vector<UIButton*> candidates(const Scene& scene);
  static void resetStatics();

 private:
  static UIButton* pickDefault(const std::vector<UIButton*>& c);
  static inline UIButton* focused_ = nullptr;
  static inline bool shown_ = false;
};

// On a level that is menus only (the start-up screens), its buttons always take the keys.
class UIMenuKeys : public Component {
 public:
  void awake() override;
  void onDestroy() override;
};

}  // namespace engine
