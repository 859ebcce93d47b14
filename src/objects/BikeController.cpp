/*
 * Keeps a bike's "move" clip playing and flickers its exhaust by showing two effect objects in
 * turn, one hidden whenever the other is drawn.
 */
#include "objects/BikeController.h"

#include "engine/Animation.h"
#include "engine/GameObject.h"
#include "engine/Level.h"
#include "engine/Registry.h"

namespace velmora {

VELMORA_COMPONENT(BikeController);
VELMORA_STATIC(BikeController, bikeControllerObject);

namespace {
constexpr int kFlickerFrames = 5;  // the exhaust pictures change every this many frames
}

void BikeController::configure(const engine::ComponentConfig& cfg) {
  effect = cfg.object("effect", true);
  effect1 = cfg.object("effect1", true);
}

void BikeController::awake() { bikeControllerObject = this; }

void BikeController::start() {
  bike = gameObject().animation();
  if (bike) bike->play("move");
}

void BikeController::onDestroy() {
  // Another instance's awake() may have taken the pointer over since, and that one must stay
  // registered.
  if (bikeControllerObject == this) bikeControllerObject = nullptr;
}

bool BikeController::reuse() {
  enabled = true;
  // Until start() fetches the animation again, update() only flickers the exhaust.
  bike = nullptr;
  tempCounter = 0;
  tempBool = false;
  return true;
}

void BikeController::update() {
  ++tempCounter;
  // Counting from reuse(), effect1 shows for updates 1 to 4, effect for 5 to 9, then effect1 again
  // from 10.
  if (tempCounter % kFlickerFrames == 0) tempBool = !tempBool;
  if (effect) effect->setRendererEnabled(tempBool);
  if (effect1) effect1->setRendererEnabled(!tempBool);
  if (bike && !bike->isPlaying("move")) bike->play("move");
}

}  // namespace velmora
