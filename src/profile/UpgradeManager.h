#pragma once
// The upgrades page (id 10). So far only what the page manager needs: the live instance, set once
// the page's component is in the game, and the page refresh it calls through that pointer.
#include "engine/Component.h"

namespace velmora {

class UpgradeManager : public engine::Component {
 public:
  static inline UpgradeManager* upgradeManager = nullptr;

  // Page refresh, run each time the page comes on screen.
  virtual void callEveryFirstTime() = 0;
};

}  // namespace velmora
