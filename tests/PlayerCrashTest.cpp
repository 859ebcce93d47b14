// Crashes on the real game level: each kind's state, clip and what follows it, stumbles and
// the fatal second knock, and revival.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/Animation.h"
#include "engine/GameObject.h"
#include "engine/Time.h"
#include "objects/ChasingEnemyAI.h"
#include "runner/PlayerController.h"
#include "support/PlayerFixture.h"
#include "track/GameScript.h"
#include "track/PathObject.h"

using velmora::CharacterState;
using velmora::GameScript;
using velmora::Lane;
using P = velmora::PlayerController;
using Chaser = velmora::ChasingEnemyAI;

namespace {

// Plays crashes through the controller's static request flags: a test raises one, the next step()
// turns it into a state and a clip, and the test then measures on the game clock how long it takes
// to reach the cutscene or the save-me page. The reviving flag marks that page, and setting revive
// there resumes the run. Timings are compared with clip lengths to within two frames, because a
// change can only be noticed at a frame boundary.
class PlayerCrashTest : public testing_support::PlayerFixture {
 protected:
  // Length at normal speed. A clip that is played faster has to be scaled by the caller, as the
  // fatal stumble does by halving it.
  float length(const char* c) { return pc().player->length(c); }

  // As the collision reactions do: stop the run and raise the request.
  void knock(bool& request) {
    // The request comes in by reference, so the controller's own flag is raised and the test can
    // later see it cleared. With the speed at 0 the character does not run on past the crash
    // point.
    GameScript::gameSpeed = 0;
    request = true;
  }
  // Seconds of game clock until cond() holds, or -1.
  template <class F>
  double secondsUntil(F cond, int maxFrames) {
    const double t0 = engine::Time::time();
    // The -1 cannot pass for a measured time: clip lengths are positive, so a condition that never
    // came true fails the comparison with the expected length.
    return stepUntil(cond, maxFrames) ? engine::Time::time() - t0 : -1;
  }
};

struct CrashCase {
  const char* name;
  // Address of the controller's static flag. It serves to raise the request and also to tell the
  // cases apart, as in the comparison with fallInPit.
  bool* request;
  CharacterState state;
  const char* clip;
  bool cutscene;  // the capture cutscene comes before the save-me page
  double stepBack;  // how far the character is set back along its own backward axis
};

TEST_F(PlayerCrashTest, EachCrashPlaysItsClipAndLeadsToTheCutsceneOrTheSaveMePage) {
  const CrashCase cases[] = {
      {"fallInPit", &P::fallInPit, CharacterState::FallInPit, "fall_pit", false, 0},
      {"vehicleHit", &P::vehicleHit, CharacterState::VehicleHit, "vehicle_hit", false, 0},
      {"enemyHit", &P::enemyHit, CharacterState::EnemyHit, "fall_static", false, 10},
      {"fallBack", &P::fallBack, CharacterState::FallBack, "fall_static", true, 10},
      {"fallFront", &P::fallFront, CharacterState::FallFront, "frontfall_wall", true, 0},
  };
  for (const CrashCase& c : cases) {
    SCOPED_TRACE(c.name);
    boot();
    startRunning();
    step(30);
    // The pit case needs a pit to fall into, so its position is given 5 units ahead in the
    // character's own lane. For the same reason this case is left out of the check on the z
    // position below.
    if (c.request == &P::fallInPit) P::pitPosition = engine::Vec3(P::playerX, 0, P::playerZ + 5);
    const double z = P::playerZ;
    knock(*c.request);
    step();
    EXPECT_EQ(P::state, c.state);
    EXPECT_EQ(clip(), c.clip);
    EXPECT_FALSE(*c.request);
    EXPECT_TRUE(P::playerDied);
    EXPECT_FALSE(P::playerRun);
    EXPECT_TRUE(P::hidePowerButtons);
    EXPECT_FALSE(pc().shadow->renderer().enabled);
    // The revive position is the z before the character is set back. After a static fall at z =
    // 300, for example, the body stands at 290 but the revive position stays at 300.
    EXPECT_DOUBLE_EQ(pc().revivePosition.z, z);
    if (c.request != &P::fallInPit) {
      EXPECT_NEAR(body().position().z, z - c.stepBack, 1e-9);
    }

    if (c.cutscene) {
      const double toCutscene = secondsUntil([] { return P::state == CharacterState::EndCutscene; }, 600);
      EXPECT_NEAR(toCutscene, length(c.clip), 2.0 / 60);
      EXPECT_TRUE(P::endCutscene);
      EXPECT_EQ(clip(), "cut_scene_random");
      EXPECT_EQ(body().position(), engine::Vec3(0, 1, -70));
      EXPECT_FALSE(P::reviving);
      const float cut = length("cut_scene_random");
      const double toSaveMe = secondsUntil([] { return P::reviving; }, 1200);
      // The save-me page waits for the longer of the clip and 9 s less the clip. A clip of 3 s
      // gives 6 s, one of 5 s gives 5 s; the two meet at 4.5 s.
      EXPECT_NEAR(toSaveMe, std::max<double>(cut, 9 - cut), 2.0 / 60);
      EXPECT_EQ(P::state, CharacterState::EndCutscene);
    } else {
      // Without a cutscene the wait depends on the crash: the vehicle hit lasts as long as its
      // clip but at most 1.8 s, the enemy hit adds 2 s to its clip, and the pit takes just the
      // clip. A vehicle clip of 2.5 s would give 1.8, one of 1.2 s would give 1.2.
      const double want = c.state == CharacterState::VehicleHit ? std::min(1.8f, length(c.clip))
                          : c.state == CharacterState::EnemyHit ? length(c.clip) + 2.0
                                                                : length(c.clip);
      const double took = secondsUntil([] { return P::reviving; }, 600);
      EXPECT_NEAR(took, want, 2.0 / 60);
      // 1.8 s into the clip at the latest, not a frame later.
      if (c.state == CharacterState::VehicleHit) {
        // The comparison above would let the page come up to two frames late, so the upper limit
        // is checked again with room for rounding only.
        EXPECT_LE(took, 1.8 + 1e-6);
      }
      EXPECT_EQ(P::state, c.state);
    }
    TearDown();
  }
}

TEST_F(PlayerCrashTest, AStumbleSummonsTheChaserAndASecondKnockIsAFatalFall) {
  boot();
  startRunning();
  step(20);
  // With the chase off, seeing enemyChasing true afterwards shows that the stumble started it
  // again.
  P::enemyChasing = false;  // the opening's chaser has dropped back
  pc().MoveLeft();          // pushed back into the lane it came from
  // Unlike a crash, a stumble does not go through knock(): the speed is kept and the character
  // must still be in the Run state after the frame that serves it.
  P::stumble = true;
  const double z = body().position().z;
  step();
  EXPECT_FALSE(P::stumble);
  EXPECT_EQ(P::state, CharacterState::Run);
  EXPECT_EQ(clip(), "stumble_left");
  EXPECT_FALSE(P::playerDied);
  EXPECT_EQ(audio.count("punch"), 1);
  EXPECT_TRUE(P::enemyChasing);
  EXPECT_DOUBLE_EQ(P::timeSinceStumble, engine::Time::time());
  ASSERT_NE(Chaser::chasingEnemyAI, nullptr);
  const engine::Vec3 chaser = Chaser::chasingEnemyAI->gameObject().position();
  // The chaser is brought to the centre of the lane, about 30 units behind the character. The 10
  // units of tolerance on z cover its own movement within the same frame.
  EXPECT_EQ(chaser.x, P::laneCenterX);
  EXPECT_NEAR(chaser.z, z - 30, 10);  // the chaser may already have moved up this frame

  // The first push has to be finished before the second begins, otherwise the lane change awaited
  // below could not be told from this one.
  ASSERT_TRUE(stepUntil([] { return !P::changingLane; }, 30));
  step(10);
  pc().MoveRight();
  knock(P::fallStumble);
  step();
  // The fatal fall is held back while the character is still being pushed between lanes, so after
  // one frame either the push is still running or the fall has already begun.
  EXPECT_TRUE(P::changingLane || P::state == CharacterState::FallStumble);
  ASSERT_TRUE(stepUntil([] { return P::state == CharacterState::FallStumble; }, 30));
  EXPECT_FALSE(P::changingLane) << "the push back ends before the fall";
  EXPECT_EQ(clip(), "stumble_fall");
  EXPECT_TRUE(P::playerDied);
  const double toCutscene = secondsUntil([] { return P::state == CharacterState::EndCutscene; }, 600);
  EXPECT_NEAR(toCutscene, length("stumble_fall") / 2, 2.0 / 60);  // played at double speed
}

TEST_F(PlayerCrashTest, AStumbleInTheAirWaitsForTheRun) {
  boot();
  startRunning();
  P::enemyChasing = false;
  pc().PlayerJumpRotate();
  P::stumble = true;
  // The request has to survive these five frames in the air. It is served only when the state is
  // back to Run, and the single punch sound at the end shows that waiting did not replay it.
  step(5);
  EXPECT_TRUE(P::stumble);
  EXPECT_EQ(P::state, CharacterState::JumpRotate);
  ASSERT_TRUE(stepUntil([] { return !P::stumble; }, 120));
  EXPECT_EQ(P::state, CharacterState::Run);
  EXPECT_FALSE(P::playerDied);
  EXPECT_EQ(audio.count("punch"), 1);
}

TEST_F(PlayerCrashTest, RevivalRunsOnFromTheCrashInTheCentreLaneOnABlankPiece) {
  boot();
  startRunning();
  step(20);
  // The crash happens in the right lane on purpose, so that the return to the centre lane and to x
  // = 0 after the revival can be seen.
  pc().MoveRight();
  ASSERT_TRUE(stepUntil([] { return !P::changingLane; }, 30));
  // All six power-ups are switched on, and the crash ends only three of them: magnet, diamond and
  // skates. Glider, boost and bike must still be on after the revival.
  P::magnetActivated = P::diamondActivated = P::skatesActivated = true;
  P::gliderActivated = P::boostActivated = P::bikeActivated = true;
  knock(P::fallBack);
  step();
  ASSERT_EQ(P::state, CharacterState::FallBack);
  EXPECT_FALSE(P::magnetActivated);
  EXPECT_FALSE(P::diamondActivated);
  EXPECT_FALSE(P::skatesActivated);
  ASSERT_TRUE(stepUntil([] { return P::reviving; }, 1200));
  // Taken from the revive position because by now the cutscene has moved the body elsewhere, and
  // its own z no longer says where the crash was.
  const double crashZ = pc().revivePosition.z;

  P::revive = true;
  step();
  EXPECT_FALSE(P::revive);
  EXPECT_EQ(P::state, CharacterState::Run);
  EXPECT_EQ(P::lane, Lane::Center);
  EXPECT_TRUE(P::playerRun);
  EXPECT_FALSE(P::playerDied);
  EXPECT_FALSE(P::endCutscene);
  EXPECT_TRUE(P::hidePowerButtons) << "the glider, mask and bike outlast the crash and keep the power buttons off";
  EXPECT_EQ(body().position().x, 0);
  EXPECT_EQ(body().position().y, 0);
  // The revival frame may already move the character on, hence the 10 units of tolerance around
  // the crash point.
  EXPECT_NEAR(body().position().z, crashZ, 10);
  EXPECT_TRUE(pc().shadow->renderer().enabled);
  EXPECT_EQ(pc().shadow->localScale(), pc().shadowScaleMax);
  EXPECT_EQ(Chaser::chasingEnemyAI, nullptr);
  EXPECT_GT(GameScript::gameSpeed, 0);
  EXPECT_TRUE(P::gliderActivated);
  EXPECT_TRUE(P::boostActivated);
  EXPECT_TRUE(P::bikeActivated);
  EXPECT_FALSE(P::magnetActivated);
  EXPECT_FALSE(P::skatesActivated);

  // The road was rebuilt around the crash point: the piece under the character is blank.
  step(2);
  const velmora::PathObject* under = nullptr;
  for (velmora::PathObject* p : GameScript::pathObject) {
    const double start = p->gameObject().position().z;
    const double end = p->m_NextPoint ? p->m_NextPoint->position().z : start;
    // The start belongs to a piece and the end to the next one, so at a joint only one piece
    // matches. For pieces from 100 to 200 and from 200 to 300, a character at 200 is on the
    // second. A piece without a next point has equal ends and never matches.
    if (start <= P::playerZ && P::playerZ < end) under = p;
  }
  ASSERT_NE(under, nullptr);
  const auto& blanks = GameScript::gameScript->blankPaths;
  // Compares pointers, so the piece must be one of the game script's own blank pieces and not just
  // one that looks empty.
  EXPECT_NE(std::find(blanks.begin(), blanks.end(), under), blanks.end()) << under->gameObject().name();
}

}  // namespace
