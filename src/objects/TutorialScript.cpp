/*
 * Holds a hint off screen and times how long it plays. start() records the hint's place, derives a
 * spot above it and moves the hint there with its rotation tweener off. While startPlaying is set,
 * update() measures real time from startTime and calls stopTutorial() once lastForSec has passed.
 */
#include "objects/TutorialScript.h"

#include "engine/GameObject.h"
#include "engine/Input.h"
#include "engine/Level.h"
#include "engine/Registry.h"
#include "engine/Time.h"
#include "engine/UI.h"

namespace velmora {

VELMORA_COMPONENT(TutorialScript);
VELMORA_STATIC(TutorialScript, tutorialScript);
VELMORA_LIVE(TutorialScript, tutorialScript, startPlaying);
VELMORA_LIVE(TutorialScript, tutorialScript, msElapsed);
VELMORA_LIVE(TutorialScript, tutorialScript, outOfScreenPos);
VELMORA_OP(TutorialScript, tutorialScript, stopTutorial);
VELMORA_OP(TutorialScript, tutorialScript, startTutorial);
VELMORA_OP(TutorialScript, tutorialScript, resetTimer);

namespace {

float now() { return static_cast<float>(engine::Time::realtimeSinceStartup()); }

}  // namespace

void TutorialScript::configure(const engine::ComponentConfig& cfg) {
  rotationalObject = cfg.object("rotationalObject");
  lastForSec = cfg.integer("lastForSec", lastForSec);
  if (rotationalObject && !rotationalObject->get<engine::TweenRotation>())
    cfg.error("rotationalObject", "\"" + rotationalObject->name() + "\" has no TweenRotation");
}

void TutorialScript::awake() { tutorialScript = this; }

void TutorialScript::onDestroy() {
  // Another instance may have taken the pointer since, and it must stay registered.
  if (tutorialScript == this) tutorialScript = nullptr;
}

void TutorialScript::start() {
  tutorialScript = this;
  engine::GameObject& me = gameObject();
  tutorialPos = me.localPosition();
  // Two screen heights up: at a height of 720, a local y of 100 becomes 1540.
  outOfScreenPos = tutorialPos + engine::Vec3(0, 2.0 * engine::Input::screenHeight(), 0);
  if (rotationalObject) tweenRotation = rotationalObject->get<engine::TweenRotation>();
  if (tweenRotation) tweenRotation->enabled = false;
  me.setLocalPosition(outOfScreenPos);
}

void TutorialScript::update() {
  if (!startPlaying) return;
  msElapsed = now() - startTime;
  // Strictly greater: with lastForSec 3, exactly 3.0 seconds still plays on.
  if (msElapsed > static_cast<float>(lastForSec)) stopTutorial();
}

void TutorialScript::stopTutorial() {
  gameObject().setLocalPosition(outOfScreenPos);
  if (tweenRotation) tweenRotation->enabled = false;
  startPlaying = false;
}

void TutorialScript::startTutorial() {}

// Leaves startPlaying alone. Until this runs startTime is 0, so elapsed time would count from
// startup.
void TutorialScript::resetTimer() {
  msElapsed = 0;
  startTime = now();
}

}  // namespace velmora
