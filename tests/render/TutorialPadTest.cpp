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
#include "runner/PlayerController.h"
#include "screens/GuiButtonManager.h"
#include "track/GameScript.h"

namespace {

using P = velmora::PlayerController;
using velmora::CharacterState;

// Each test drives a freshly booted game through one real window that the whole suite shares,
// using a virtual SDL controller instead of hardware. The button and stick helpers change the
// virtual pad's state and have SDL turn it into events; frame() then pumps those through the
// window into the input layer before the engine steps. A test first runs a few frames so the
// window can open the pad, then waits for each tutorial stop, answers it and checks the runner's
// static state.
class TutorialPad : public testing_support::GameFixture {
 protected:
  static void SetUpTestSuite() {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    // The final 0 keeps a thread count already set in the environment, whereas the video driver
    // above is forced.
    setenv("LP_NUM_THREADS", "2", 0);
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
    win_ = new desktop::DesktopWindow();
    desktop::WindowConfig cfg;
    cfg.width = 540;
    cfg.height = 960;
    std::string err;
    ASSERT_TRUE(win_->create(cfg, err)) << err;
  }
  static void TearDownTestSuite() {
    delete win_;
    win_ = nullptr;
  }
  void SetUp() override {
    ASSERT_NE(win_, nullptr);
    boot();
    win_->attach(eng.get(), nullptr);
    win_->publishScreen();
    // Stale events go before the pad is attached; flushing afterwards would also discard the event
    // that announces the new controller.
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    SDL_VirtualJoystickDesc desc;
    SDL_zero(desc);
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    // The helpers pass controller enum values straight through as joystick indices, so the pad
    // needs the full range of axes and buttons.
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    index_ = SDL_JoystickAttachVirtualEx(&desc);
    ASSERT_GE(index_, 0) << SDL_GetError();
    joy_ = SDL_JoystickOpen(index_);
    ASSERT_NE(joy_, nullptr);
  }
  void TearDown() override {
    // An assertion in SetUp can leave joy_ null or index_ at -1, and TearDown still runs then.
    if (joy_) SDL_JoystickClose(joy_);
    if (index_ >= 0) SDL_JoystickDetachVirtual(index_);
    // The window holds a raw pointer to the engine, so it lets go before the base class tears
    // down.
    win_->attach(nullptr, nullptr);
    GameFixture::TearDown();
  }
  // One step as the program runs it: fresh input, the window's events, the game.
  void frame(int n = 1) {
    for (int i = 0; i < n; ++i) {
      engine::Input::beginFrame();
      win_->setStep(++frame_);
      win_->pumpEvents();
      eng->frame();
      clock.advance(1.0 / 60.0);
    }
  }
  template <class F>
  bool frameUntil(F cond, int maxFrames) {
    // The condition is tested before each step, so one that already holds costs no frame; 1500
    // frames are 25 seconds of game time.
    for (int i = 0; i < maxFrames && !cond(); ++i) frame();
    return cond();
  }
  // A button pressed for a few frames and let go.
  void button(SDL_GameControllerButton b) {
    SDL_JoystickSetVirtualButton(joy_, b, 1);
    // The new state becomes events only on this update, so it must come before the frames that
    // should see it.
    SDL_JoystickUpdate();
    frame(3);
    SDL_JoystickSetVirtualButton(joy_, b, 0);
    SDL_JoystickUpdate();
    frame();
  }
  void stickLeft() {
    // About 92% of full travel to the left; recentring afterwards ends the push.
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
