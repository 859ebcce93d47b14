#pragma once
// The first-run tutorial's hint overlay: while a tutorial stop holds the run, the arrow pack
// of the move that is due (the hand for the punch) and the message panel; hidden again once
// the right move releases the stop.
#include <string>

#include "engine/Component.h"

namespace engine {
class GameObject;
class UILabel;
}  // namespace engine

namespace velmora {

class BegningTutorialScript : public engine::Component {
 public:
  static inline BegningTutorialScript* begningTutorial = nullptr;  // the live overlay

  // ---- Settings: the five animated hints and the message panel -------------------------
  engine::GameObject* leftArrowPack = nullptr;
  engine::GameObject* rightArrowPack = nullptr;
  engine::GameObject* upArrowPack = nullptr;
  engine::GameObject* downArrowPack = nullptr;
  engine::GameObject* handArrowPack = nullptr;
  engine::GameObject* label = nullptr;
  engine::UILabel* tutorialMessage = nullptr;

  std::string currTutorial = "none";  // the step whose hint is on screen
  bool deActivateAllBool = false;     // the hints have been hidden

  void awake() override;
  void update() override;
  void onDestroy() override;
  void configure(const engine::ComponentConfig& cfg) override;

  // Hides the five hints and the message once, until the flag is cleared again.
  void deActivateAll();
  void callEveryFirstTime();
};

}  // namespace velmora
