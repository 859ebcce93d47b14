// Situations on the real game level that used to break a run: a knock that left the character
// frozen, power-ups and buttons lost around the glider, lanes and x out of step, moves while
// paused, the speed after a revive, the magnet's clump, an urn spent for nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/Animation.h"
#include "engine/GameObject.h"
#include "engine/Input.h"
#include "engine/Level.h"
#include "engine/Time.h"
#include "missions/MissionsPack.h"
#include "objects/ChasingEnemyAI.h"
#include "objects/CollectiblesScript.h"
#include "presentation/CameraScript.h"
#include "profile/SaveMeScreenManager.h"
#include "runner/PlayerController.h"
#include "screens/GuiButtonManager.h"
#include "screens/UIManagerScript.h"
#include "support/PlayerFixture.h"
#include "track/GameScript.h"

using engine::Input;
using engine::Vec3;
using velmora::CharacterState;
using velmora::GameScript;
using velmora::GuiButtonManager;
using velmora::Lane;
using velmora::MissionsPack;
using velmora::UIManagerScript;
using P = velmora::PlayerController;

namespace {

// Plays each scenario on the booted game level frame by frame, steering it through the static
// state of PlayerController and GameScript, which the helpers and the test bodies write directly.
// The usual order is boot(), then startRun(), then a request, a button press or a shifted start
// position, and finally steps until the expected state appears. Tests that loop over cases end
// each pass with TearDown(), so the next boot() starts a new level.
class RunFaultsTest : public testing_support::PlayerFixture {
 protected:
  // Up to the run proper, from which the input step takes requests; collisions held off
  // (reviving) so that the road's own obstacles stay out of the scenario.
  void startRun() {
    startRunning();
    P::reviving = true;
    // The limit is in frames of a sixtieth of a second, so 900 allows the opening fifteen seconds.
    ASSERT_TRUE(stepUntil([] { return velmora::CameraScript::cameraSet; }, 900));
    step();
    ASSERT_EQ(P::state, CharacterState::Run);
  }
  // Runs one whole frame by hand, with the press placed between beginFrame and frame so that this
  // very frame sees it. The clock moves on by the same sixtieth of a second, and callers can check
  // the result of the press straight after the call.
  void press(const char* button) {
    Input::beginFrame();
    Input::pressButton(button);
    eng->frame();
    clock.advance(1.0 / 60.0);
  }
  // As the collision reactions do: stop the run and raise the request.
  static void knock(bool& request) {
    GameScript::gameSpeed = 0;
    // The reference binds to one of the controller's static flags, such as fallStumble or
    // vehicleHit. Nothing reacts until the next frame is stepped, so several requests can be
    // raised for the same frame.
    request = true;
  }
  // A glider flight that ends at once, leaving the character in its fall.
  void glideAndEnd() {
    P::glider = true;
    ASSERT_TRUE(stepUntil([] { return P::state == CharacterState::Glider; }, 5));
    // A second in the air gives the character height to come down from; the pause test relies on
    // still being above 10 shortly after the fall begins.
    step(60);
    // The flight ends by distance, so its start is moved back to one unit more than the full
    // length. With playerZ at 1000 and a distance of 500, the start becomes 499 and 501 units
    // count as flown.
    P::positionWhenGliderActivated = P::playerZ - P::gliderDistance - 1;
    ASSERT_TRUE(stepUntil([] { return P::state == CharacterState::Fall; }, 3));
  }
  bool punchButtonShown() {
    GuiButtonManager* b = GuiButtonManager::guiButtonManager;
    // A missing manager or button counts as not shown. The hierarchy check also covers a button
    // hidden through one of its parents.
    return b && b->punchButton && b->punchButton->activeInHierarchy();
  }
};

// ---- a second knock while rolling, jumping or punching -------------------------------------

TEST_F(RunFaultsTest, ASecondKnockInARollJumpOrPunchEndsInTheFallAndTheSaveMePage) {
  struct Case {
    const char* name;
    // Entering the move by a direct call makes the case independent of input handling and of which
    // jump a button would choose.
    void (P::*enter)();
    CharacterState state;
  };
  const Case cases[] = {
      {"Roll", &P::PlayerRoll, CharacterState::Roll},
      {"Jump", &P::PlayerJump, CharacterState::Jump},
      {"JumpRotate", &P::PlayerJumpRotate, CharacterState::JumpRotate},
      {"Punch", &P::PlayerPunch, CharacterState::Punch},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    boot();
    startRun();
    P::reviving = false;
    ASSERT_TRUE(P::enemyChasing) << "the opening's chase is still on";
    (pc().*c.enter)();
    // Three frames put the knock in the middle of the move; the assertion after it makes sure the
    // move has not already given way to running.
    step(3);
    ASSERT_EQ(P::state, c.state);
    // A swerve into a side obstacle: pushed back into the old lane, and fatal with the chaser on.
    pc().MoveLeft();
    // The knock comes after the lane change has begun, so the run stops with the sideways push
    // still under way. The fall has to wait for that push to finish, which the x check below
    // confirms.
    knock(P::fallStumble);
    const bool fell = stepUntil([] { return P::state == CharacterState::FallStumble; }, 60);
    EXPECT_TRUE(fell) << "still " << engine::EnumNames<CharacterState>::names()[static_cast<int>(P::state)];
    EXPECT_TRUE(P::playerDied);
    // The expected x follows from whichever lane the controller now names, so the check holds
    // wherever the push ends: x and lane must agree.
    const double laneX = P::lane == Lane::Left ? P::laneLeftX : P::lane == Lane::Right ? P::laneRightX : P::laneCenterX;
    EXPECT_EQ(body().position().x, laneX) << "the push back finished first";
    EXPECT_TRUE(stepUntil([] { return UIManagerScript::currentPage == UIManagerScript::PAGE_SAVE_ME; }, 900));
    // GoogleTest calls TearDown once more after the body, so it has to cope with a level that is
    // already gone.
    TearDown();
  }
}

// ---- a glider pick-up in the frame of a crash ------------------------------------------------

TEST_F(RunFaultsTest, ADeadCharacterStartsNoPowerUpARevivedOneGetsIt) {
  boot();
  startRun();
  P::reviving = false;
  // The pick-up and the crash are both raised before a single step, so the controller meets them
  // in the same frame and the fall must win. The glider request has to stay pending until the
  // revival below.
  P::glider = true;
  knock(P::fallBack);
  step();
  EXPECT_EQ(P::state, CharacterState::FallBack);
  ASSERT_TRUE(stepUntil([] { return UIManagerScript::currentPage == UIManagerScript::PAGE_SAVE_ME; }, 900));
  EXPECT_FALSE(P::gliderActivated);
  EXPECT_EQ(P::state, CharacterState::EndCutscene);
  P::revive = true;
  step(3);
  EXPECT_TRUE(P::gliderActivated) << "what was picked up is not lost";
  EXPECT_EQ(P::state, CharacterState::Glider);
}

// ---- the landing after the glider, cut short -------------------------------------------------

TEST_F(RunFaultsTest, WhateverEndsTheLandingBringsThePunchButtonAndThePowerButtonsBack) {
  struct Case {
    const char* name;
    // Null for the punch: its button is hidden during the landing, so that case raises touchAttack
    // instead of pressing anything.
    const char* button;
    CharacterState state;
  };
  const Case cases[] = {
      {"jump", "Jump", CharacterState::JumpRotate},
      {"roll", "Down", CharacterState::Roll},
      {"punch", nullptr, CharacterState::Punch},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    boot();
    startRun();
    glideAndEnd();
    EXPECT_FALSE(punchButtonShown());
    ASSERT_TRUE(stepUntil([] { return P::state == CharacterState::Land; }, 120));
    step(5);
    if (c.button) {
      press(c.button);
    } else {
      P::touchAttack = true;
      step();
    }
    ASSERT_EQ(P::state, c.state);
    ASSERT_TRUE(stepUntil([] { return P::state == CharacterState::Run; }, 120));
    // Half a second of plain running gives the buttons time to return before they are checked.
    step(30);
    EXPECT_TRUE(punchButtonShown());
    EXPECT_FALSE(P::hidePowerButtons);
    TearDown();
  }
}

TEST_F(RunFaultsTest, ARunLeftDuringTheGliderOrItsLandingGivesTheNextRunItsPunchButton) {
  struct Case {
    const char* name;
    const char* leave;  // the pause page's button
    bool toMenu;
    CharacterState during;
  };
  const Case cases[] = {
      {"restart in flight", "RestartButton", false, CharacterState::Glider},
      {"quit in the fall", "PauseQuitButton", true, CharacterState::Fall},
      {"restart in the landing", "RestartButton", false, CharacterState::Land},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    boot();
    startRun();
    if (c.during == CharacterState::Glider) {
      P::glider = true;
      ASSERT_TRUE(stepUntil([] { return P::state == CharacterState::Glider; }, 5));
      step(30);
    } else {
      glideAndEnd();
      if (c.during == CharacterState::Land) {
        ASSERT_TRUE(stepUntil([] { return P::state == CharacterState::Land; }, 120));
      }
    }
    ASSERT_FALSE(punchButtonShown());
    ASSERT_TRUE(click("PauseButton"));
    step(2);
    ASSERT_TRUE(click(c.leave));
    step(2);
    if (c.toMenu) {
      // The click is tried again every frame until the menu offers the button, since quitting does
      // not bring the main menu up at once.
      ASSERT_TRUE(stepUntil([&] { return click("PlayButton"); }, 600));
    }
    P::reviving = true;
    ASSERT_TRUE(stepUntil([] { return velmora::CameraScript::cameraSet && P::state == CharacterState::Run; }, 900));
    step(5);
    EXPECT_TRUE(punchButtonShown());
    EXPECT_FALSE(P::hidePowerButtons);
    TearDown();
  }
}

// ---- lane and x after the glider ---------------------------------------------------------------

TEST_F(RunFaultsTest, ARollInTheGlidersFallLandsOnTheLaneNotThroughTheRoad) {
  boot();
  startRun();
  P::glider = true;
  ASSERT_TRUE(stepUntil([] { return P::state == CharacterState::Glider; }, 5));
  Input::setAcceleration(Vec3(-1, 0, 0));  // tilted: the glider drifts to the left edge
  step(90);
  Input::setAcceleration(Vec3(0, 0, 0));
  // Confirms that the drift really took x far from the centre. The lane stays Center all the
  // while, so x and lane disagree when the fall begins, which is the situation under test.
  ASSERT_LT(P::playerX, -10);
  P::positionWhenGliderActivated = P::playerZ - P::gliderDistance - 1;
  ASSERT_TRUE(stepUntil([] { return P::state == CharacterState::Fall; }, 3));
  EXPECT_EQ(P::lane, Lane::Center);

  press("Down");
  double lowest = body().position().y, lastY = lowest;
  double biggestDrop = 0;
  // The condition measures before it tests the state, so the frame that reaches Run is included.
  // Heights of 20, 14 and 8 would give a biggest drop of 6 and a lowest point of 8.
  ASSERT_TRUE(stepUntil(
      [&] {
        const double y = body().position().y;
        biggestDrop = std::max(biggestDrop, lastY - y);
        lowest = std::min(lowest, y);
        lastY = y;
        return P::state == CharacterState::Run;
      },
      240));
  EXPECT_LE(biggestDrop, P::fallSpeed + 1e-9) << "no drop to the road in one frame";
  EXPECT_GE(lowest, 0) << "the fall's last frame stays on the road";
  EXPECT_EQ(P::lane, Lane::Center);
  EXPECT_EQ(P::playerX, P::laneCenterX);
  EXPECT_EQ(pc().player->current() == "roll" || P::state == CharacterState::Run, true);

  // The next lane change is one lane's width, at the usual pace.
  press("Right");
  // A change that never began would also end this wait at once; the x check after it tells the two
  // apart.
  ASSERT_TRUE(stepUntil([] { return !P::changingLane; }, 30));
  EXPECT_EQ(P::playerX, P::laneRightX);
}

TEST_F(RunFaultsTest, ALaneChangeUnderWayWhenTheGliderEndsStopsAndTheCharacterLandsInTheCentre) {
  boot();
  startRun();
  P::glider = true;
  ASSERT_TRUE(stepUntil([] { return P::state == CharacterState::Glider; }, 5));
  step(30);
  press("Right");
  ASSERT_TRUE(P::changingLane);
  // The glider runs out one frame after the press, while the change to the right is still in
  // progress.
  P::positionWhenGliderActivated = P::playerZ - P::gliderDistance - 1;
  step();
  ASSERT_EQ(P::state, CharacterState::Fall);
  EXPECT_FALSE(P::changingLane);
  ASSERT_TRUE(stepUntil([] { return P::state == CharacterState::Run; }, 240));
  EXPECT_EQ(P::lane, Lane::Center);
  EXPECT_EQ(P::playerX, P::laneCenterX);

  press("Left");
  const double x0 = body().position().x;
  ASSERT_TRUE(stepUntil([] { return !P::changingLane; }, 30));
  EXPECT_EQ(P::playerX, P::laneLeftX);
  // The press has already run one frame, so x0 holds the first step. At a speed of 3 that is -3
  // from the centre; a start away from the centre would give another figure.
  EXPECT_EQ(x0 - P::laneCenterX, -P::laneChangingSpeed) << "one lane's step a frame";
}

// ---- the chase timeout's look back -----------------------------------------------------------

TEST_F(RunFaultsTest, TheChaseTimeoutLooksBackOnlyFromRunningNotOutOfARollOrAPunch) {
  struct Case {
    const char* name;
    void (P::*enter)();
    const char* clip;
    CharacterState state;
  };
  const Case cases[] = {
      {"roll", &P::PlayerRoll, "roll", CharacterState::Roll},
      {"punch", &P::PlayerPunch, "punch", CharacterState::Punch},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    boot();
    // Stops short of startRun because the chaser must still be in its Appear state when the
    // timeout strikes.
    startRunning();
    P::reviving = true;
    ASSERT_EQ(velmora::ChasingEnemyAI::state, velmora::ChasingEnemyAI::ChasingEnemyState::Appear);
    (pc().*c.enter)();
    step(2);
    // The two steps just taken belong to the move, so its start is dated back by two frames.
    const double started = engine::Time::time() - 2.0 / 60;
    // Setting the stumble exactly one chase length ago makes the timeout due in the next frame. At
    // time 20 with a chase of 5, the stumble is put at 15.
    P::timeSinceStumble = engine::Time::time() - P::enemyChasingTime;  // the chase times out now
    int frames = 0;
    while (P::state == c.state && frames < 120) {
      // Its own clip to the end (the last frame of the state finds it just stopped).
      EXPECT_TRUE(clip() == c.clip || clip().empty()) << clip() << " at frame " << frames;
      step();
      ++frames;
    }
    const double lasted = engine::Time::time() - started;
    // The roll plays at one and a half times normal speed, so a clip of 0.9 seconds should last
    // 0.6; the punch plays at its own length.
    const double want = pc().player->length(c.clip) / (c.state == CharacterState::Roll ? 1.5 : 1.0);
    EXPECT_NEAR(lasted, want, 2.0 / 60) << "the move ran its whole clip";
    // The timeout did take effect on the chaser, so the uninterrupted clip is not merely the
    // result of a timeout that never came.
    EXPECT_EQ(velmora::ChasingEnemyAI::state, velmora::ChasingEnemyAI::ChasingEnemyState::Disappear);
    TearDown();
  }
}

// ---- nothing moves while paused -----------------------------------------------------------------

TEST_F(RunFaultsTest, WhilePausedNeitherALaneChangeNorTheGlidersFallMoves) {
  boot();
  startRun();
  press("Right");
  ASSERT_TRUE(P::changingLane);
  ASSERT_TRUE(click("PauseButton"));
  // One frame lets the pause take hold before the position is recorded.
  step();
  const Vec3 atPause = body().position();
  // Twenty frames are far more than the five a lane change needs at level 0, so any movement would
  // show.
  step(20);
  EXPECT_EQ(body().position(), atPause);
  EXPECT_TRUE(P::changingLane);

  TearDown();
  boot();
  startRun();
  glideAndEnd();
  step(2);
  ASSERT_TRUE(click("PauseButton"));
  step();
  const Vec3 inFall = body().position();
  // There must be height left to lose, or an unchanged position would prove nothing.
  ASSERT_GT(inFall.y, 10);
  step(20);
  EXPECT_EQ(body().position(), inFall);
  EXPECT_EQ(P::state, CharacterState::Fall);
}

// ---- the speed after a revive ---------------------------------------------------------------------

TEST_F(RunFaultsTest, ARevivalKeepsTheSpeedFactorWhileTheLevelClimbsBack) {
  boot();
  startRun();
  // Five minutes into the run proper: the top level.
  GameScript::startTime = engine::Time::time() - 301;
  ASSERT_TRUE(stepUntil([] { return GameScript::currentLevel == 4 && GameScript::speedFactor == 2.0f; }, 60));
  P::reviving = false;
  knock(P::vehicleHit);
  ASSERT_TRUE(stepUntil([] { return UIManagerScript::currentPage == UIManagerScript::PAGE_SAVE_ME; }, 600));
  const float before = GameScript::speedFactor;
  P::revive = true;
  step();
  EXPECT_EQ(GameScript::currentLevel, 0) << "the level is back at 0 for a few frames";
  // A factor that followed the level down would drop towards the 1.5 of level 0, so every frame of
  // the climb is compared, not just the last.
  for (int i = 0; i < 12; ++i) {
    EXPECT_EQ(GameScript::speedFactor, before) << "frame " << i << ", level " << GameScript::currentLevel;
    step();
  }
  EXPECT_EQ(GameScript::currentLevel, 4);
}

// ---- the power buttons under the mask --------------------------------------------------------------

TEST_F(RunFaultsTest, ThePowerButtonsStayOffWhileTheMaskLastsAlsoWhenTheSkatesEnd) {
  boot();
  // With bikes in stock, an unchanged count shows that the button refused, not that there was
  // nothing to spend.
  profile.setInt("SuperBikeCnt", 3);
  startRun();
  P::boost = true;
  step();
  ASSERT_TRUE(P::boostActivated);
  P::skates = true;
  step();
  ASSERT_TRUE(P::skatesActivated);
  // Ends the skates by distance while the mask runs on, so their clean-up happens under an active
  // mask.
  P::positionWhenSkatesActivated = P::playerZ - P::skatesDistance - 1;
  step();
  ASSERT_FALSE(P::skatesActivated);
  EXPECT_TRUE(P::hidePowerButtons);
  GuiButtonManager::guiButtonManager->guiButtonByke();
  EXPECT_FALSE(P::bike) << "the bike button is dead under the mask";
  EXPECT_EQ(profile.getInt("SuperBikeCnt"), 3);

  P::positionWhenBoostActivated = P::playerZ - P::boostDistance - 1;
  step();
  ASSERT_FALSE(P::boostActivated);
  EXPECT_FALSE(P::hidePowerButtons);
}

// ---- the pack-4 clock ---------------------------------------------------------------------------

TEST_F(RunFaultsTest, TwentySecondsOnTheMenuDoNotCountAsTwentySecondsWithoutALaneChange) {
  boot();
  // Four flags make a pack, so twelve ones complete the first three and leave pack 4 current. The
  // level has already booted, hence the explicit reload below.
  profile.setString("Missions", "1|1|1|1|1|1|1|1|1|1|1|1|0|0|0|0|0|0|0|0");
  MissionsPack::MP->populateMissionsArray();
  ASSERT_EQ(MissionsPack::currMission, 4);
  step(21 * 60);  // on the main menu
  startRun();
  // One second into the run, a clock that had counted the 21 seconds on the menu would already
  // have set the flag.
  step(60);
  EXPECT_FALSE(MissionsPack::mission4_NoLaneChange);
  ASSERT_TRUE(stepUntil([] { return MissionsPack::mission4_NoLaneChange; }, 20 * 60));
}

// ---- the magnet and the coins behind -----------------------------------------------------------------

TEST_F(RunFaultsTest, CoinsTheMagnetPullsFromBehindAreCollectedNotClumpedBehindTheCharacter) {
  boot();
  startRun();
  using Kind = velmora::CollectiblesScript::Collectibles;
  // Run on until a few track coins lie passed (in the other lanes) close behind the character.
  std::vector<velmora::CollectiblesScript*> passed;
  // Rebuilt from scratch each frame as the wait condition, so the list holds the coins that
  // qualify in the frame where the wait ends. An enabled renderer marks a coin not yet collected.
  auto findPassed = [&] {
    passed.clear();
    for (auto* c : eng->scene().findAll<velmora::CollectiblesScript>()) {
      const engine::GameObject& o = c->gameObject();
      const double d = o.position().z - P::playerZ;
      if (c->collectibleType == Kind::Coin && o.renderer().enabled && d < -5 && d > -60) passed.push_back(c);
    }
    return passed.size() >= 2;
  };
  ASSERT_TRUE(stepUntil(findPassed, 3000));

  P::magnetActivated = true;
  // Starting the magnet's distance here leaves its full length ahead, so it does not run out
  // during the 40 frames.
  P::positionWhenMagnetActivated = P::playerZ;
  const int coinsBefore = GameScript::currentCoinsCollected;
  step(40);
  for (auto* c : passed) {
    const engine::GameObject& o = c->gameObject();
    EXPECT_FALSE(o.renderer().enabled) << "coin " << o.id() << " trails " << P::playerZ - o.position().z
                                       << " behind the character, visible";
  }
  // At least, not exactly: the magnet may also bring in coins from ahead during the same frames.
  EXPECT_GE(GameScript::currentCoinsCollected - coinsBefore, static_cast<int>(passed.size()));
}

// ---- the urn on the save-me page ---------------------------------------------------------------------

TEST_F(RunFaultsTest, TheUrnIsNotSpentOnARevivalThatCannotHappen) {
  boot();
  // Urns are in stock, so the refusal below cannot come from an empty count.
  profile.setInt("UrnCnt", 2);
  startRun();
  P::reviving = false;
  knock(P::vehicleHit);
  ASSERT_TRUE(stepUntil([] { return UIManagerScript::currentPage == UIManagerScript::PAGE_SAVE_ME; }, 600));
  velmora::SaveMeScreenManager* saveMe = velmora::SaveMeScreenManager::saveMeScreenManager;
  ASSERT_NE(saveMe, nullptr);
  // The window runs out: the results page takes over, and a late press is refused.
  saveMe->triggerFunction();
  ASSERT_NE(UIManagerScript::currentPage, UIManagerScript::PAGE_SAVE_ME);
  // Remembers how many plugin calls came before the press, so that the loop below looks at the
  // later ones alone.
  const size_t events = plugins.calls.size();
  saveMe->saveMeButtonClicked();
  EXPECT_EQ(profile.getInt("UrnCnt"), 2);
  EXPECT_FALSE(P::revive);
  for (size_t i = events; i < plugins.calls.size(); ++i)
    EXPECT_EQ(plugins.calls[i].find("URN_USE"), std::string::npos) << plugins.calls[i];
}

// ---- the shadow after a cut jump -----------------------------------------------------------------------

TEST_F(RunFaultsTest, TheShadowGrowsBackWhenARollCutsAJumpShort) {
  boot();
  startRun();
  press("Jump");
  step(12);
  // Makes sure the jump has really shrunk the shadow; otherwise the full size at the end would say
  // nothing.
  ASSERT_LT(pc().shadow->localScale().x, pc().shadowScaleMax.x);
  press("Down");
  ASSERT_EQ(P::state, CharacterState::Roll);
  step(20);
  // Exact equality also demands that the growth stops at the maximum and does not overshoot it.
  EXPECT_EQ(pc().shadow->localScale(), pc().shadowScaleMax);
}

}  // namespace
