#pragma once
// The start level's disclaimer: shown until the player has accepted it once; then the splash,
// and on to the game level.
#include "engine/Component.h"

namespace engine {
class GameObject;
}

namespace velmora {

class DisclaimerHandling : public engine::Component {
 public:
  static inline DisclaimerHandling* disclaimerHandling = nullptr;

  engine::GameObject* DisclaimerPanel = nullptr;
  engine::GameObject* SplashPanel = nullptr;

  void awake() override;
  void start() override;
  void onDestroy() override;
  void configure(const engine::ComponentConfig& cfg) override;

  void OnOkClick();

 private:
  // Shows the disclaimer or the splash by the stored flag; true when it was accepted before.
  bool showByFlag();
};

}  // namespace velmora
