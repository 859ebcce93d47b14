#pragma once
// The cross-promotion page (id 13). So far only what the page manager needs to decide whether
// the page may come on screen: the live instance, its two flags and its refresh.
#include "engine/Component.h"

namespace velmora {

class RecommendationEngine : public engine::Component {
 public:
  static inline RecommendationEngine* recoEngine = nullptr;

  bool readyToView = false;  // the promotion picture is in place
  bool viewByUser = false;   // the page has been shown once since the level started

  // Page refresh: fetches a promotion anew.
  virtual void callEveryFirstTime() = 0;
};

}  // namespace velmora
