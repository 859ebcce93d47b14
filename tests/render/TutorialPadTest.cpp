// A fresh profile's first run played with a gamepad through the window, as SDL delivers its
// events: the d-pad, the left stick and the A, B and X buttons answer the tutorial's five stops
// as the swipes and the punch button do, and between the stops they do nothing.
#include <SDL.h>
#include <gtest/gtest.h>

#include <functional>

#include "../support/GameFixture.h"
#include "objects/AnimTriggers.h"
#include "platform/Profile.h"
#include "platform/desktop/DesktopWindow.h"
#include "SuiteWindow.h"
#include "runner/PlayerController.h"
#include "screens/GuiButtonManager.h"
#include "track/GameScript.h"

namespace {

using P = velmora::PlayerController;
using velmora::CharacterState;

class TutorialPad : public testing_support::GameFixture {
 protected:
  static void SetUpTestSuite() { render_support::openSuiteWindow(win_); }
  static void TearDownTestSuite() { render_support::closeSuiteWindow(win_); }
  void SetUp() override {
    ASSERT_NE(win_, nullptr);
    boot();
    win_->attach(eng.get(), nullptr);
    win_->publishScreen();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    index_ = render_support::attachVirtualPad(joy_);
    ASSERT_GE(index_, 0) << SDL_GetError();
    ASSERT_NE(joy_, nullptr);
  }
  void TearDown() override {
    if (joy_) SDL_JoystickClose(joy_);
    if (index_ >= 0) SDL_JoystickDetachVirtual(index_);
    win_->attach(nullptr, nullptr);
    GameFixture::TearDown();
  }
  // One step as the program runs it: fresh input, the window's events, the game.
  void frame(int n = 1) { render_support::stepWindow(*win_, *eng, clock, frame_, n); }
  template <class F>
  bool frameUntil(F cond, int maxFrames) {
    for (int i = 0; i < maxFrames && !cond(); ++i) frame();
    return cond();
  }
  // A button pressed for a few frames and let go.
  void button(SDL_GameControllerButton b) {
    SDL_JoystickSetVirtualButton(joy_, b, 1);
    SDL_JoystickUpdate();
    frame(3);
    SDL_JoystickSetVirtualButton(joy_, b, 0);
    SDL_JoystickUpdate();
    frame();
  }
  void stickLeft() {
    SDL_JoystickSetVirtualAxis(joy_, SDL_CONTROLLER_AXIS_LEFTX, -30000);
    SDL_JoystickUpdate();
    frame(3);
    SDL_JoystickSetVirtualAxis(joy_, SDL_CONTROLLER_AXIS_LEFTX, 0);
    SDL_JoystickUpdate();
    frame();
  }

  static inline desktop::DesktopWindow* win_ = nullptr;
  SDL_Joystick* joy_ = nullptr;
  int index_ = -1;
  long frame_ = 0;
};

TEST_F(TutorialPad, TheGamepadAnswersTheFiveStopsAndIsIgnoredBetweenThem) {
  frame(3);  // the window opens the new controller
  ASSERT_TRUE(click("PlayButton"));
  // By the time making() is checked, answer() has already run four frames, so a lane change counts
  // whether under way or finished. The left stop expects Center because the right stop moved the
  // runner to Right.
  struct Stop {
    const char* collider;
    std::function<void()> answer;
    std::function<bool()> making;
  } stops[] = {
      {velmora::AnimTriggers::TUT_RIGHT, [this] { button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT); },
       [] { return P::changeLaneToRight || P::lane == velmora::Lane::Right; }},
      {velmora::AnimTriggers::TUT_LEFT, [this] { stickLeft(); },
       [] { return P::changeLaneToLeft || P::lane == velmora::Lane::Center; }},
      {velmora::AnimTriggers::TUT_JUMP, [this] { button(SDL_CONTROLLER_BUTTON_A); },
       [] { return P::state == CharacterState::Jump || P::state == CharacterState::JumpRotate; }},
      {velmora::AnimTriggers::TUT_ROLL, [this] { button(SDL_CONTROLLER_BUTTON_B); },
       [] { return P::state == CharacterState::Roll; }},
      {velmora::AnimTriggers::TUT_PUNCH, [this] { button(SDL_CONTROLLER_BUTTON_X); },
       [] { return P::state == CharacterState::Punch; }},
  };
  auto frozen = [] { return velmora::GuiButtonManager::pausedDueToCollisionWithTutorial; };
  bool triedBetween = false;
  for (const Stop& s : stops) {
    SCOPED_TRACE(s.collider);
    ASSERT_TRUE(frameUntil(frozen, 1500)) << "no stop came";
    frame(2);
    ASSERT_EQ(velmora::AnimTriggers::currenTutorialState, s.collider);
    s.answer();
    EXPECT_FALSE(frozen()) << "the gamepad released the stop";
    EXPECT_TRUE(s.making());
    if (!triedBetween) {
      // Between the first two stops: the punch button and the d-pad do nothing.
      frame(10);
      const velmora::Lane lane = P::lane;
      button(SDL_CONTROLLER_BUTTON_X);
      button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT);
      // Ten frames plus four for each press make 18 since the answer, so the first lane change
      // must also be over by now.
      EXPECT_NE(P::state, CharacterState::Punch);
      EXPECT_FALSE(P::changingLane);
      EXPECT_EQ(P::lane, lane);
      triedBetween = true;
    }
  }
  EXPECT_TRUE(velmora::AnimTriggers::tutorialComplete);
  ASSERT_TRUE(frameUntil([] { return !velmora::GameScript::isTutorialOn; }, 1500));
  EXPECT_EQ(platform::Profile::GetInt("Tutorial"), 0);
}

}  // namespace
