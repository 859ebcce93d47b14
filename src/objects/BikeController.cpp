#include "objects/BikeController.h"

#include "engine/Registry.h"

namespace velmora {

VELMORA_COMPONENT(BikeController);
VELMORA_STATIC(BikeController, bikeControllerObject);

void BikeController::awake() { bikeControllerObject = this; }

void BikeController::onDestroy() {
  if (bikeControllerObject == this) bikeControllerObject = nullptr;
}

// The bike's animation and exhaust come with the enemies and vehicles work.
void BikeController::update() {}

}  // namespace velmora
