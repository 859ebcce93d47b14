/*
 * Shows the hint for the tutorial step that is holding the run. It polls each frame: AnimTriggers
 * raises pausedDueToCollisionWithTutorial at a marker, and currenTutorialState picks the row of
 * kHints to display. currTutorial remembers which hint is up, and deActivateAllBool keeps the
 * hiding from being repeated while the run is free.
 */
#include "objects/BegningTutorialScript.h"

#include "engine/GameObject.h"
#include "engine/Level.h"
#include "engine/Registry.h"
#include "engine/UI.h"
#include "objects/AnimTriggers.h"
#include "screens/GuiButtonManager.h"

namespace velmora {

using engine::GameObject;

VELMORA_COMPONENT(BegningTutorialScript);
VELMORA_STATIC(BegningTutorialScript, begningTutorial);
VELMORA_LIVE(BegningTutorialScript, begningTutorial, currTutorial);
VELMORA_LIVE(BegningTutorialScript, begningTutorial, deActivateAllBool);
VELMORA_LIVE(BegningTutorialScript, begningTutorial, tutorialMessage);
VELMORA_OP(BegningTutorialScript, begningTutorial, deActivateAll);
VELMORA_OP(BegningTutorialScript, begningTutorial, callEveryFirstTime);

namespace {

// Traces only: whether each hint is on screen (the object and all its parents switched on).
template <GameObject* BegningTutorialScript::*Hint>
bool traceShown(const char* name) {
  // The hint arrives as a template argument, so neither lambda has to capture anything.
  engine::Registry::fields()[std::string("BegningTutorialScript.") + name] = engine::FieldAccess{
      [] {
        const BegningTutorialScript* t = BegningTutorialScript::begningTutorial;
        const GameObject* o = t ? t->*Hint : nullptr;
        // Null means there is no live overlay or no such object, which a trace can tell apart from
        // a hidden hint.
        return o ? engine::Json(o->activeInHierarchy()) : engine::Json(nullptr);
      },
      [](const std::string&, std::string& err) {
        err = "whether a hint is shown is read only";
        return false;
      }};
  return true;
}

// Initialising this constant does the registering. Each call returns true, so the chain reaches
// the last one.
const bool kHintsTraced = traceShown<&BegningTutorialScript::rightArrowPack>("rightArrowPack") &&
                          traceShown<&BegningTutorialScript::leftArrowPack>("leftArrowPack") &&
                          traceShown<&BegningTutorialScript::upArrowPack>("upArrowPack") &&
                          traceShown<&BegningTutorialScript::downArrowPack>("downArrowPack") &&
                          traceShown<&BegningTutorialScript::handArrowPack>("handArrowPack") &&
                          traceShown<&BegningTutorialScript::label>("label");

// One tutorial step: the marker's collider name, the overlay member to switch on, and its text.
struct Hint {
  const char* collider;
  GameObject* BegningTutorialScript::*pack;
  const char* message;
};

// The names are the constants AnimTriggers sorts by, so marker and hint cannot drift apart. The
// punch has an empty text, which also wipes the message of the step before.
const Hint kHints[] = {
    {AnimTriggers::TUT_RIGHT, &BegningTutorialScript::rightArrowPack, "Swipe Right !!"},
    {AnimTriggers::TUT_LEFT, &BegningTutorialScript::leftArrowPack, "Swipe Left !!"},
    {AnimTriggers::TUT_JUMP, &BegningTutorialScript::upArrowPack, "Swipe Up !!"},
    {AnimTriggers::TUT_ROLL, &BegningTutorialScript::downArrowPack, "Swipe Down !!"},
    {AnimTriggers::TUT_PUNCH, &BegningTutorialScript::handArrowPack, ""},
};

}  // namespace

void BegningTutorialScript::configure(const engine::ComponentConfig& cfg) {
  leftArrowPack = cfg.object("leftArrowPack");
  rightArrowPack = cfg.object("rightArrowPack");
  upArrowPack = cfg.object("upArrowPack");
  downArrowPack = cfg.object("downArrowPack");
  handArrowPack = cfg.object("handArrowPack");
  label = cfg.object("label");
  if (GameObject* m = cfg.object("tutorialMessage")) {
    tutorialMessage = m->get<engine::UILabel>();
    if (!tutorialMessage) cfg.error("tutorialMessage", "\"" + m->name() + "\" has no UILabel");
  }
}

void BegningTutorialScript::awake() { begningTutorial = this; }

void BegningTutorialScript::onDestroy() {
  // A newer overlay may have taken the pointer already; it must not be cleared then.
  if (begningTutorial == this) begningTutorial = nullptr;
}

void BegningTutorialScript::deActivateAll() {
  if (deActivateAllBool) return;
  deActivateAllBool = true;
  for (const Hint& h : kHints) setActive(this->*h.pack, false);
  setActive(label, false);
  // A hidden hint is forgotten, so the same step's hint shows again at its next stop (a run
  // abandoned at a stop would otherwise leave the next run's first stop without a hint).
  currTutorial = "none";
}

void BegningTutorialScript::callEveryFirstTime() { deActivateAll(); }

void BegningTutorialScript::update() {
  // The first free frame after a stop hides everything; on later ones the flag makes this call
  // return at once.
  if (!GuiButtonManager::pausedDueToCollisionWithTutorial) {
    deActivateAll();
    return;
  }
  const std::string& due = AnimTriggers::currenTutorialState;
  if (!due.empty()) {
    for (const Hint& h : kHints) {
      if (due != h.collider) continue;
      // Done once per step. On the first frame of a stop the flag is still up, so deActivateAll
      // does nothing and the pack is simply shown. If the step changes during a stop, the flag is
      // down and the old pack is hidden first.
      if (currTutorial != h.collider) {
        deActivateAll();
        setActive(this->*h.pack, true);
        setActive(label, true);
        currTutorial = due;
        if (tutorialMessage) tutorialMessage->text = h.message;
      }
      break;
    }
  }
  // Cleared after the hint is shown, so that the next call of deActivateAll really hides it.
  deActivateAllBool = false;
}

}  // namespace velmora
