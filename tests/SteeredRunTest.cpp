// One long run on the real game level by a player who steers for the pick-ups: the road must
// offer enough of each kind for the missions that count within a single run.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "engine/GameObject.h"
#include "engine/Input.h"
#include "missions/MissionsPack.h"
#include "objects/AttackingEnemyAI.h"
#include "objects/CollectiblesScript.h"
#include "presentation/CameraScript.h"
#include "runner/PlayerController.h"
#include "support/PlayerFixture.h"
#include "track/GameScript.h"

using velmora::AttackingEnemyAI;
using velmora::CollectiblesScript;
using velmora::GameScript;
using velmora::Lane;
using velmora::MissionsPack;
using P = velmora::PlayerController;

namespace {

Lane laneOfX(double x) { return x < P::laneCenterX - 5 ? Lane::Left : x > P::laneCenterX + 5 ? Lane::Right : Lane::Center; }

class SteeredRunTest : public testing_support::PlayerFixture {
 protected:
  // The lane of the nearest live pick-up ahead; the lane kept when none is in sight.
  static Lane laneOfNextPickUp() {
    const CollectiblesScript* next = nullptr;
    double nearest = 1e9;
    for (const CollectiblesScript* c : GameScript::gameScript->listOfAllPowers) {
      const engine::GameObject& o = c->gameObject();
      const double ahead = o.position().z - P::playerZ;
      if (!o.activeInHierarchy() || ahead < 0 || ahead > nearest) continue;
      nearest = ahead;
      next = c;
    }
    return next ? laneOfX(next->gameObject().position().x) : P::lane;
  }
  // One frame with the lane key towards `want` pressed, as the player would.
  void steerTowards(Lane want) {
    engine::Input::beginFrame();
    const int have = static_cast<int>(P::lane), goal = static_cast<int>(want);
    if (!P::changingLane && have != goal) engine::Input::pressButton(goal < have ? "Right" : "Left");
    eng->frame();
    clock.advance(1.0 / 60.0);
  }
};

TEST_F(SteeredRunTest, OneLongRunOffersWhatEachSingleRunMissionCounts) {
  constexpr int kMinutes = 8;
  boot(1, 2);
  MissionsPack::currMission = 5;  // its diamond counter has no cap
  MissionsPack::currMissionIndex = 4;
  startRunning();
  ASSERT_TRUE(stepUntil([] { return velmora::CameraScript::cameraSet; }, 900));

  int megaCoins = 0;
  std::set<const AttackingEnemyAI*> goonsAhead;  // within reach ahead, in any lane
  int goonsMet = 0;                               // goons the character ran up to: each could be punched
  for (int f = 0; f < kMinutes * 60 * 60; ++f) {
    P::reviving = true;  // collisions held off: what the road offers is measured, not survival
    const int coinsBefore = GameScript::currentCoinsCollected;
    steerTowards(laneOfNextPickUp());
    if (GameScript::currentCoinsCollected - coinsBefore >= 1000) ++megaCoins;
    std::set<const AttackingEnemyAI*> ahead;
    for (const AttackingEnemyAI* g : eng->scene().findAll<AttackingEnemyAI>()) {
      const engine::GameObject& o = g->gameObject();
      const double d = o.position().z - P::playerZ;
      if (o.activeInHierarchy() && d > 0 && d < 60) ahead.insert(g);
    }
    for (const AttackingEnemyAI* g : goonsAhead)
      if (!ahead.count(g)) ++goonsMet;
    goonsAhead = ahead;
  }
  const int diamonds = MissionsPack::mission5_Diamond;
  const long base = GameScript::currentRunningScore + 10L * GameScript::currentCoinsCollected +
                    10000L * GameScript::currentDiamondsCollected;
  RecordProperty("diamonds", diamonds);
  RecordProperty("megaCoins", megaCoins);
  RecordProperty("coins", GameScript::currentCoinsCollected);
  RecordProperty("goonsMet", goonsMet);

  EXPECT_GE(diamonds, 20) << "20 diamonds in one run";
  EXPECT_GE(megaCoins, 5) << "5 mega coins in one run";
  EXPECT_GE(GameScript::currentCoinsCollected, 10000) << "10000 coins in one run";
  EXPECT_GE(GameScript::currentCoinsCollected, 2000) << "2000 coins in one run";
  EXPECT_GE(goonsMet, 20) << "20 goons to knock down in one run";
  // The score missions judge the total, the pack's number times the base score.
  EXPECT_GE(3 * base, 400000) << "a total of 400000 with pack 3";
  EXPECT_GE(4 * base, 1000000) << "a total of 1000000 with pack 4";
}

}  // namespace
