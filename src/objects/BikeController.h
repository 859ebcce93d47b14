#pragma once
// The super bike under the character: its animation and exhaust effect.
#include "engine/Component.h"

namespace velmora {

class BikeController : public engine::Component {
 public:
  static inline BikeController* bikeControllerObject = nullptr;  // the live bike

  void awake() override;
  void onDestroy() override;
  void update() override;
};

}  // namespace velmora
