// RACE THIS RUN on the results page is reached through the window as any of its buttons is:
// the arrow keys or the d-pad move the focus to it and Enter or A presses it, or the mouse
// clicks it; each asks for the run just played to be raced.
#include <SDL.h>
#include <gtest/gtest.h>

#include <functional>

#include "../support/GameFixture.h"
#include "engine/UIFocus.h"
#include "platform/desktop/DesktopWindow.h"
#include "SuiteWindow.h"
#include "runner/PlayerController.h"
#include "screens/UIManagerScript.h"
#include "services/Ghost.h"
#include "services/ReplayViewer.h"
#include "track/GameScript.h"

namespace {

using UI = velmora::UIManagerScript;

class RaceControls : public testing_support::GameFixture {
 protected:
  static void SetUpTestSuite() { render_support::openSuiteWindow(win_); }
  static void TearDownTestSuite() { render_support::closeSuiteWindow(win_); }
  void SetUp() override {
    ASSERT_NE(win_, nullptr);
    boot();
    win_->attach(eng.get(), &record_);
    win_->publishScreen();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  }
  void TearDown() override {
    win_->attach(nullptr, nullptr);
    GameFixture::TearDown();
  }
  void frame(int n = 1) { render_support::stepWindow(*win_, *eng, clock, frame_, n); }
  // A run played to its results page, its replay kept as "last.vrp".
  void toResults() {
    velmora::GameScript::isTutorialOn = false;
    ASSERT_TRUE(click("PlayButton"));
    step();
    velmora::PlayerController::playerLookBack = true;
    ASSERT_TRUE(stepUntil([] { return UI::currentPage == UI::PAGE_HUD; }, 1200));
    step(60);
    velmora::GameScript::gameSpeed = 0;
    velmora::PlayerController::vehicleHit = true;
    ASSERT_TRUE(stepUntil([] { return UI::currentPage == UI::PAGE_RESULT; }, 3000));
    step(90);  // the figures have counted up
    velmora::ReplayViewer::lastRun = "last.vrp";
    record_.clear();
  }
  static void key(SDL_Keycode k) {
    for (bool down : {true, false}) {
      SDL_Event e{};
      e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
      e.key.keysym.sym = k;
      SDL_PushEvent(&e);
    }
  }
  // Moves the focus with `move` until RACE THIS RUN has it (the first press shows the focus on
  // PLAY AGAIN, beside it; at most a page's worth of presses).
  bool focusRace(const std::function<void()>& move) {
    for (int i = 0; i < 16; ++i) {
      if (engine::UIFocus::focusedName() == "ResultRaceButton") return true;
      move();
      frame(2);
    }
    return engine::UIFocus::focusedName() == "ResultRaceButton";
  }
  void expectRaced(const char* how) {
    EXPECT_TRUE(velmora::Ghost::raceRequested) << how;
    EXPECT_EQ(velmora::Ghost::raceFile, "last.vrp") << how;
  }
  static inline desktop::DesktopWindow* win_ = nullptr;
  std::vector<std::string> record_;
  long frame_ = 0;
};

TEST_F(RaceControls, Keys) {
  toResults();
  ASSERT_TRUE(focusRace([] { key(SDLK_RIGHT); })) << engine::UIFocus::focusedName();
  key(SDLK_RETURN);
  frame();
  expectRaced("Enter");
}

TEST_F(RaceControls, Gamepad) {
  SDL_Joystick* joy = nullptr;
  const int index = render_support::attachVirtualPad(joy);
  ASSERT_GE(index, 0) << SDL_GetError();
  ASSERT_NE(joy, nullptr);
  auto press = [&](SDL_GameControllerButton b) {
    SDL_JoystickSetVirtualButton(joy, b, 1);
    SDL_JoystickUpdate();
    frame();
    SDL_JoystickSetVirtualButton(joy, b, 0);
    SDL_JoystickUpdate();
  };
  frame();  // the window opens the new controller
  toResults();
  EXPECT_TRUE(focusRace([&] { press(SDL_CONTROLLER_BUTTON_DPAD_RIGHT); })) << engine::UIFocus::focusedName();
  press(SDL_CONTROLLER_BUTTON_A);
  expectRaced("A");
  SDL_JoystickClose(joy);
  SDL_JoystickDetachVirtual(index);
}

TEST_F(RaceControls, Mouse) {
  toResults();
  // The button's middle: 158 right of and 235 below the middle of the 540 x 960 window.
  for (Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
    SDL_Event e{};
    e.type = type;
    e.button.x = 270 + 158;
    e.button.y = 480 + 235;
    e.button.button = SDL_BUTTON_LEFT;
    SDL_PushEvent(&e);
    frame();
  }
  expectRaced("mouse");
}

}  // namespace
