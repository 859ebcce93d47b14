#pragma once
// The store page (id 9). So far only what the page manager needs: the live instance, set once
// the page's component is in the game, and the page refresh it calls through that pointer.
#include "engine/Component.h"

namespace velmora {

class StoreManager : public engine::Component {
 public:
  static inline StoreManager* storeManager = nullptr;

  // Page refresh, run each time the page comes on screen.
  virtual void callEveryFirstTime() = 0;
};

}  // namespace velmora
