#include "runner/UserInput.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "engine/Input.h"
#include "engine/Level.h"
#include "engine/Registry.h"
#include "engine/Time.h"
#include "objects/AnimTriggers.h"
#include "runner/PlayerController.h"
#include "screens/GuiButtonManager.h"
#include "screens/UIManagerScript.h"
#include "track/GameScript.h"

namespace velmora {

VELMORA_COMPONENT(UserInput);
VELMORA_STATIC(UserInput, Sensitivity);
VELMORA_STATIC(UserInput, Instance);
VELMORA_STATIC(UserInput, tutorialMove);
VELMORA_LIVE(UserInput, Instance, IsSwiping);
VELMORA_LIVE(UserInput, Instance, LastSwipePoint);
VELMORA_LIVE(UserInput, Instance, LowPassValue);
VELMORA_LIVE(UserInput, Instance, tapCount);

void UserInput::awake() { Instance = this; }

void UserInput::onDestroy() {
  if (Instance == this) Instance = nullptr;
}

void UserInput::configure(const engine::ComponentConfig& cfg) {
  AccelerometerUpdateInterval =
      static_cast<float>(cfg.num("AccelerometerUpdateInterval", AccelerometerUpdateInterval));
  LowPassKernelWidthInSeconds =
      static_cast<float>(cfg.num("LowPassKernelWidthInSeconds", LowPassKernelWidthInSeconds));
  widthBound = static_cast<float>(cfg.num("widthBound", widthBound));
  heightBound = static_cast<float>(cfg.num("heightBound", heightBound));
}

void UserInput::start() {
  Instance = this;
  enabled = true;
  FitScreen();
}

void UserInput::FitScreen() {
  height = engine::Input::screenHeight();
  width = engine::Input::screenWidth();
  widthMax = width - widthBound;
  heightMax = height - heightBound;
}

bool UserInput::tutorialRunning() { return GameScript::isTutorialOn && !AnimTriggers::tutorialComplete; }

bool UserInput::SkipFrame() {
  if (PlayerController::gliderActivated) return true;
  if (UIManagerScript::currentPage == UIManagerScript::PAGE_PAUSE_SCREEN) return true;
  // A crashed character answers nothing, not even a tutorial stop: a move would release the
  // stop and set the run going again under the fallen character.
  if (PlayerController::playerDied) return true;
  // A stopped run is still read while a tutorial stop holds it, waiting for its move.
  const bool heldByTutorial = tutorialRunning() && GuiButtonManager::pausedDueToCollisionWithTutorial;
  if (GameScript::gameSpeed == 0 && !heldByTutorial) return true;
  return false;
}

void UserInput::update() {
  // A desktop window is sized after set-up and may be resized or made fullscreen: the active
  // area follows it, or swipes in part of the window would count as reaching the margin.
  if (width != engine::Input::screenWidth() || height != engine::Input::screenHeight()) FitScreen();
  if (SkipFrame()) return;

  if (engine::Input::touchCount() == 1) {
    const engine::Touch& t = engine::Input::touches().front();
    const engine::Vec2 p = t.position;
    if (t.phase == engine::TouchPhase::Began) {
      TouchBegan(p);
    } else if (t.phase == engine::TouchPhase::Moved) {
      if (widthBound < p.x && p.x < widthMax && heightBound < p.y && p.y < heightMax)
        TouchMoved(p);
      else
        IsSwiping = false;  // a swipe that reaches the margin is dropped
    }
  }

  RunTapTimers();

  if (tutorialRunning()) {
    KeysToRequests();
    TutorialGate();
  }
}

void UserInput::KeysToRequests() {
  using P = PlayerController;
  using engine::Input;
  if (Input::getButtonDown("Right")) P::touchRight = true;
  if (Input::getButtonDown("Left")) P::touchLeft = true;
  if (Input::getButtonDown("Jump")) P::touchJump = true;
  if (Input::getButtonDown("Down")) P::touchSlide = true;
}

void UserInput::TutorialGate() {
  using P = PlayerController;
  bool* const requests[] = {&P::touchJump, &P::touchSlide, &P::touchLeft, &P::touchRight, &P::touchAttack};
  auto clearAllBut = [&](const bool* keep) {
    for (bool* r : requests)
      if (r != keep) *r = false;
  };
  // Between the stops the player does not steer; the move that released the last stop stays
  // until the character has made it.
  if (GameScript::gameSpeed != 0) {
    if (tutorialMove && !*tutorialMove) tutorialMove = nullptr;
    clearAllBut(tutorialMove);
    return;
  }
  bool* raised = nullptr;
  for (bool* r : requests)
    if (*r && !raised) raised = r;
  if (!raised) return;

  struct Stop {
    const char* collider;
    bool* move;
  };
  const Stop stops[] = {
      {AnimTriggers::TUT_RIGHT, &P::touchRight}, {AnimTriggers::TUT_LEFT, &P::touchLeft},
      {AnimTriggers::TUT_JUMP, &P::touchJump},   {AnimTriggers::TUT_ROLL, &P::touchSlide},
      {AnimTriggers::TUT_PUNCH, &P::touchAttack},
  };
  constexpr int kStops = 5;
  bool* released = raised;  // a stop of no known step lets the first request through
  for (int i = 0; i < kStops; ++i) {
    if (AnimTriggers::currenTutorialState != stops[i].collider) continue;
    if (!*stops[i].move) {
      clearAllBut(nullptr);  // the wrong move: stay frozen
      tutorialMove = nullptr;
      return;
    }
    released = stops[i].move;
    if (i + 1 < kStops) {
      AnimTriggers::currenTutorialState = stops[i + 1].collider;
    } else {
      AnimTriggers::currenTutorialState = AnimTriggers::TUT_RIGHT;
      AnimTriggers::tutorialComplete = true;
      released = nullptr;  // complete: every request reaches the character again
    }
    break;
  }
  tutorialMove = released;

  // Resume; the request stays raised so that the character makes the move that released the stop.
  GuiButtonManager::pausedDueToCollisionWithTutorial = false;
  GuiButtonManager::pauseEnabled = false;
  engine::Time::setTimeScale(1);
  GameScript::gameSpeed = 1;
  if (engine::WallClock* wc = engine::WallClock::current())
    GuiButtonManager::currentTimeForPause = wc->seconds() + 60 * wc->minutes();
}

void UserInput::TouchBegan(const engine::Vec2& touchPoint) {
  IsSwiping = true;
  LastSwipePoint = touchPoint;
  CountTap();
}

float UserInput::SwipeThreshold(float dpi) {
  float t = (1 - Sensitivity) * 1.25f + 0.75f;
  if (dpi != 0) t = t / dpi * 150;
  return 33 * t;
}

double UserInput::SwipeAngle(const engine::Vec2& from, const engine::Vec2& to) {
  // Double precision with the exact conversion keeps the diagonals on their boundaries.
  const double dx = static_cast<double>(to.x) - from.x;
  const double dy = static_cast<double>(to.y) - from.y;
  const double len = std::sqrt(dx * dx + dy * dy);
  if (len == 0) return 0;
  double a = (std::numbers::pi / 2 - std::atan2(dy / len, dx / len)) * engine::kRadToDeg;
  if (a < 0) a += 360;
  return a;
}

void UserInput::TouchMoved(const engine::Vec2& touchPoint) {
  if (!enabled || !IsSwiping) return;
  const engine::Vec2 d = touchPoint - LastSwipePoint;
  if (std::sqrt(d.x * d.x + d.y * d.y) < SwipeThreshold(engine::Input::dpi())) return;

  const double a = SwipeAngle(LastSwipePoint, touchPoint);
  const double c = -2.0 * GetAccelerometerForceX();
  bool raised = true;
  if (a > c + 315 || a <= c + 45)
    PlayerController::touchJump = true;
  else if (c + 135 < a && a <= c + 225)
    PlayerController::touchSlide = true;
  else if (c + 45 < a && a <= c + 135)
    PlayerController::touchRight = true;
  else if (c + 225 < a && a <= c + 315)
    PlayerController::touchLeft = true;
  else
    raised = false;
  if (raised) {
    IsSwiping = false;
    tapCount = 0;
  }
}

float UserInput::GetAccelerometerForceX() {
  const double k = std::clamp(
      static_cast<double>(AccelerometerUpdateInterval) / static_cast<double>(LowPassKernelWidthInSeconds), 0.0, 1.0);
  LowPassValue = engine::lerp(LowPassValue, engine::Input::acceleration(), k);
  return static_cast<float>(-LowPassValue.y);
}

engine::Vec2 UserInput::GetTouchPosition() const {
  if (engine::Input::touchCount() == 0) return {0, 0};
  return engine::Input::touches().front().position;
}

void UserInput::CountTap() {
  if (ignoreTapTimeout > 0) return;
  ++tapCount;
  ignoreTapTimeout = ignoreTapWindow;
  if (tapCount == 1) {
    doubleTapTimeout = doubleTapWindow;
  } else if (tapCount >= 2) {
    DoubleTap();
    tapCount = 0;
  }
}

void UserInput::RunTapTimers() {
  const auto dt = static_cast<float>(engine::Time::smoothDeltaTime());
  if (ignoreTapTimeout > 0) ignoreTapTimeout = std::max(0.0f, ignoreTapTimeout - dt);
  if (doubleTapTimeout > 0) {
    doubleTapTimeout = std::max(0.0f, doubleTapTimeout - dt);
    if (doubleTapTimeout == 0) tapCount = 0;
  }
}

void UserInput::DoubleTap() {
  if (!IsSwiping) PlayerController::touchAttack = true;
}

}  // namespace velmora
