// The player character on the real game level: start screen, opening, jumps, lanes, the
// chase timeout, restart, pausing, distance and score, and the first-run profile.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Animation.h"
#include "engine/GameObject.h"
#include "engine/Time.h"
#include "objects/ChasingEnemyAI.h"
#include "presentation/CameraScript.h"
#include "runner/PlayerController.h"
#include "screens/GuiButtonManager.h"
#include "support/PlayerFixture.h"
#include "track/GameScript.h"

using velmora::CharacterState;
using velmora::GameScript;
using velmora::Lane;
using P = velmora::PlayerController;
using Chaser = velmora::ChasingEnemyAI;

namespace {

// Drives the player character by writing the static flags of the controller, the chaser and the
// game script, stepping whole frames, then reading state, clip and position back. Those statics
// outlive a single call, so each test boots the level first, and most go on through startRunning()
// before they touch anything. Requests such as startGame or callResetGameVariables are served by a
// later step(), not at the moment they are set. The helper below picks the jump from
// playerJumpFlag, so a test that uses it sees the same alternation as the input step.
class PlayerControllerTest : public testing_support::PlayerFixture {
 protected:
  // The input step's choice of jump.
  void jump() { pc().playerJumpFlag ? pc().PlayerJump() : pc().PlayerJumpRotate(); }
};

TEST_F(PlayerControllerTest, StartsOnTheStartScreenAtTheOrigin) {
  boot();
  ASSERT_NE(P::playerController, nullptr);
  step();
  EXPECT_EQ(P::state, CharacterState::StartCutscene);
  EXPECT_EQ(clip(), "alert_startscreen");
  EXPECT_FALSE(P::playerRun);
  EXPECT_TRUE(P::enemyChasing);
  // Thirty more idle frames must leave the position exactly at the origin; the comparison has no
  // tolerance, so even a tiny drift on the start screen fails.
  step(30);
  EXPECT_EQ(body().position(), engine::Vec3(0, 0, 0));
}

TEST_F(PlayerControllerTest, IdleRepeatsPlayTheVariationsAtFiveTenAndFifteen) {
  boot();
  std::vector<std::string> played;  // clip started at each counted repeat, from the 1st
  // A repeat is counted whenever AnimationPlayCount changes, whatever its new value. The counter
  // itself is no total: after fifteen counted changes it is expected to stand at 5.
  int last = 0, repeats = 0;
  while (repeats < 15) {
    step();
    if (P::AnimationPlayCount != last) {
      last = P::AnimationPlayCount;
      ++repeats;
      played.push_back(clip());
    }
    // The loop ends only when fifteen repeats have been seen, so this limit of 60 s on the game
    // clock stops it if the counter never moves.
    ASSERT_LT(engine::Time::time(), 60.0) << "idle clips are not repeating";
  }
  // Repeats are numbered from 1 and the vector from 0, so repeat 10 is played[9] and must be the
  // second variation, while 5 and 15 share the first.
  for (int i = 1; i <= 15; ++i) {
    const char* want = i == 5 || i == 15 ? "alert_startscreen_idle_op_1"
                       : i == 10         ? "alert_startscreen_idle_op_2"
                                         : "alert_startscreen";
    EXPECT_EQ(played[i - 1], want) << "repeat " << i;
  }
  EXPECT_EQ(P::AnimationPlayCount, 5);
}

TEST_F(PlayerControllerTest, RunLeftOverOnTheStartScreenGivesWayToTheIdleClip) {
  boot();
  step();
  // The mask effect and the run clip are put on by hand after the first frame, as if left over
  // from a run. A single step has to clear both without leaving the start screen.
  pc().maskEffect->setRendererEnabled(true);
  pc().player->play("run");
  step();
  EXPECT_EQ(clip(), "alert_startscreen");
  EXPECT_FALSE(pc().maskEffect->renderer().enabled);
  EXPECT_EQ(P::state, CharacterState::StartCutscene);
}

TEST_F(PlayerControllerTest, OpeningWaitsForTheLookBackThenRuns) {
  boot();
  GameScript::isTutorialOn = false;
  P::startGame = true;
  step();
  // The request is used up by the frame that serves it; left standing, it would start the opening
  // again on the next frame.
  EXPECT_FALSE(P::startGame);
  EXPECT_EQ(Chaser::state, Chaser::ChasingEnemyState::Appear);
  // Until the chaser signals, the character stays on the start screen.
  for (int i = 0; i < 20 && !P::playerLookBack; ++i) {
    EXPECT_EQ(P::state, CharacterState::StartCutscene);
    EXPECT_FALSE(P::playerRun);
    step();
  }
  // The chaser may or may not have signalled within the 20 frames above. Setting the flag here
  // makes both cases go on alike, and the extra step is taken only if the character has not yet
  // reacted.
  P::playerLookBack = true;
  if (P::state == CharacterState::StartCutscene) step();
  EXPECT_EQ(P::state, CharacterState::StartLookBack);
  EXPECT_EQ(clip(), "alert_startscreen_to_run");
  ASSERT_TRUE(stepUntil([] { return P::playerRun; }, 120));
  EXPECT_EQ(clip(), "run");
  // Despite its name this holds a point in time, not a duration: the clock reading of the frame in
  // which the run began. The chase timeout is measured from it.
  EXPECT_DOUBLE_EQ(P::timeSinceStumble, engine::Time::time());
  double z = P::playerZ;
  step();
  EXPECT_GT(P::playerZ, z);
}

TEST_F(PlayerControllerTest, JumpsAlternateStartingWithTheTurningJump) {
  boot();
  startRunning();
  // The list starts with the turning jump because playerJumpFlag is false on a fresh run. Each
  // jump has to flip the flag for the next name to match.
  for (const char* want : {"jump_rotate", "jump", "jump_rotate"}) {
    jump();
    EXPECT_EQ(clip(), want);
    // Both extremes start at the resting values, height 0 and shadow scale 1, and are updated
    // inside the predicate below, which stepUntil evaluates as it steps. The predicate therefore
    // samples the jump as well as detecting its end.
    double peak = 0, minShadow = 1;
    ASSERT_TRUE(stepUntil(
        [&] {
          peak = std::max(peak, body().position().y);
          minShadow = std::min(minShadow, pc().shadow->localScale().x);
          return P::state == CharacterState::Run;
        },
        120));
    EXPECT_GT(peak, 10) << want;
    EXPECT_LE(peak, P::GliderHeight) << want;
    // The shadow shrinks as the character rises and grows back on landing. The 0.051 lets it stop
    // just short of either limit, since its scale moves in steps from frame to frame.
    EXPECT_NEAR(minShadow, pc().shadowScaleMin.x, 0.051) << want;
    EXPECT_GE(pc().shadow->localScale().x, pc().shadowScaleMax.x - 0.051) << want;
    EXPECT_TRUE(velmora::CameraScript::resetCameraY) << "asked to settle once the clip is past 0.6 s";
    // The exact ground height is checked one frame after the state returns to Run, not in the
    // landing frame itself.
    step();
    EXPECT_EQ(body().position().y, 0.0) << "on the ground when running";
  }
}

struct LaneCase {
  Lane from;
  bool right;
  Lane to;
  // Frames the change is expected to take: 5 for a real lane change, which at 15 units makes 3
  // units a frame, and 1 for a move off the outer edge, which snaps back to the centre.
  int frames;
  double x;
};

TEST_F(PlayerControllerTest, LaneChangesTakeFiveFramesAtLevelZeroOrSnapBackToTheCentre) {
  const LaneCase cases[] = {
      {Lane::Center, true, Lane::Right, 5, 15},  {Lane::Center, false, Lane::Left, 5, -15},
      {Lane::Right, false, Lane::Center, 5, 0},  {Lane::Right, true, Lane::Center, 1, 0},
      {Lane::Left, false, Lane::Center, 1, 0},
  };
  boot();
  startRunning();
  for (const LaneCase& c : cases) {
    // The trace number carries the starting lane in its tens and the direction in its units, 1 for
    // right and 0 for left, so a failure names its case.
    SCOPED_TRACE(static_cast<int>(c.from) * 10 + c.right);
    GameScript::speedFactor = 1.5f;
    P::lane = c.from;
    engine::Vec3 p = body().position();
    double fromX = c.from == Lane::Right ? 15 : c.from == Lane::Left ? -15 : 0;
    // The case before ended in another lane, so both the lane and the x position are set afresh.
    // The second case, for example, starts at 0 although the first one ended at 15.
    body().setPosition(engine::Vec3(fromX, p.y, p.z));
    c.right ? pc().MoveRight() : pc().MoveLeft();
    EXPECT_EQ(P::lane, c.to);
    EXPECT_EQ(clip(), c.right ? "run_right" : "run_left");
    int frames = 0;
    while (P::changingLane && frames < 20) {
      // The speed factor is pinned again before every frame, so that nothing a step does to it can
      // alter the sideways speed and with it the frame count.
      GameScript::speedFactor = 1.5f;
      step();
      ++frames;
    }
    EXPECT_EQ(frames, c.frames);
    EXPECT_EQ(body().position().x, c.x);
    EXPECT_FALSE(P::changeLaneToLeft || P::changeLaneToRight);
  }
}

TEST_F(PlayerControllerTest, ChaseTimeoutSendsTheChaserAwayAndLooksBackUnlessJumping) {
  struct Case {
    bool jumping;
    const char* clip;
  } const cases[] = {{false, "run_lookingback"}, {true, "jump_rotate"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.jumping);
    // Each case gets a level of its own, booted here and torn down at the end of the loop body.
    // GoogleTest calls TearDown once more after the test, so the fixture has to bear a second
    // call.
    boot();
    startRunning();
    if (c.jumping) pc().PlayerJumpRotate();
    step(2);
    Chaser::state = Chaser::ChasingEnemyState::Follow;
    // Moves the last stumble back to 0.1 s beyond the timeout, so the very next step finds the
    // chase over without the test waiting for it. The jump case must keep its jump clip, as
    // looking back would cut the jump short.
    P::timeSinceStumble = engine::Time::time() - P::enemyChasingTime - 0.1;
    step();
    EXPECT_EQ(Chaser::state, Chaser::ChasingEnemyState::Disappear);
    EXPECT_EQ(clip(), c.clip);
    TearDown();
  }
}

TEST_F(PlayerControllerTest, RestartedRunGoesStraightIntoTheOpening) {
  boot();
  startRunning();
  step(10);
  // Follow is set so that finding Appear afterwards proves that the restart moved the chaser on,
  // rather than that it was there already.
  Chaser::state = Chaser::ChasingEnemyState::Follow;
  P::wasRestarted = true;
  P::callResetGameVariables = true;
  // One frame does the whole chain: the reset runs, it raises startGame, and the opening takes
  // that request up. This fixes the order inside the frame, since a start check placed before the
  // reset would leave startGame raised.
  step();
  EXPECT_FALSE(P::callResetGameVariables);
  EXPECT_FALSE(P::startGame) << "raised by the reset and served in the same frame";
  EXPECT_EQ(Chaser::state, Chaser::ChasingEnemyState::Appear);
  EXPECT_EQ(P::state, CharacterState::StartCutscene);
  EXPECT_FALSE(P::playerRun);
  EXPECT_EQ(body().position(), engine::Vec3(0, 0, 0));
}

TEST_F(PlayerControllerTest, PauseHoldsTheCharacterAndAStoppedRunStaysStopped) {
  boot();
  startRunning();
  velmora::GuiButtonManager::pauseEnabled = true;
  step();
  double z = P::playerZ;
  step(10);
  EXPECT_EQ(GameScript::gameSpeed, 0.0f);
  EXPECT_EQ(P::playerZ, z);
  velmora::GuiButtonManager::pauseEnabled = false;
  step(5);
  EXPECT_EQ(P::playerZ, z) << "a 0 is not scaled back up";
  // Any non-zero value would do. The next step replaces it with 3 times the speed factor, so the 1
  // only tells the controller that the run is on again, while a 0 would stay 0.
  GameScript::gameSpeed = 1;  // whoever resumes gives a non-zero speed
  step();
  EXPECT_FLOAT_EQ(GameScript::gameSpeed, 3 * GameScript::speedFactor);
  EXPECT_GT(P::playerZ, z);
}

TEST_F(PlayerControllerTest, EachDistanceUnitScoresByThePowerUpOn) {
  struct Case {
    bool skates, bike;
    // With both power-ups on the score is 20, not 30 or 50: the skates take precedence over the
    // bike and the two do not add up.
    int score;
  } const cases[] = {{false, false, 10}, {true, false, 20}, {false, true, 30}, {true, true, 20}};
  boot();
  startRunning();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.score);
    P::skatesActivated = c.skates;
    P::bikeActivated = c.bike;
    // A distance unit is 10, so 9.9 makes the next frame complete exactly one. At a speed of 4.5,
    // for example, 9.9 becomes 14.4, one unit is counted and 4.4 is carried over.
    pc().distanceStep = 9.9f;
    int dist = GameScript::currentDistanceTravelled, score = GameScript::currentRunningScore;
    step();
    EXPECT_EQ(GameScript::currentDistanceTravelled, dist + 1);
    EXPECT_EQ(GameScript::currentRunningScore, score + c.score);
    EXPECT_NEAR(pc().distanceStep, 9.9f + GameScript::gameSpeed - 10, 1e-4);
  }
}

TEST_F(PlayerControllerTest, FastMovementIsCountedOffOneUnitAFrame) {
  boot();
  startRunning();
  // Three frames take off 30 and leave 5, plus what the character moved meanwhile. At a speed of
  // 4.5 that is 18.5, still more than one unit, so the backlog is worked off gradually and not
  // lost.
  pc().distanceStep = 35;
  int dist = GameScript::currentDistanceTravelled;
  step(3);
  EXPECT_EQ(GameScript::currentDistanceTravelled, dist + 3);
  EXPECT_GT(pc().distanceStep, 10) << "the rest is still to be counted";
}

TEST_F(PlayerControllerTest, FirstStartWritesTheFirstRunProfileAndLaterStartsKeepIt) {
  boot();
  const std::pair<const char*, int> ints[] = {
      {"SetPlayerProfile", 1}, {"Coins", 0},           {"HighScore", 0},     {"SoundState", 1},
      {"Me", 0},               {"GliderLevel", 0},     {"PowerMaskLevel", 0}, {"RollerSkatesLevel", 0},
      {"MagnetLevel", 0},      {"SuperBikeLevel", 0},  {"PowerMaskCnt", 0},  {"SuperBikeCnt", 0},
      {"UrnCnt", 0},           {"Tutorial", 1},        {"LiselUnlocked", 1}};
  for (const auto& [key, value] : ints) {
    // The key is checked as well as the value, because many of the expected values are 0 and a 0
    // alone might not show that anything was written.
    EXPECT_TRUE(profile.hasKey(key)) << key;
    EXPECT_EQ(profile.getInt(key), value) << key;
  }
  EXPECT_EQ(profile.getString("Email"), "You can type here");
  EXPECT_EQ(GameScript::emailString, "You can type here");
  TearDown();

  // The profile object outlives TearDown, so the second boot is a later start on the same data.
  // LiselUnlocked is the exception to keeping stored values: a 0 is turned back into 1, while
  // coins and high score must come through untouched.
  profile.setInt("LiselUnlocked", 0);
  profile.setInt("Coins", 750);
  profile.setInt("HighScore", 12345);
  boot();
  EXPECT_EQ(profile.getInt("LiselUnlocked"), 1);
  EXPECT_EQ(profile.getInt("Coins"), 750);
  EXPECT_EQ(GameScript::totalCoins, 750);
  EXPECT_EQ(GameScript::highestRunningScore, 12345);
}

}  // namespace
