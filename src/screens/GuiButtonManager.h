#pragma once
// The in-run buttons: pause, punch and the power buttons, and the pause flags of the run.
#include "engine/Component.h"

namespace velmora {

class GuiButtonManager : public engine::Component {
 public:
  static inline GuiButtonManager* guiButtonManager = nullptr;
  static inline bool pauseEnabled = false;  // the game is paused
  static inline bool pausedDueToCollisionWithTutorial = false;
  static inline int currentTimeForPause = 0;  // wall clock: second + 60 x minute

  void awake() override;
  void onDestroy() override;
  void update() override;

  void punchButtonInScreen();
  void punchButtonOutOfScreen();
};

}  // namespace velmora
