// Swipe recognition: sectors, tilt, margins, the length threshold, fingers and taps.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/GameObject.h"
#include "engine/Input.h"
#include "engine/Registry.h"
#include "engine/Time.h"
#include "objects/AnimTriggers.h"
#include "screens/GuiButtonManager.h"
#include "screens/UIManagerScript.h"
#include "runner/PlayerController.h"
#include "presentation/CameraScript.h"
#include "runner/UserInput.h"
#include "support/GameFixture.h"
#include "track/GameScript.h"

using engine::Input;
using engine::Touch;
using engine::TouchPhase;
using engine::Vec2;
using velmora::CharacterState;
using velmora::Lane;
using velmora::PlayerController;
using velmora::UserInput;

namespace {

// Which touch request is raised, as one letter ("" when none).
std::string raised() {
  // The letters are appended in a fixed order, so two requests raised together give a string such
  // as "JR". Comparing with a single letter therefore also proves that no other request was
  // raised.
  std::string s;
  if (PlayerController::touchJump) s += "J";
  if (PlayerController::touchSlide) s += "S";
  if (PlayerController::touchLeft) s += "L";
  if (PlayerController::touchRight) s += "R";
  if (PlayerController::touchAttack) s += "A";
  return s;
}

void clearRequests() {
  PlayerController::touchJump = PlayerController::touchSlide = false;
  PlayerController::touchLeft = PlayerController::touchRight = PlayerController::touchAttack = false;
}

// Drives one UserInput directly, with no character on the level to take the requests. A raised
// flag stays up until the test clears it and can be read after the swipe.
class UserInputTest : public ::testing::Test {
 protected:
  UserInput input;

  void SetUp() override {
    // The reset comes first so that the values set below stand, whatever it restores. The tutorial
    // has to be off because its gate drops swipes made while the game is running.
    engine::Registry::resetAll();
    Input::setScreen(540, 960, 0);
    velmora::GameScript::gameSpeed = 4.5f;  // running
    velmora::GameScript::isTutorialOn = false;
    input.awake();
    input.start();
  }
  void TearDown() override { engine::Registry::resetAll(); }

  // One update of the recogniser. The touches go in before update reads them, and an empty list is
  // a frame without a finger, which only lets time pass for the tap windows.
  void frame(std::vector<Touch> touches) {
    Input::setTouches(std::move(touches));
    engine::Time::advance();
    input.update();
  }
  // A touch that begins at `from` and then moves through each point, one frame each.
  void swipe(Vec2 from, std::vector<Vec2> path) {
    // The points are screen positions, not offsets, and no Ended phase is sent, so the finger
    // stays down afterwards. An empty path only begins a touch, which lets a test go on with its
    // own frames.
    frame({Touch{0, from, TouchPhase::Began}});
    for (Vec2 p : path) frame({Touch{0, p, TouchPhase::Moved}});
  }
  // Sine goes to x and cosine to y because the angle runs clockwise from up and y grows upwards:
  // 90 degrees at length 100 from the default start gives (370, 480).
  static Vec2 at(double degreesFromUp, double length, Vec2 from = {270, 480}) {
    const double r = degreesFromUp * engine::kDegToRad;
    return from + Vec2(static_cast<float>(std::sin(r) * length), static_cast<float>(std::cos(r) * length));
  }
};

// Each boundary angle belongs to the sector before it: 45 is still up, while 46 is right. The
// exact diagonals are written as equal offsets, since sine and cosine rounding in at() could land
// them on either side of the boundary.
TEST_F(UserInputTest, SectorsClockwiseFromUpWithTheDiagonalsOnTheirLowerSide) {
  const Vec2 mid{270, 480};
  struct Case {
    Vec2 to;
    const char* want;
  };
  const Case cases[] = {
      {mid + Vec2(0, 100), "J"},      // 0
      {mid + Vec2(100, 100), "J"},    // 45: up
      {at(46, 100), "R"},             //
      {mid + Vec2(100, 0), "R"},      // 90
      {mid + Vec2(100, -100), "R"},   // 135: right
      {at(136, 100), "S"},            //
      {mid + Vec2(0, -100), "S"},     // 180
      {mid + Vec2(-100, -100), "S"},  // 225: down
      {at(226, 100), "L"},            //
      {mid + Vec2(-100, 0), "L"},     // 270
      {mid + Vec2(-100, 100), "L"},   // 315: left
      {at(316, 100), "J"},            //
      {at(359, 100), "J"},            //
  };
  for (const Case& c : cases) {
    clearRequests();
    swipe(mid, {c.to});
    EXPECT_EQ(raised(), c.want) << "to " << c.to.x << "," << c.to.y;
    // The finger is still down here, so it is the recognition itself that ends the swipe, not the
    // release.
    EXPECT_FALSE(input.IsSwiping);
  }
}

// The turn is subtracted from the swipe's angle before the sector is chosen. With y = 30, an angle
// of 50 counts as 40 and is up, and 326 counts as 316 and is up again. With y = -30, an angle of
// 40 counts as 50 and becomes right.
TEST_F(UserInputTest, TiltTurnsTheSectorsByTwiceTheFilteredYAcceleration) {
  // One recognised swipe moves the filter a sixth of the way: y = 30 gives 5, a 10 degree turn.
  struct Case {
    double accelY, angle;
    const char* want;
    double turn;
  };
  const Case cases[] = {
      {0, 50, "R", 0},     {30, 50, "J", 10},  {30, 140, "R", 10}, {30, 230, "S", 10},
      {30, 320, "L", 10},  {30, 326, "J", 10}, {-30, 40, "R", -10}, {-30, 130, "S", -10},
      {-30, 220, "L", -10}, {-30, 310, "J", -10},
  };
  for (const Case& c : cases) {
    // The filter keeps its value between swipes. Without this, a second case with y = 30 would
    // start from 5 and reach about 9.17, a turn of 18.3 degrees instead of 10.
    input.LowPassValue = {0, 0, 0};
    Input::setAcceleration({0, c.accelY, 0});
    clearRequests();
    swipe({270, 480}, {at(c.angle, 100)});
    EXPECT_EQ(raised(), c.want) << "tilt " << c.accelY << " angle " << c.angle;
    EXPECT_NEAR(2 * input.LowPassValue.y, c.turn, 1e-5);
  }
}

TEST_F(UserInputTest, TheFilterAdvancesOncePerRecognisedSwipe) {
  Input::setAcceleration({0, 6, 0});
  // Moves of 10 and 15 px are not recognised, so the filter stays exactly 0. Each recognised swipe
  // then closes a sixth of the gap to 6: from 0 to 1, then by 5/6 to about 1.83.
  swipe({270, 480}, {{270, 490}, {270, 495}});  // both below the threshold
  EXPECT_EQ(input.LowPassValue.y, 0);
  swipe({270, 480}, {{270, 600}});
  EXPECT_NEAR(input.LowPassValue.y, 1, 1e-6);
  swipe({270, 480}, {{270, 600}});
  EXPECT_NEAR(input.LowPassValue.y, 1 + 5.0 / 6.0, 1e-6);
}

// The margin is tested before the length: 100 to 50 is 50 px, long enough, yet dropped for
// touching the edge, while 100 to 51 counts. In the case that comes back to y = 120, the finger is
// 30 px from its start, so only the earlier cancellation keeps it from raising a request.
TEST_F(UserInputTest, MarginsDropASwipeThatReachesThemFirst) {
  // Active area: 50 < x < 490, 100 < y < 860.
  struct Case {
    Vec2 from;
    std::vector<Vec2> path;
    const char* want;
  };
  const Case cases[] = {
      {{100, 480}, {{50, 480}}, ""},                   // onto the left margin's edge
      {{440, 480}, {{490, 480}}, ""},                  // right edge
      {{270, 150}, {{270, 100}}, ""},                  // bottom edge
      {{270, 810}, {{270, 860}}, ""},                  // top edge
      {{270, 150}, {{270, 90}, {270, 120}}, ""},       // back in the area: the swipe is gone
      {{100, 480}, {{60, 480}, {40, 480}}, "L"},       // long enough before the margin
      {{100, 480}, {{51, 480}}, "L"},                  // just inside
  };
  for (const Case& c : cases) {
    clearRequests();
    swipe(c.from, c.path);
    EXPECT_EQ(raised(), c.want) << "from " << c.from.x << "," << c.from.y;
  }
}

// A window sized after set-up, or resized: the margins stay at its edges.
TEST_F(UserInputTest, TheActiveAreaFollowsTheScreenSize) {
  for (Vec2 screen : {Vec2(1280, 720), Vec2(720, 1280), Vec2(540, 960)}) {
    SCOPED_TRACE(std::to_string(screen.x) + "x" + std::to_string(screen.y));
    // Neither awake nor start runs again, so the area has to come from the current size. With
    // margins kept from 540 x 960, the middle of a 1280 px wide screen, x = 640, would lie beyond
    // the right limit of 490.
    Input::setScreen(screen.x, screen.y, 0);
    const Vec2 mid = screen * 0.5f;
    clearRequests();
    swipe(mid, {mid + Vec2(120, 0)});
    EXPECT_EQ(raised(), "R") << "a swipe in the middle";
    clearRequests();
    // This swipe and the one towards the top are 30 px long, above the 24.75 px threshold, so only
    // the margin can explain an empty result.
    swipe({screen.x - 80, mid.y}, {{screen.x - 50, mid.y}});
    EXPECT_EQ(raised(), "") << "into the right margin";
    clearRequests();
    swipe({mid.x, screen.y - 130}, {{mid.x, screen.y - 100}});
    EXPECT_EQ(raised(), "") << "into the top margin";
  }
}

// The base length is scaled by 150 / dpi, so 150 dpi gives the same 24.75 px as an unknown dpi of
// 0. The lengths in each pair lie just below and just above the limit.
TEST_F(UserInputTest, LengthThresholdScalesWithSensitivityAndDpi) {
  struct Case {
    float sensitivity, dpi, length;
    bool raises;
  };
  const Case cases[] = {
      {1, 0, 24.5f, false}, {1, 0, 25, true},      // 24.75 px without dpi
      {1, 300, 12, false},  {1, 300, 12.5f, true},  // 24.75 x 150 / 300 = 12.375 px
      {1, 150, 24.5f, false}, {1, 150, 25, true},
      {0, 0, 65.5f, false}, {0, 0, 66.5f, true},    // lower sensitivity: 66 px
  };
  for (const Case& c : cases) {
    // Sensitivity and dpi change after set-up without another start, so the threshold must follow
    // their current values when the swipe is read.
    UserInput::Sensitivity = c.sensitivity;
    Input::setScreen(540, 960, c.dpi);
    clearRequests();
    swipe({270, 480}, {{270 + c.length, 480}});
    EXPECT_EQ(raised() == "R", c.raises) << "sensitivity " << c.sensitivity << " dpi " << c.dpi << " length "
                                         << c.length;
  }
}

TEST_F(UserInputTest, AShortMoveKeepsMeasuringFromWhereTheTouchBegan) {
  swipe({270, 480}, {{280, 480}, {290, 480}});  // 10, then 20 px: below 24.75
  EXPECT_EQ(raised(), "");
  EXPECT_TRUE(input.IsSwiping);
  // The last step is only 6 px and no single step exceeds 10, so measuring from frame to frame
  // would never reach the threshold.
  frame({Touch{0, {296, 480}, TouchPhase::Moved}});  // 26 px from the start
  EXPECT_EQ(raised(), "R");
}

TEST_F(UserInputTest, OneTouchRaisesAtMostOneRequest) {
  // The first point already raises the jump. Seen from the start, both later points lie to the
  // right and are long enough, so a recogniser that kept reading this touch would add an R.
  swipe({270, 480}, {{270, 600}, {400, 600}, {400, 400}});
  EXPECT_EQ(raised(), "J");
}

TEST_F(UserInputTest, TwoFingersAreNotRecognised) {
  frame({Touch{0, {270, 480}, TouchPhase::Began}, Touch{1, {200, 480}, TouchPhase::Began}});
  frame({Touch{0, {270, 600}, TouchPhase::Moved}, Touch{1, {200, 600}, TouchPhase::Moved}});
  EXPECT_EQ(raised(), "");
  // A second finger joining a swipe under way stops it from being read.
  swipe({270, 480}, {});
  // The first finger covers 120 px in the very frame the second lands, so the number of fingers
  // has to be checked before the length.
  frame({Touch{0, {270, 600}, TouchPhase::Moved}, Touch{1, {100, 300}, TouchPhase::Began}});
  EXPECT_EQ(raised(), "");
}

TEST_F(UserInputTest, NoSwipesWhileGlidingPausedCrashedOrStopped) {
  using velmora::UIManagerScript;
  struct Case {
    bool glider, died;
    float gameSpeed;
    int page;
  };
  // Each case departs from the normal running state in one condition only, which shows that each
  // is enough by itself to block a swipe. The pause page, for example, blocks it even at full game
  // speed.
  const Case cases[] = {{true, false, 4.5f, UIManagerScript::PAGE_HUD},
                        {false, false, 4.5f, UIManagerScript::PAGE_PAUSE_SCREEN},
                        {false, true, 4.5f, UIManagerScript::PAGE_HUD},
                        {false, false, 0, UIManagerScript::PAGE_HUD}};
  for (const Case& c : cases) {
    PlayerController::gliderActivated = c.glider;
    PlayerController::playerDied = c.died;
    velmora::GameScript::gameSpeed = c.gameSpeed;
    UIManagerScript::currentPage = c.page;
    clearRequests();
    swipe({270, 480}, {{270, 600}});
    EXPECT_EQ(raised(), "");
  }
}

TEST_F(UserInputTest, TouchPositionIsTheFirstTouchOrZero) {
  Input::setTouches({});
  EXPECT_EQ(input.GetTouchPosition(), Vec2(0, 0));
  // The first touch is the first in the list, whatever its finger id or phase: here id 3, which is
  // stationary.
  Input::setTouches({Touch{3, {12, 34}, TouchPhase::Stationary}, Touch{4, {56, 78}, TouchPhase::Began}});
  EXPECT_EQ(input.GetTouchPosition(), Vec2(12, 34));
}

TEST_F(UserInputTest, TapsAreCountedOutsideTheIgnoreWindowAndADoubleTapNeverPunches) {
  auto tap = [&] {
    frame({Touch{0, {270, 480}, TouchPhase::Began}});
    frame({Touch{0, {270, 480}, TouchPhase::Ended}});
  };
  auto idle = [&](int frames) {
    for (int i = 0; i < frames; ++i) frame({});
  };
  tap();
  EXPECT_EQ(input.tapCount, 1);
  idle(10);
  tap();  // inside both windows: not counted
  EXPECT_EQ(input.tapCount, 1);
  idle(60);  // both windows have run out together
  EXPECT_EQ(input.tapCount, 0);
  // The second tap lands from 1 to 90 idle frames after the first, both inside and beyond the
  // windows. Requests are not cleared within the loop, so a punch raised at any gap would still
  // show in the check after it.
  for (int gap : {1, 5, 30, 55, 58, 59, 60, 61, 62, 90}) {
    tap();
    idle(gap);
    tap();
    idle(70);
  }
  EXPECT_EQ(raised(), "");
  // A recognised swipe clears the count.
  swipe({270, 480}, {{270, 600}});
  EXPECT_EQ(input.tapCount, 0);
}

// The gate works in the same update that recognises the move. A wrong move is dropped and the stop
// stays due; the right one keeps its request, names the next stop and resumes the run. The punch
// is the last step, so it sets tutorialComplete and the state returns to TUT_RIGHT.
TEST_F(UserInputTest, DuringTheTutorialOnlyTheMoveOfTheCurrentStopGetsThrough) {
  using velmora::AnimTriggers;
  using velmora::GameScript;
  using velmora::GuiButtonManager;
  GameScript::isTutorialOn = true;
  struct Case {
    const char* stop;
    float gameSpeed;  // 0 = frozen at the stop
    Vec2 swipeTo;     // (0, 0): the punch button instead of a swipe
    const char* left;  // requests left raised
    const char* next;  // the stop due afterwards
    bool resumed, complete;
  };
  const Vec2 up{270, 600}, right{400, 480}, left{140, 480};
  const Case cases[] = {
      {AnimTriggers::TUT_RIGHT, 4.5f, right, "", AnimTriggers::TUT_RIGHT, false, false},  // between stops
      {AnimTriggers::TUT_RIGHT, 0, left, "", AnimTriggers::TUT_RIGHT, false, false},      // wrong move
      {AnimTriggers::TUT_RIGHT, 0, right, "R", AnimTriggers::TUT_LEFT, true, false},
      {AnimTriggers::TUT_LEFT, 0, left, "L", AnimTriggers::TUT_JUMP, true, false},
      {AnimTriggers::TUT_JUMP, 0, up, "J", AnimTriggers::TUT_ROLL, true, false},
      {AnimTriggers::TUT_PUNCH, 0, {0, 0}, "A", AnimTriggers::TUT_RIGHT, true, true},
      {"", 0, up, "J", "", true, false},  // no step named: any move resumes
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("stop ") + c.stop);
    AnimTriggers::currenTutorialState = c.stop;
    AnimTriggers::tutorialComplete = false;
    GameScript::gameSpeed = c.gameSpeed;
    const bool frozen = c.gameSpeed == 0;
    // With the tutorial off, a game speed of 0 blocks swipes. At a tutorial stop they must still
    // be read, even with the time scale at 0, or nothing could release the run.
    GuiButtonManager::pausedDueToCollisionWithTutorial = frozen;
    GuiButtonManager::pauseEnabled = frozen;
    engine::Time::setTimeScale(frozen ? 0 : 1);
    clearRequests();
    if (c.swipeTo == Vec2(0, 0)) {
      // The punch has no swipe, so its request is raised directly and one update without touches
      // takes it through the gate.
      PlayerController::touchAttack = true;
      frame({});
    } else {
      swipe({270, 480}, {c.swipeTo});
    }
    EXPECT_EQ(raised(), c.left);
    EXPECT_EQ(AnimTriggers::currenTutorialState, c.next);
    EXPECT_EQ(AnimTriggers::tutorialComplete, c.complete);
    if (frozen) {
      EXPECT_EQ(GameScript::gameSpeed, c.resumed ? 1 : 0);
      EXPECT_EQ(GuiButtonManager::pausedDueToCollisionWithTutorial, !c.resumed);
      EXPECT_EQ(GuiButtonManager::pauseEnabled, !c.resumed);
      EXPECT_EQ(engine::Time::timeScale(), c.resumed ? 1 : 0);
    }
  }
}

// The input step of the character on the real game level.
class UserInputGameTest : public testing_support::GameFixture {
 protected:
  using P = PlayerController;

  // One frame with input that arrives during it (after the previous frame's input is cleared).
  template <class F>
  void frameWith(F inject) {
    // Input is injected after beginFrame, which would otherwise clear it, and before the engine
    // frame that reads it. A pressed button therefore lasts for exactly one frame.
    Input::beginFrame();
    inject();
    eng->frame();
    clock.advance(1.0 / 60.0);
  }
  // Here d is an offset from the middle of the screen, and the finger is lifted in the third
  // frame, so each call is a complete touch.
  void swipe(Vec2 d) {
    const Vec2 mid(270, 480);
    frameWith([&] { Input::setTouches({Touch{0, mid, TouchPhase::Began}}); });
    frameWith([&] { Input::setTouches({Touch{0, mid + d, TouchPhase::Moved}}); });
    frameWith([&] { Input::setTouches({Touch{0, mid + d, TouchPhase::Ended}}); });
  }
  void press(const char* button) {
    frameWith([&] { Input::pressButton(button); });
  }
  // Up to the run proper, from which the input step takes requests.
  void startRun() {
    // With the tutorial on, the gate would drop moves made during the run. The order then matters:
    // the game is started, the look back is flagged one step later, and the run counts as begun
    // once the camera is set.
    velmora::GameScript::isTutorialOn = false;
    P::startGame = true;
    step();
    P::playerLookBack = true;
    ASSERT_TRUE(stepUntil([] { return velmora::CameraScript::cameraSet; }, 900));
    step();
    ASSERT_EQ(P::state, CharacterState::Run);
  }
  template <class F>
  bool waitFor(F cond, int frames = 200) {
    return stepUntil(cond, frames);
  }
};

TEST_F(UserInputGameTest, ARefusedRequestIsCarriedOutOnceItsRuleAllowsIt) {
  boot();
  startRun();

  // Up during a jump: the next jump follows the first.
  swipe({0, 120});
  ASSERT_TRUE(P::state == CharacterState::JumpRotate || P::state == CharacterState::Jump);
  const CharacterState first = P::state;
  // The second jump is refused in mid-air, but its flag stays raised and serves as the memory of
  // the request. The flag dropping later is the sign that the jump was carried out.
  swipe({0, 120});
  EXPECT_TRUE(P::touchJump);
  ASSERT_TRUE(waitFor([] { return !P::touchJump; }));
  EXPECT_NE(P::state, first) << "the kinds of jump alternate";

  // A punch requested in the air lands after the jump.
  P::touchAttack = true;
  step();
  EXPECT_TRUE(P::touchAttack);
  ASSERT_TRUE(waitFor([] { return !P::touchAttack; }));
  EXPECT_EQ(P::state, CharacterState::Punch);
  ASSERT_TRUE(waitFor([] { return P::state == CharacterState::Run; }));

  // Right while in the right lane points off the road: dropped, not kept for a ghost lane
  // change once the character has left that lane.
  swipe({120, 0});
  ASSERT_TRUE(waitFor([] { return !P::changingLane; }));
  ASSERT_EQ(P::lane, Lane::Right);
  swipe({120, 0});
  step();
  EXPECT_FALSE(P::touchRight);
  swipe({-120, 0});
  ASSERT_TRUE(waitFor([] { return !P::changingLane; }));
  // The extra frames give a leftover request time to act. The position must then equal the lane
  // centre exactly, so a change that had only just begun would show as well.
  step(30);
  EXPECT_EQ(P::lane, Lane::Center) << "no ghost change back to the right";
  EXPECT_EQ(P::playerX, P::laneCenterX);
}

// The lane keys obey the road's edges as the swipes do: Right in the right lane (Left in the
// left one) moves nothing, however often it is pressed.
TEST_F(UserInputGameTest, ALaneKeyTowardsTheEdgeOfTheRoadMovesNothing) {
  boot();
  startRun();
  struct Edge {
    const char* key;
    Lane lane;
    double x;
  };
  for (const Edge& e : {Edge{"Right", Lane::Right, P::laneRightX}, Edge{"Left", Lane::Left, P::laneLeftX}}) {
    SCOPED_TRACE(e.key);
    for (int i = 0; i < 2; ++i) {  // from the right lane, Left takes two presses to the left one
      press(e.key);
      ASSERT_TRUE(waitFor([] { return !P::changingLane; }, 30));
    }
    ASSERT_EQ(P::lane, e.lane);
    for (int i = 0; i < 3; ++i) {
      press(e.key);
      EXPECT_FALSE(P::changingLane);
      step(10);
      EXPECT_EQ(P::lane, e.lane);
      EXPECT_EQ(P::playerX, e.x);
    }
  }
}

TEST_F(UserInputGameTest, GlidingTakesNoSwipesButTheLaneButtonsStillSteer) {
  boot();
  startRun();
  P::glider = true;
  ASSERT_TRUE(waitFor([] { return P::state == CharacterState::Glider; }, 5));

  swipe({0, 120});
  swipe({120, 0});
  EXPECT_FALSE(P::touchJump || P::touchRight) << "swipes are not read while gliding";

  // The lane already reads Right after a single frame while changingLane is still true: lane names
  // the target at once, and playerX reaches it later.
  press("Right");
  EXPECT_EQ(P::lane, Lane::Right);
  EXPECT_TRUE(P::changingLane);
  ASSERT_TRUE(waitFor([] { return !P::changingLane; }, 30));
  EXPECT_EQ(P::playerX, P::laneRightX);

  // Jump, roll and punch are refused and stay raised.
  P::touchJump = P::touchSlide = P::touchAttack = true;
  press("Jump");
  press("Down");
  step(5);
  EXPECT_EQ(P::state, CharacterState::Glider);
  EXPECT_TRUE(P::touchJump && P::touchSlide && P::touchAttack);
}

}  // namespace
