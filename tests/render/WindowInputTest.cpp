// Events into the window, as SDL delivers them, and what the game's input layer sees: keys,
// a mouse drag as one touch, a click on a button, the back key, and the recorded script lines.
#include <SDL.h>
#include <gtest/gtest.h>

#include <memory>

#include "engine/Engine.h"
#include "engine/Input.h"
#include "engine/Registry.h"
#include "engine/UI.h"
#include "platform/desktop/DesktopWindow.h"
#include "SuiteWindow.h"

// The GL driver keeps some allocations until the process ends; they are not ours to free. Full
// stacks on allocation let the suppressions below recognise the driver's frames.
extern "C" const char* __asan_default_options() { return "fast_unwind_on_malloc=0"; }
extern "C" const char* __lsan_default_suppressions() {
  return "leak:swrast_dri\nleak:libgallium\nleak:libLLVM\nleak:libEGL_mesa\nleak:libGLX_mesa\nleak:libdrm\n";
}

namespace {

class WindowInput : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { render_support::openSuiteWindow(win_); }
  static void TearDownTestSuite() { render_support::closeSuiteWindow(win_); }
  void SetUp() override {
    ASSERT_NE(win_, nullptr);
    engine::Registry::resetAll();
    eng_ = std::make_unique<engine::Engine>(VELMORA_DATA_DIR, 1);
    win_->attach(eng_.get(), &record_);
    win_->publishScreen();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  }
  void TearDown() override {
    win_->attach(nullptr, nullptr);
    eng_.reset();
    engine::Registry::resetAll();
  }
  // One step: fresh input, then the queued events.
  void step() {
    engine::Input::beginFrame();
    win_->setStep(++frame_);
    win_->pumpEvents();
  }
  static void key(SDL_Keycode k, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.keysym.sym = k;
    SDL_PushEvent(&e);
  }
  // Window coordinates: y down from the top.
  static void mouse(Uint32 type, int x, int y) {
    SDL_Event e{};
    e.type = type;
    if (type == SDL_MOUSEMOTION) {
      e.motion.x = x;
      e.motion.y = y;
      e.motion.state = SDL_BUTTON_LMASK;
    } else {
      e.button.x = x;
      e.button.y = y;
      e.button.button = SDL_BUTTON_LEFT;
    }
    SDL_PushEvent(&e);
  }
  engine::UIButton& addButton(const char* name, float y, int* presses) {
    engine::GameObject& o = eng_->scene().create(name);
    o.setLocalPosition({0, y, 0});
    auto& b = static_cast<engine::UIButton&>(eng_->scene().add(o, std::make_unique<engine::UIButton>(), "UIButton"));
    b.width = 200;
    b.height = 80;
    b.onClick.push_back([presses] { ++*presses; });
    eng_->scene().setUpNew();
    return b;
  }

  static inline desktop::DesktopWindow* win_ = nullptr;
  std::unique_ptr<engine::Engine> eng_;
  std::vector<std::string> record_;
  long frame_ = 0;
};

TEST_F(WindowInput, KeysPressTheFourButtonsAndBack) {
  struct Case {
    SDL_Keycode key;
    const char* button;
  } cases[] = {{SDLK_LEFT, "Left"}, {SDLK_a, "Left"}, {SDLK_RIGHT, "Right"}, {SDLK_d, "Right"},
               {SDLK_UP, "Jump"},   {SDLK_w, "Jump"}, {SDLK_DOWN, "Down"},   {SDLK_s, "Down"}};
  for (const auto& c : cases) {
    key(c.key, true);
    step();
    EXPECT_TRUE(engine::Input::getButtonDown(c.button)) << c.button;
    key(c.key, false);
    step();
    EXPECT_FALSE(engine::Input::getButtonDown(c.button)) << "pressed only in the frame of the key press";
  }
  key(SDLK_ESCAPE, true);
  step();
  EXPECT_FALSE(engine::Input::backKeyUp());
  key(SDLK_ESCAPE, false);
  step();
  EXPECT_TRUE(engine::Input::backKeyUp()) << "back on release";
  ASSERT_GE(record_.size(), 3u);
  EXPECT_EQ(record_[0], "at 1 press Left");
  EXPECT_EQ(record_.back(), "at " + std::to_string(frame_) + " back");
}

TEST_F(WindowInput, SpaceAndPPressTheirButtons) {
  int punches = 0, pauses = 0;
  addButton("PunchButton", -300, &punches);
  addButton("PauseButton", 300, &pauses);
  key(SDLK_SPACE, true);
  step();
  key(SDLK_p, true);
  step();
  EXPECT_EQ(punches, 1);
  EXPECT_EQ(pauses, 1);
  EXPECT_EQ(record_, (std::vector<std::string>{"at 1 click PunchButton", "at 2 click PauseButton"}));
}

// P toggles the pause: it presses the pause button, and where that is gone (the pause page is
// up) the resume button. Q and E fire the bought power mask and super bike as their buttons do.
TEST_F(WindowInput, PTogglesThePauseAndQAndEFireTheItems) {
  int pauses = 0, resumes = 0, masks = 0, bikes = 0;
  engine::UIButton& pause = addButton("PauseButton", 300, &pauses);
  engine::UIButton& resume = addButton("ResumeButton", 100, &resumes);
  addButton("MaskButton", -100, &masks);
  addButton("BykeButton", -300, &bikes);
  resume.gameObject().setActive(false);
  key(SDLK_p, true);
  step();
  pause.gameObject().setActive(false);
  resume.gameObject().setActive(true);
  key(SDLK_p, true);
  step();
  key(SDLK_q, true);
  step();
  key(SDLK_e, true);
  step();
  // The pad's Y and right shoulder do the same.
  for (Uint8 b : {SDL_CONTROLLER_BUTTON_Y, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER}) {
    SDL_Event e{};
    e.type = SDL_CONTROLLERBUTTONDOWN;
    e.cbutton.button = b;
    SDL_PushEvent(&e);
    step();
  }
  EXPECT_EQ(pauses, 1);
  EXPECT_EQ(resumes, 1);
  EXPECT_EQ(masks, 2);
  EXPECT_EQ(bikes, 2);
  EXPECT_EQ(record_, (std::vector<std::string>{"at 1 click PauseButton", "at 2 click ResumeButton",
                                               "at 3 click MaskButton", "at 4 click BykeButton",
                                               "at 5 click MaskButton", "at 6 click BykeButton"}));
}

// A drag is one touch, y flipped to the origin at the bottom; a click on a button presses it
// on release and makes no touch.
TEST_F(WindowInput, DragIsATouchAndAClickPressesAButton) {
  int presses = 0;
  addButton("Go", -380, &presses);  // centre 100 px above the bottom: window y 860
  mouse(SDL_MOUSEBUTTONDOWN, 270, 400);
  step();
  ASSERT_EQ(engine::Input::touchCount(), 1);
  EXPECT_EQ(engine::Input::touches()[0].phase, engine::TouchPhase::Began);
  EXPECT_EQ(engine::Input::touches()[0].position, engine::Vec2(270, 560));
  mouse(SDL_MOUSEMOTION, 270, 300);
  step();
  EXPECT_EQ(engine::Input::touches()[0].phase, engine::TouchPhase::Moved);
  EXPECT_EQ(engine::Input::touches()[0].position, engine::Vec2(270, 660));
  mouse(SDL_MOUSEBUTTONUP, 270, 300);
  step();
  EXPECT_EQ(engine::Input::touches()[0].phase, engine::TouchPhase::Ended);
  step();
  EXPECT_EQ(engine::Input::touchCount(), 0);

  mouse(SDL_MOUSEBUTTONDOWN, 270, 860);
  step();
  EXPECT_EQ(engine::Input::touchCount(), 0) << "a press on a button is not a touch";
  EXPECT_EQ(presses, 0) << "pressed on release";
  mouse(SDL_MOUSEBUTTONUP, 275, 865);
  step();
  EXPECT_EQ(presses, 1);
  EXPECT_TRUE(engine::Input::clicked());
  // Released away from the button: no press.
  mouse(SDL_MOUSEBUTTONDOWN, 270, 860);
  step();
  mouse(SDL_MOUSEBUTTONUP, 270, 500);
  step();
  EXPECT_EQ(presses, 1);
  EXPECT_EQ(record_, (std::vector<std::string>{"at 1 touch 270 560 began", "at 2 touch 270 660 moved",
                                               "at 3 touch 270 660 ended", "at 6 click Go"}));
}

// A page that hides the whole screen keeps the mouse from the buttons drawn under it (the
// click is a touch on the page); through a translucent page they still take it.
TEST_F(WindowInput, AnOpaquePageKeepsTheClickFromWhatItHides) {
  int presses = 0;
  addButton("Under", -380, &presses).depth = 29;
  engine::GameObject& o = eng_->scene().create("Shade");
  auto& shade = static_cast<engine::UISprite&>(eng_->scene().add(o, std::make_unique<engine::UISprite>(), "UISprite"));
  shade.fillScreen = true;
  shade.depth = 60;
  eng_->scene().setUpNew();
  for (const auto& [alpha, pressed] : {std::pair{1.0f, false}, {0.6f, true}}) {
    SCOPED_TRACE(alpha);
    shade.color.a = alpha;
    presses = 0;
    mouse(SDL_MOUSEBUTTONDOWN, 270, 860);
    step();
    EXPECT_EQ(engine::Input::touchCount(), pressed ? 0 : 1);
    mouse(SDL_MOUSEBUTTONUP, 270, 860);
    step();
    step();
    EXPECT_EQ(presses, pressed ? 1 : 0);
  }
}

// Real touch screens: each finger its own touch, positions from the window's fractions.
TEST_F(WindowInput, FingersAreTouches) {
  auto finger = [](Uint32 type, SDL_FingerID id, float x, float y) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.fingerId = id;
    e.tfinger.x = x;
    e.tfinger.y = y;
    SDL_PushEvent(&e);
  };
  finger(SDL_FINGERDOWN, 11, 0.5f, 0.25f);
  finger(SDL_FINGERDOWN, 12, 0.1f, 0.5f);
  step();
  ASSERT_EQ(engine::Input::touchCount(), 2);
  EXPECT_EQ(engine::Input::touches()[0].position, engine::Vec2(270, 720));
  EXPECT_EQ(engine::Input::touches()[1].position, engine::Vec2(54, 480));
  EXPECT_NE(engine::Input::touches()[0].fingerId, engine::Input::touches()[1].fingerId);
  finger(SDL_FINGERUP, 11, 0.5f, 0.25f);
  finger(SDL_FINGERUP, 12, 0.1f, 0.5f);
  step();
  step();
  EXPECT_EQ(engine::Input::touchCount(), 0);
}

TEST_F(WindowInput, WheelScrollsThePanelUnderTheCursor) {
  engine::GameObject& o = eng_->scene().create("List");
  auto& sp = static_cast<engine::UIScrollPanel&>(eng_->scene().add(o, std::make_unique<engine::UIScrollPanel>(), "UIScrollPanel"));
  sp.clipSize = {300, 200};
  sp.contentHeight = 1000;
  eng_->scene().setUpNew();
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.x = 50;  // outside the panel's window first
  e.motion.y = 480;
  SDL_PushEvent(&e);
  SDL_Event w{};
  w.type = SDL_MOUSEWHEEL;
  w.wheel.y = -1;  // towards the user: further down the list
  SDL_PushEvent(&w);
  step();
  EXPECT_EQ(sp.scroll, 0);
  e.motion.x = 270;
  SDL_PushEvent(&e);
  SDL_PushEvent(&w);
  SDL_PushEvent(&w);
  step();
  EXPECT_EQ(sp.scroll, 80);
  w.wheel.y = 5;
  SDL_PushEvent(&w);
  step();
  EXPECT_EQ(sp.scroll, 0) << "not above the top";
}

// A gamepad (here SDL's virtual one): d-pad and face buttons press the buttons, Start is back,
// a push of the left stick counts once, the right stick tilts.
TEST_F(WindowInput, GamepadButtonsAndSticks) {
  SDL_Joystick* joy = nullptr;
  const int index = render_support::attachVirtualPad(joy);
  ASSERT_GE(index, 0) << SDL_GetError();
  ASSERT_NE(joy, nullptr);
  step();  // the window opens the new controller
  auto button = [&](SDL_GameControllerButton b, bool down) {
    SDL_JoystickSetVirtualButton(joy, b, down ? 1 : 0);
    SDL_JoystickUpdate();
  };
  struct Case {
    SDL_GameControllerButton b;
    const char* name;
  } cases[] = {{SDL_CONTROLLER_BUTTON_DPAD_LEFT, "Left"}, {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, "Right"},
               {SDL_CONTROLLER_BUTTON_A, "Jump"}, {SDL_CONTROLLER_BUTTON_B, "Down"}};
  for (const auto& c : cases) {
    button(c.b, true);
    step();
    EXPECT_TRUE(engine::Input::getButtonDown(c.name)) << c.name;
    button(c.b, false);
    step();
  }
  button(SDL_CONTROLLER_BUTTON_START, true);
  step();
  button(SDL_CONTROLLER_BUTTON_START, false);
  step();
  EXPECT_TRUE(engine::Input::backKeyUp());

  SDL_JoystickSetVirtualAxis(joy, SDL_CONTROLLER_AXIS_LEFTX, 30000);
  SDL_JoystickUpdate();
  step();
  EXPECT_TRUE(engine::Input::getButtonDown("Right"));
  step();
  EXPECT_FALSE(engine::Input::getButtonDown("Right")) << "held: counted once";
  SDL_JoystickSetVirtualAxis(joy, SDL_CONTROLLER_AXIS_LEFTX, 0);
  SDL_JoystickSetVirtualAxis(joy, SDL_CONTROLLER_AXIS_RIGHTX, -32767);
  SDL_JoystickUpdate();
  step();
  EXPECT_NEAR(engine::Input::acceleration().x, -1, 0.01);
  EXPECT_EQ(record_.back(), "at " + std::to_string(frame_) + " tilt -1.000 0.000 0.000");
  SDL_JoystickClose(joy);
  SDL_JoystickDetachVirtual(index);
}

}  // namespace
