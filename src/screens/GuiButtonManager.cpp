/*
 * Keeps the in-run item buttons and the game's pause state. Firing an item takes one from the
 * stored count, raises a flag on PlayerController and locks every item type still owned behind one
 * shared cooldown, which update() wipes back in and then releases. Pausing stops the time scale,
 * the game speed and the sound together, and swaps the in-run pages for the pause page. A resume
 * goes through startResumeCountdown(), after which update() counts frames down and undoes that
 * stop at zero. The pause and countdown values are static, so they outlive a single instance of
 * the component.
 */
#include "screens/GuiButtonManager.h"

#include <algorithm>
#include <string>

#include "engine/Audio.h"
#include "engine/GameObject.h"
#include "engine/Level.h"
#include "engine/Registry.h"
#include "engine/Time.h"
#include "engine/UI.h"
#include "objects/TutorialScript.h"
#include "platform/Platform.h"
#include "platform/Profile.h"
#include "presentation/CameraScript.h"
#include "runner/PlayerController.h"
#include "screens/UIManagerScript.h"
#include "services/javafunctioncall.h"
#include "track/GameScript.h"

namespace velmora {

using engine::GameObject;
using engine::setActive;

VELMORA_COMPONENT(GuiButtonManager);
VELMORA_STATIC(GuiButtonManager, guiButtonManager);
VELMORA_STATIC(GuiButtonManager, pauseEnabled);
VELMORA_STATIC(GuiButtonManager, pausedDueToCollisionWithTutorial);
VELMORA_STATIC(GuiButtonManager, currentTimeForPause);
VELMORA_STATIC(GuiButtonManager, resumeCountdown);
VELMORA_STATIC(GuiButtonManager, maskFired);
VELMORA_STATIC(GuiButtonManager, bikeFired);
VELMORA_LIVE(GuiButtonManager, guiButtonManager, faceMaskCnt);
VELMORA_LIVE(GuiButtonManager, guiButtonManager, bikeCnt);
VELMORA_LIVE(GuiButtonManager, guiButtonManager, bikeClippingFlag);
VELMORA_LIVE(GuiButtonManager, guiButtonManager, maskClippingFlag);
VELMORA_LIVE(GuiButtonManager, guiButtonManager, startTime);
VELMORA_LIVE(GuiButtonManager, guiButtonManager, msElapsed);
VELMORA_LIVE(GuiButtonManager, guiButtonManager, lastForSeconds);
VELMORA_LIVE(GuiButtonManager, guiButtonManager, bikeCntLabel);
VELMORA_LIVE(GuiButtonManager, guiButtonManager, faceMaskCntLabel);
VELMORA_OP(GuiButtonManager, guiButtonManager, callEveryFirstTime);
VELMORA_OP(GuiButtonManager, guiButtonManager, guiButtonByke);
VELMORA_OP(GuiButtonManager, guiButtonManager, guiButtonMask);
VELMORA_OP(GuiButtonManager, guiButtonManager, punchButtonClicked);
VELMORA_OP(GuiButtonManager, guiButtonManager, pauseButtonClicked);
VELMORA_OP(GuiButtonManager, guiButtonManager, punchButtonInScreen);
VELMORA_OP(GuiButtonManager, guiButtonManager, punchButtonOutOfScreen);
VELMORA_OP(GuiButtonManager, guiButtonManager, showBykeMaskButton);
VELMORA_OP(GuiButtonManager, guiButtonManager, hideBykeMaskButton);
VELMORA_OP(GuiButtonManager, guiButtonManager, resetTimer);

namespace {

// The engine's listener keeps the volume, and the platform audio service, if there is one, is told
// in the same call. The enabled flag is passed on unchanged, so a pause mutes by volume alone.
void setListenerVolume(float v) {
  engine::AudioListener::volume = v;
  if (platform::Services::audio) platform::Services::audio->setListener(engine::AudioListener::enabled, v);
}

void setLabel(engine::UILabel* label, int value) {
  if (label) label->text = std::to_string(value);
}

}  // namespace

// Looks up the scene objects by name. An object that exists but lacks the expected component is
// reported as a configuration error and leaves a null pointer, which the methods below check
// before use.
void GuiButtonManager::configure(const engine::ComponentConfig& cfg) {
  bykeButton = cfg.object("bykeButton");
  maskButton = cfg.object("maskButton");
  bykeButtonDeselect = cfg.object("bykeButtonDeselect");
  maskButtonDeselect = cfg.object("maskButtonDeselect");
  punchButton = cfg.object("punchButton");
  // The press handling sits on the button objects unless named apart.
  auto button = [&cfg](const char* key, GameObject* fallback) -> engine::UIButton* {
    GameObject* o = cfg.has(key) ? cfg.object(key) : fallback;
    engine::UIButton* b = o ? o->get<engine::UIButton>() : nullptr;
    if (o && !b) cfg.error(key, "object \"" + o->name() + "\" has no UIButton");
    return b;
  };
  // These two must come after bykeButton and maskButton are read, since those serve as the
  // fallback objects.
  bykeImageButtonScript = button("bykeImageButtonScript", bykeButton);
  maskImageButtonScript = button("maskImageButtonScript", maskButton);
  auto label = [&cfg](const char* key) -> engine::UILabel* {
    GameObject* o = cfg.object(key);
    engine::UILabel* l = o ? o->get<engine::UILabel>() : nullptr;
    if (o && !l) cfg.error(key, "object \"" + o->name() + "\" has no UILabel");
    return l;
  };
  bikeCntLabel = label("bikeCntLabel");
  faceMaskCntLabel = label("faceMaskCntLabel");
  auto panel = [&cfg](const char* key) -> engine::UIPanel* {
    GameObject* o = cfg.object(key);
    engine::UIPanel* p = o ? o->get<engine::UIPanel>() : nullptr;
    if (o && !p) cfg.error(key, "object \"" + o->name() + "\" has no UIPanel");
    return p;
  };
  bikeClipPanel = panel("bikeClipPanel");
  maskClipPanel = panel("maskClipPanel");
  auto shade = [&cfg](const char* key) -> engine::UISprite* {
    GameObject* o = cfg.object(key, true);
    engine::UISprite* s = o ? o->get<engine::UISprite>() : nullptr;
    if (o && !s) cfg.error(key, "object \"" + o->name() + "\" has no UISprite");
    return s;
  };
  bikeCooldownShade = shade("bikeCooldownShade");
  maskCooldownShade = shade("maskCooldownShade");
  lastForSeconds = static_cast<float>(cfg.num("lastForSeconds", lastForSeconds, engine::limits::kWaitSeconds));
  // update() divides by this value to get the speed of the wipe, so zero can't be allowed.
  if (lastForSeconds <= 0) cfg.error("lastForSeconds", "must be positive");
  if (GameObject* o = cfg.object("resumeCountdownLabel", true)) {
    resumeCountdownLabel = o->get<engine::UILabel>();
    if (!resumeCountdownLabel) cfg.error("resumeCountdownLabel", "object \"" + o->name() + "\" has no UILabel");
  }
  maskKeyHint = cfg.object("maskKeyHint", true);
  bikeKeyHint = cfg.object("bikeKeyHint", true);
  resumeCountdownFrames = cfg.integer("resumeCountdownFrames", resumeCountdownFrames);
  // At least 3 frames give each digit one frame of its own: counts 3, 2 and 1 then show "3", "2"
  // and "1". The value is also a divisor in showCountdown().
  if (resumeCountdownFrames < 3 || resumeCountdownFrames > 600) cfg.error("resumeCountdownFrames", "expected 3 to 600 frames");
}

void GuiButtonManager::awake() { guiButtonManager = this; }

void GuiButtonManager::onDestroy() {
  // Cleared only while it still points here, so that destroying an old instance doesn't drop a
  // newer one that has already registered itself.
  if (guiButtonManager == this) guiButtonManager = nullptr;
}

void GuiButtonManager::start() {
  guiButtonManager = this;
  callEveryFirstTime();
  // resumeCountdown is static and may hold a count from before this instance, so the label is
  // shown or hidden to match it from the start.
  showCountdown();
}

// ---- The count before a resumed run moves ---------------------------------------------------

void GuiButtonManager::showCountdown() {
  // The label is optional; without it the count still runs, unseen.
  if (!resumeCountdownLabel) return;
  resumeCountdownLabel->gameObject().setActive(resumeCountdown > 0);
  if (resumeCountdown <= 0) return;
  // 3, 2, 1: each number a third of the count.
  const int n = (resumeCountdown * 3 + resumeCountdownFrames - 1) / resumeCountdownFrames;
  // The division above rounds up. With 108 frames, counts 108 to 73 give 3, 72 to 37 give 2 and 36
  // to 1 give 1. The clamp keeps the result a single digit even if the count is set from outside
  // its usual range.
  const char digit[2] = {static_cast<char>('0' + std::clamp(n, 1, 3)), 0};
  if (resumeCountdownLabel->text != digit) resumeCountdownLabel->text = digit;
}

void GuiButtonManager::startResumeCountdown() {
  // The run stands as the pause left it (input off, clock stopped) until the count runs out.
  pauseEnabled = true;
  // The same three stops that pauseButtonClicked() makes. stepResumeCountdown() lifts them
  // together when the count reaches zero, so a stop added in one place has to be added in the
  // others.
  engine::Time::setTimeScale(0);
  GameScript::gameSpeed = 0;
  setListenerVolume(0);
  resumeCountdown = resumeCountdownFrames;
  showCountdown();
}

// Called once per update(), so the count goes by frames. It can't go by game time, which stands
// still while the time scale is 0.
void GuiButtonManager::stepResumeCountdown() {
  if (resumeCountdown <= 0) return;
  if (--resumeCountdown == 0) {
    pauseEnabled = false;
    engine::Time::setTimeScale(1);
    GameScript::gameSpeed = 1;
    setListenerVolume(1);
    // The wall clock went on while the count ran: no stall is seen in it.
    if (const engine::WallClock* wc = engine::WallClock::current()) currentTimeForPause = wc->seconds() + 60 * wc->minutes();
  }
  showCountdown();
}

// ---- Refresh and the power buttons' looks ---------------------------------------------------

void GuiButtonManager::setWipe(engine::UIPanel* panel, engine::UISprite* shade, float centreY) {
  if (panel) panel->clipCenter.y = centreY;
  // The shade is the inverse of the wipe: centreY 0 fills it fully, 22.8 of 45.6 half, and 45.6
  // leaves it empty.
  if (shade) shade->fillAmount = 1.0f - std::clamp(centreY / clipBoxHeight, 0.0f, 1.0f);
}

// One of the two looks is on and the other off; a count below zero is treated as none owned.
void GuiButtonManager::showByCount(int count, GameObject* button, GameObject* deselect) {
  setActive(button, count > 0);
  setActive(deselect, count <= 0);
}

// Brings the page back to a fresh state: any cooldown is dropped, the run is unpaused and the
// counts are read again from the profile.
void GuiButtonManager::callEveryFirstTime() {
  bikeClippingFlag = false;
  setWipe(bikeClipPanel, bikeCooldownShade, clipBoxHeight);
  if (bykeImageButtonScript) bykeImageButtonScript->isEnabled = true;
  maskClippingFlag = false;
  setWipe(maskClipPanel, maskCooldownShade, clipBoxHeight);
  if (maskImageButtonScript) maskImageButtonScript->isEnabled = true;

  pauseEnabled = false;
  // A run frozen by the tutorial stays frozen, since it is still waiting for the player's move.
  if (!pausedDueToCollisionWithTutorial) engine::Time::setTimeScale(1);
  setListenerVolume(1);

  // The members are copies of the stored counts, so reading them here picks up changes made to the
  // profile outside this class.
  faceMaskCnt = platform::Profile::GetInt("PowerMaskCnt");
  bikeCnt = platform::Profile::GetInt("SuperBikeCnt");
  showByCount(faceMaskCnt, maskButton, maskButtonDeselect);
  showByCount(bikeCnt, bykeButton, bykeButtonDeselect);
  setLabel(faceMaskCntLabel, faceMaskCnt);
  setLabel(bikeCntLabel, bikeCnt);

  // Only hides: without a glider the punch button stays as it was.
  if (PlayerController::gliderActivated) setActive(punchButton, false);
}

// Goes by the counts in memory and doesn't read the profile again.
void GuiButtonManager::showBykeMaskButton() {
  showByCount(faceMaskCnt, maskButton, maskButtonDeselect);
  showByCount(bikeCnt, bykeButton, bykeButtonDeselect);
}

// Either look of each item may be up, so all four objects are switched off.
void GuiButtonManager::hideBykeMaskButton() {
  for (GameObject* o : {bykeButton, maskButton, bykeButtonDeselect, maskButtonDeselect}) setActive(o, false);
}

// Runs every frame and overwrites isEnabled, so a value set elsewhere lasts only until the next
// update(). To hold a button off, change the flags it is worked out from.
void GuiButtonManager::refreshItemButtons() {
  const bool held = PlayerController::hidePowerButtons;
  if (bykeImageButtonScript) bykeImageButtonScript->isEnabled = !bikeClippingFlag && !held;
  if (maskImageButtonScript) maskImageButtonScript->isEnabled = !maskClippingFlag && !held;
  // activeInHierarchy() also catches a button hidden through its parent, so no key hint is left
  // standing beside a button that can't be seen.
  auto usable = [](const GameObject* button, const engine::UIButton* press) {
    return button && button->activeInHierarchy() && press && press->isEnabled;
  };
  setActive(maskKeyHint, !maskFired && usable(maskButton, maskImageButtonScript));
  setActive(bikeKeyHint, !bikeFired && usable(bykeButton, bykeImageButtonScript));
}

void GuiButtonManager::resetTimer() { startTime = static_cast<float>(engine::Time::time()); }

// Called for both items after either is fired. Firing the last bike with two masks left greys the
// bike without a cooldown and locks the mask. The count must already be lowered when this is
// called, or the last item would go into cooldown instead of grey.
void GuiButtonManager::lockOrGrey(int count, GameObject* button, GameObject* deselect, engine::UIButton* press,
                                  bool& clippingFlag) {
  if (count <= 0) {
    setActive(button, false);
    setActive(deselect, true);
    return;
  }
  if (press) press->isEnabled = false;
  // Both buttons share startTime, so locking both on one press makes their cooldowns run and end
  // together.
  resetTimer();
  clippingFlag = true;
}

void GuiButtonManager::guiButtonByke() {
  // Checked here as well as through isEnabled, because the item can also be fired by key or pad.
  if (PlayerController::hidePowerButtons || bikeClippingFlag) return;
  if (bikeCnt <= 0) {
    setActive(bykeButton, false);
    setActive(bykeButtonDeselect, true);
    return;
  }
  javafunctioncall::Set_Flurry_Event(javafunctioncall::BIKE_USE);
  bikeFired = true;
  --bikeCnt;
  // Stored at the moment of use, so a run that is broken off doesn't give the item back.
  platform::Profile::SetInt("SuperBikeCnt", bikeCnt);
  setLabel(bikeCntLabel, bikeCnt);
  PlayerController::bike = true;
  lockOrGrey(bikeCnt, bykeButton, bykeButtonDeselect, bykeImageButtonScript, bikeClippingFlag);
  lockOrGrey(faceMaskCnt, maskButton, maskButtonDeselect, maskImageButtonScript, maskClippingFlag);
}

// The mirror image of guiButtonByke(), with the mask's count, flag and profile key; a change to
// one usually belongs in the other.
void GuiButtonManager::guiButtonMask() {
  if (PlayerController::hidePowerButtons || maskClippingFlag) return;
  if (faceMaskCnt <= 0) {
    setActive(maskButton, false);
    setActive(maskButtonDeselect, true);
    return;
  }
  javafunctioncall::Set_Flurry_Event(javafunctioncall::POWER_MASK_USE);
  maskFired = true;
  --faceMaskCnt;
  platform::Profile::SetInt("PowerMaskCnt", faceMaskCnt);
  setLabel(faceMaskCntLabel, faceMaskCnt);
  PlayerController::boost = true;
  lockOrGrey(faceMaskCnt, maskButton, maskButtonDeselect, maskImageButtonScript, maskClippingFlag);
  lockOrGrey(bikeCnt, bykeButton, bykeButtonDeselect, bykeImageButtonScript, bikeClippingFlag);
}

void GuiButtonManager::punchButtonClicked() { PlayerController::touchAttack = true; }
void GuiButtonManager::punchButtonInScreen() { setActive(punchButton, true); }
void GuiButtonManager::punchButtonOutOfScreen() { setActive(punchButton, false); }

// ---- Per-frame step, focus and pausing ----------------------------------------------------------

void GuiButtonManager::update() {
  // Comes before the stall check below, so that on the last frame of the count the clock mark is
  // fresh when the check compares it.
  stepResumeCountdown();
  const float now = static_cast<float>(engine::Time::time());
  // The wipe runs linearly from 0 to clipBoxHeight over the cooldown (never past a full button).
  if (bikeClippingFlag) {
    // The elapsed time is taken from startTime rather than summed up, so a pause that stops game
    // time also holds the cooldown. With the default 6 seconds, 3 seconds put the wipe at 22.8 of
    // 45.6.
    msElapsed = now - startTime;
    setWipe(bikeClipPanel, bikeCooldownShade, std::min(clipBoxHeight, clipBoxHeight / lastForSeconds * msElapsed));
    if (msElapsed >= lastForSeconds) {
      if (bykeImageButtonScript) bykeImageButtonScript->isEnabled = true;
      bikeClippingFlag = false;
    }
  }
  if (maskClippingFlag) {
    msElapsed = now - startTime;
    setWipe(maskClipPanel, maskCooldownShade, std::min(clipBoxHeight, clipBoxHeight / lastForSeconds * msElapsed));
    if (msElapsed >= lastForSeconds) {
      if (maskImageButtonScript) maskImageButtonScript->isEnabled = true;
      maskClippingFlag = false;
    }
  }

  // After the cooldown blocks, so a button released this frame is usable at once unless the run
  // holds it, and before the return below, so the buttons stay right after the player has died.
  refreshItemButtons();

  if (PlayerController::playerDied || !CameraScript::cameraSet) return;

  // Stall check: two wall-clock second marks between frames mean the game stood still.
  if (const engine::WallClock* wc = engine::WallClock::current()) {
    // With the mark at 100, a reading of 101 just moves it on, while 102 pauses. At the turn of
    // the hour the reading drops from 3599 to 0, the test fails and the mark follows without a
    // pause.
    const int t = wc->seconds() + 60 * wc->minutes();
    if (currentTimeForPause + 1 < t) pauseButtonClicked();
    else currentTimeForPause = t;
  }

  if (UIManagerScript::backKeyReleased()) pauseButtonClicked();
}

void GuiButtonManager::onFocus(bool focused) {
  // Gaining focus does nothing: the run stays paused until the player resumes it.
  if (!focused && !PlayerController::playerDied && CameraScript::cameraSet) pauseButtonClicked();
}

void GuiButtonManager::pauseButtonClicked() {
  // Done before the guard below, so the tutorial is stopped even when the rest of the call is
  // skipped.
  if (TutorialScript* tut = TutorialScript::tutorialScript) tut->stopTutorial();
  // Paused again while a resume counts: back to the pause page, the count dropped.
  const bool counting = resumeCountdown > 0;
  // The earlier test is kept in a variable because the count is zeroed here and the guard below
  // still needs the answer.
  if (counting) {
    resumeCountdown = 0;
    showCountdown();
  }
  // Repeated calls while paused, or before the camera is set, end here. A running count gets past
  // although pauseEnabled is true, and so does a run frozen by the tutorial, which still needs the
  // pause page.
  if (!counting && !pausedDueToCollisionWithTutorial && (pauseEnabled || !CameraScript::cameraSet)) return;

  pauseEnabled = true;
  setListenerVolume(0);
  engine::Time::setTimeScale(0);
  GameScript::gameSpeed = 0;

  if (UIManagerScript* ui = UIManagerScript::uiManagerScript) {
    // The buttons and the HUD leave the screen as the pause page comes in. Without a
    // UIManagerScript the run is still stopped, but no page changes.
    UIManagerScript::twinPositionToOutOFScreen(ui->guiButtonsTemplate);
    UIManagerScript::twinPositionToOutOFScreen(ui->hudTemplate);
    UIManagerScript::twinPositionToCenterOFScreen(ui->pauseTemplate);
  }
}

}  // namespace velmora
