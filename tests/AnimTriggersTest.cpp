// The character's collision reactions: what a touch of each kind of object does, by the
// object's name and lane and by what the character is doing. The character here is a bare
// object with the player's components, not set up: the shared run state is set directly.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/Audio.h"
#include "engine/Collider.h"
#include "engine/Registry.h"
#include "engine/Scene.h"
#include "engine/Time.h"
#include "missions/MissionsPack.h"
#include "objects/AnimTriggers.h"
#include "objects/AttackingEnemyAI.h"
#include "platform/Platform.h"
#include "platform/headless/Headless.h"
#include "runner/PlayerController.h"
#include "screens/GuiButtonManager.h"
#include "track/GameScript.h"

namespace {

using velmora::AnimTriggers;
using velmora::AttackingEnemyAI;
using velmora::CharacterState;
using velmora::GameScript;
using velmora::GuiButtonManager;
using velmora::Lane;
using velmora::MissionsPack;
using P = velmora::PlayerController;

// Neither: the lane-change flag without a direction (a push back then does nothing at all).
enum class Change { None, ToLeft, ToRight, Neither };

// The values index the name table in outcomeName(), so a new reaction goes in at the same place in
// both, and it needs a check() line in observed() or it will pass as Nothing.
enum class Outcome {
  Nothing,
  FallBack,
  FallFront,
  VehicleHit,
  EnemyHit,
  FallInPit,
  Stumble,      // pushed back, the run goes on
  FallStumble,  // pushed back with the chaser on the character
  GoonDown,
  BikeLost,
  TutorialStop,
};

// Lets the table test compare outcomes as text, so that a failed row prints two readable names
// instead of two numbers.
const char* outcomeName(Outcome o) {
  static const char* n[] = {"Nothing", "FallBack",    "FallFront", "VehicleHit", "EnemyHit",    "FallInPit",
                            "Stumble", "FallStumble", "GoonDown",  "BikeLost",   "TutorialStop"};
  return n[static_cast<int>(o)];
}

// Lane centres are 15 apart with left on the negative side. The x values in the tables below use
// the same scale, so an object at 15 stands in the middle of the right lane.
double laneX(Lane l) { return l == Lane::Left ? -15 : l == Lane::Right ? 15 : 0; }

// The reactions write static flags of several classes, and the tests read them back from there. A
// test puts the character in a lane with place(), feeds one object to the trigger code with
// touch() and asks observed() which flag went up. Flags stay up until they are cleared by hand or
// by a new TearDown() and SetUp(), which is why the loops below call that pair themselves for each
// case.
class AnimTriggersTest : public ::testing::Test {
 protected:
  // Lives as long as the fixture, not as long as one case: every SetUp() inside a loop adds
  // another "Player" to the same scene, and the three pointers below move on to the newest one.
  engine::Scene scene;
  platform::RecordingAudio audio;
  // Borrowed pointers. The components are handed over to the scene as unique_ptr, so nothing here
  // may delete them.
  engine::GameObject* body = nullptr;
  P* pc = nullptr;
  AnimTriggers* triggers = nullptr;

  void SetUp() override {
    // Has to come before the assignments further down, which would otherwise be overwritten. The
    // loops depend on it: they never lower flags such as vehicleHit themselves, yet expect a clean
    // state in the next case.
    engine::Registry::resetAll();
    platform::Services::audio = &audio;
    // The recorder outlives a case, so old events are dropped here; without this the punch sounds
    // of earlier cases would add up in audio.count().
    audio.events.clear();
    body = &scene.create("Player");
    body->addAudio();
    pc = static_cast<P*>(&scene.add(*body, std::make_unique<P>(), "PlayerController"));
    triggers = static_cast<AnimTriggers*>(&scene.add(*body, std::make_unique<AnimTriggers>(), "AnimTriggers"));
    triggers->punchSound = "punch";
    // Called by hand because the fixture never runs the scene's own set-up or a step.
    triggers->start();
    // Any speed other than 0 would do to tell a running game from a stopped one. 4.5 is exact in
    // binary, so the tests can compare it with plain equality.
    GameScript::gameSpeed = 4.5f;
    P::state = CharacterState::Run;
    P::playerRun = true;
    P::enemyChasing = false;
  }
  void TearDown() override {
    // The recorder is a member of the fixture and dies with it, so the global service pointer must
    // not keep its address.
    platform::Services::audio = nullptr;
    engine::Registry::resetAll();
  }

  // The character in `lane`, possibly in the middle of a lane change (lane already the target).
  void place(Lane lane, Change change) {
    // This is the lane being moved to. place(Center, ToRight) therefore means a character coming
    // from the left lane, and a push back sends it to Left, not to Right.
    P::lane = lane;
    P::changeLaneToLeft = change == Change::ToLeft;
    P::changeLaneToRight = change == Change::ToRight;
    // Set for Neither as well, which leaves the changing flag up while both direction flags are
    // down.
    P::changingLane = change != Change::None;
    body->setPosition(engine::Vec3(laneX(lane), 0, 0));
  }

  void touch(const std::string& name, double x) {
    engine::GameObject& o = scene.create(name);
    // The distance ahead is the same for every object, so only name and x can make a difference.
    // onContact() is called directly and no collider takes part.
    o.setPosition(engine::Vec3(x, 0, 10));
    triggers->onContact(o);
  }

  // Exactly one reaction may show, and a stop of the run goes with the crashes.
  Outcome observed() {
    // Counts the raised flags and keeps the last one found. The check on the count does not abort,
    // so the caller still gets an outcome to compare. Nothing is lowered here: a second touch in
    // the same test needs the old flag cleared first, or two reactions would be counted.
    int n = 0;
    Outcome o = Outcome::Nothing;
    auto check = [&](bool flag, Outcome what) {
      if (flag) {
        ++n;
        o = what;
      }
    };
    check(P::fallBack, Outcome::FallBack);
    check(P::fallFront, Outcome::FallFront);
    check(P::vehicleHit, Outcome::VehicleHit);
    check(P::enemyHit, Outcome::EnemyHit);
    check(P::fallInPit, Outcome::FallInPit);
    // A push back with the chaser on must raise fallStumble alone; raising both flags would make
    // the count 2 and fail.
    check(P::stumble, Outcome::Stumble);
    check(P::fallStumble, Outcome::FallStumble);
    check(AttackingEnemyAI::enemyDie, Outcome::GoonDown);
    check(GameScript::callReplacePathsForPowers, Outcome::BikeLost);
    check(GuiButtonManager::pausedDueToCollisionWithTutorial, Outcome::TutorialStop);
    EXPECT_LE(n, 1) << "more than one reaction";
    return o;
  }
};

struct Case {
  const char* what;
  const char* name;
  // A position rather than a lane, so that rows can place an object off a lane's centre, such as
  // 4.9 or 5.1.
  double x;
  CharacterState state;
  // The lane at the moment of the touch, which during a change is already the target.
  Lane lane;
  Change change;
  bool chasing;
  Outcome expect;
  Lane laneAfter;  // the character's lane after the reaction (pushes move it)
};

constexpr auto Running = CharacterState::Run;
constexpr auto L = Lane::Left;
constexpr auto C = Lane::Center;
constexpr auto R = Lane::Right;
constexpr auto None = Change::None;
constexpr auto ToL = Change::ToLeft;
constexpr auto ToR = Change::ToRight;
constexpr auto Neither = Change::Neither;

// A push moves the character one lane against its direction of change. With a bus at 15, lane C
// and ToR, it came from the left, so the row expects Stumble and L. The groups differ for the same
// move: from the centre to the right lane with the object at 15, a bus gives VehicleHit and the
// lane stays R, while a car gives Stumble and the lane goes back to C. A change without a
// direction gives Nothing for both cars and obstacles.
const Case kCases[] = {
    // Roll under, jump over.
    {"rolling under a sliding truck", "truckSlide", 0, CharacterState::Roll, C, None, false, Outcome::Nothing, C},
    {"sliding under a sliding truck", "truckSlide", 0, CharacterState::SlideLoop, C, None, false, Outcome::Nothing, C},
    {"running into a sliding truck", "truckSlide", 0, Running, C, None, false, Outcome::FallBack, C},
    {"rolling under an overhang", "OverHang", 0, CharacterState::Roll, C, None, false, Outcome::Nothing, C},
    {"jumping into an overhang", "OverHang", 0, CharacterState::Jump, C, None, false, Outcome::FallBack, C},
    {"touching a truck to jump", "truckJump", 15, CharacterState::JumpRotate, C, None, false, Outcome::FallBack, C},
    {"punching into a truck", "truckJump", 0, CharacterState::Punch, C, None, false, Outcome::FallBack, C},

    // Lane rule A: buses and parked trucks.
    {"bus right, character stays centre", "bus", 15, Running, C, None, false, Outcome::VehicleHit, C},
    {"bus left, character stays centre", "bus", -15, Running, C, None, false, Outcome::VehicleHit, C},
    {"bus in the character's side lane", "bus", 15, Running, R, None, false, Outcome::VehicleHit, R},
    {"bus in the other side lane", "bus", -15, Running, R, None, false, Outcome::Nothing, R},
    {"parked truck in the character's lane", "ParkedTruck", -15, Running, L, None, false, Outcome::FallBack, L},
    {"parked truck, character stays centre", "ParkedTruck", 15, Running, C, None, false, Outcome::FallBack, C},
    {"left to centre into a bus on the right", "bus", 15, Running, C, ToR, false, Outcome::Stumble, L},
    {"same, chaser on the character", "bus", 15, Running, C, ToR, true, Outcome::FallStumble, L},
    {"right to centre into a bus on the left", "bus", -15, Running, C, ToL, false, Outcome::Stumble, R},
    {"left to centre into a parked truck", "ParkedTruck", 15, Running, C, ToR, false, Outcome::Stumble, L},
    {"centre into the bus's lane", "bus", 15, Running, R, ToR, false, Outcome::VehicleHit, R},
    {"centre to left, bus on the right", "bus", 15, Running, L, ToL, false, Outcome::VehicleHit, L},
    {"centre into a parked truck's lane", "ParkedTruck", -15, Running, L, ToL, false, Outcome::FallBack, L},

    // Lane rule B: cars.
    {"car in the character's lane", "car", 0, Running, C, None, false, Outcome::VehicleHit, C},
    {"car within 5 of the centre line", "car", 4.9, Running, C, None, false, Outcome::VehicleHit, C},
    {"car just beyond 5 of the centre line", "car", 5.1, Running, C, None, false, Outcome::Nothing, C},
    {"car in another lane", "car", -15, Running, R, None, false, Outcome::Nothing, R},
    {"moving into a car's lane", "car", 15, Running, R, ToR, false, Outcome::Stumble, C},
    {"moving into a car's lane, chaser on", "car", -15, Running, L, ToL, true, Outcome::FallStumble, C},
    {"moving out of a car's lane", "car", 0, Running, R, ToR, false, Outcome::VehicleHit, R},
    {"changing lane without a direction", "car", 0, Running, C, Neither, false, Outcome::Nothing, C},

    // Lane rule C: the other obstacles.
    {"road block in the lane", "RoadBlock", 0, Running, C, None, false, Outcome::FallBack, C},
    {"bin in the lane", "GarbageBin", 15, Running, R, None, false, Outcome::FallBack, R},
    {"cart in the lane", "ShopingKart", -15, CharacterState::Jump, L, None, false, Outcome::FallBack, L},
    {"news van in the lane", "NewsVan", 0, Running, C, None, false, Outcome::FallBack, C},
    {"boom gate in the lane", "gate_03_2", 0, Running, C, None, false, Outcome::FallFront, C},
    {"tall gate in the lane", "gate_02_collider", -15, Running, L, None, false, Outcome::FallFront, L},
    {"bin in another lane", "GarbageBin", 15, Running, C, None, false, Outcome::Nothing, C},
    {"moving into a news van's lane", "NewsVan", -15, Running, L, ToL, false, Outcome::Stumble, C},
    {"moving into a gate's lane", "gate_03_2", 15, Running, R, ToR, false, Outcome::Stumble, C},
    {"moving out of a cart's lane", "ShopingKart", 0, Running, L, ToL, false, Outcome::FallBack, L},
    {"moving out of a gate's lane", "gate_02_collider", 0, Running, R, ToR, false, Outcome::FallBack, R},
    {"lane-change flag without a direction", "RoadBlock", 0, Running, C, Neither, true, Outcome::Nothing, C},

    // Goons.
    {"goon in the lane", "AttackingEnemy", 0, Running, C, None, false, Outcome::EnemyHit, C},
    {"copter goon in the lane", "AttackingEnemy(Clone)", 15, Running, R, None, false, Outcome::EnemyHit, R},
    {"punching a goon", "AttackingEnemy", 0, CharacterState::Punch, C, None, false, Outcome::GoonDown, C},
    {"goon in another lane", "AttackingEnemy", 15, Running, C, None, false, Outcome::Nothing, C},
    {"goon 5 off the centre line", "AttackingEnemy", -5, Running, C, None, false, Outcome::EnemyHit, C},
    {"goon in the lane being left", "AttackingEnemy", 0, CharacterState::Punch, R, ToR, false, Outcome::Nothing, R},

    // Pit, unknown names.
    {"manhole", "ManHole", 15, Running, C, None, false, Outcome::FallInPit, C},
    {"an unlisted name", "lamp", 15, Running, C, None, false, Outcome::FallBack, C},
    {"an object without a name", "", 0, CharacterState::Roll, C, None, false, Outcome::FallBack, C},
    {"a name that only contains a listed one", "bus2", 0, Running, C, None, false, Outcome::FallBack, C},
};

TEST_F(AnimTriggersTest, ReactionByNameLaneAndState) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    // The framework has already run SetUp() before the first row, so each pass closes the previous
    // state before it opens a new one.
    TearDown();
    SetUp();
    P::state = c.state;
    P::enemyChasing = c.chasing;
    place(c.lane, c.change);
    touch(c.name, c.x);
    const Outcome got = observed();
    EXPECT_STREQ(outcomeName(got), outcomeName(c.expect));
    EXPECT_EQ(P::lane, c.laneAfter);
    // These three outcomes let the run go on. BikeLost is not listed because no row starts on the
    // bike; the bike test checks the speed for that case.
    const bool stops = got != Outcome::Nothing && got != Outcome::Stumble && got != Outcome::GoonDown;
    // Comparing two booleans catches both errors: a crash that leaves the speed up and a harmless
    // touch that stops the run.
    EXPECT_EQ(GameScript::gameSpeed == 0, stops) << "gameSpeed " << GameScript::gameSpeed;
  }
}

TEST_F(AnimTriggersTest, IgnoredWhileDeadRevivingMaskedOrInTheAir) {
  struct Ignored {
    const char* what;
    CharacterState state;
    // Each flag is enough on its own to suppress the reactions, so no row sets more than one.
    bool died, reviving, mask;
  };
  const Ignored cases[] = {
      {"dead", Running, true, false, false},
      {"reviving", Running, false, true, false},
      {"power mask", Running, false, false, true},
      {"power mask while punching", CharacterState::Punch, false, false, true},
      {"falling after the glider", CharacterState::Fall, false, false, false},
      {"landing", CharacterState::Land, false, false, false},
      {"gliding", CharacterState::Glider, false, false, false},
      {"capture cutscene", CharacterState::EndCutscene, false, false, false},
      {"start screen", CharacterState::StartCutscene, false, false, false},
  };
  for (const Ignored& c : cases) {
    SCOPED_TRACE(c.what);
    // Names from different branches: vehicle, obstacle, goon, pit, unlisted name and tutorial
    // marker. Crossed with the nine states they give 54 combinations, each from a fresh state.
    for (const char* name : {"bus", "truckJump", "AttackingEnemy", "ManHole", "lamp", "TutorialColliderRight"}) {
      SCOPED_TRACE(name);
      TearDown();
      SetUp();
      P::state = c.state;
      P::playerDied = c.died;
      P::reviving = c.reviving;
      P::boostActivated = c.mask;
      P::bikeActivated = c.mask;  // the mask wins over the bike
      place(Lane::Center, Change::None);
      touch(name, 0);
      EXPECT_EQ(observed(), Outcome::Nothing);
      EXPECT_EQ(GameScript::gameSpeed, 4.5f);
      // A tutorial stop sets the time scale to 0 as well as the speed, so both are checked.
      EXPECT_EQ(engine::Time::timeScale(), 1.0);
      // The touch must not use up the bike while the mask is on. In the rows without a mask the
      // flag was false and has to stay so.
      EXPECT_TRUE(P::bikeActivated == c.mask);
    }
  }
}

TEST_F(AnimTriggersTest, TheBikeAbsorbsOneHitButKnocksGoonsDown) {
  P::state = CharacterState::Bike;
  P::bikeActivated = true;
  place(Lane::Center, Change::None);
  touch("bus", 0);
  EXPECT_EQ(observed(), Outcome::BikeLost);
  EXPECT_FALSE(P::bikeActivated);
  // Losing the bike is no crash, so the run keeps its speed.
  EXPECT_NE(GameScript::gameSpeed, 0);

  // The next touch meets the character on foot.
  GameScript::callReplacePathsForPowers = false;
  // Losing the bike does not put the character back on foot in this set-up, so the test does it.
  // The path flag above is lowered for observed(), which would otherwise see two reactions.
  P::state = CharacterState::Run;
  touch("car", 0);
  EXPECT_EQ(observed(), Outcome::VehicleHit);

  // The car has left vehicleHit up, so the goon half needs a fresh state.
  TearDown();
  SetUp();
  P::state = CharacterState::Bike;
  P::bikeActivated = true;
  place(Lane::Center, Change::None);
  touch("AttackingEnemy", 0);
  EXPECT_EQ(observed(), Outcome::GoonDown);
  EXPECT_TRUE(P::bikeActivated);
  EXPECT_EQ(GameScript::currentEnemiesHit, 1);
  touch("AttackingEnemy", 15);  // another lane: not even on the bike
  EXPECT_EQ(GameScript::currentEnemiesHit, 1);
}

TEST_F(AnimTriggersTest, AGoonInTheLanePlaysThePunchSoundAndCountsForTheMissions) {
  struct Pack {
    int pack, goons1Before, expectGoons1, expectGoons5;
  };
  // In pack 1 a count of 0 goes to 1, but a count already at 20 stays at 20. Pack 5 has a counter
  // of its own, and pack 2 moves neither.
  const Pack packs[] = {{1, 0, 1, 0}, {1, 20, 20, 0}, {5, 0, 0, 1}, {2, 0, 0, 0}};
  for (const Pack& c : packs) {
    SCOPED_TRACE(c.pack);
    TearDown();
    SetUp();
    // Set after SetUp(), so that the reset there cannot undo it.
    MissionsPack::currMission = c.pack;
    MissionsPack::mission1_Goons = c.goons1Before;
    P::state = CharacterState::Punch;
    place(Lane::Left, Change::None);
    touch("AttackingEnemy", -15);
    EXPECT_EQ(MissionsPack::mission1_Goons, c.expectGoons1);
    EXPECT_EQ(MissionsPack::mission5_Goons, c.expectGoons5);
    // The sound does not depend on the mission: it plays once even where no counter moves.
    EXPECT_EQ(audio.count("punch"), 1);
  }
  // Hurt by a goon: the sound plays as well; in another lane nothing plays.
  P::state = CharacterState::Run;
  // The character still stands in the left lane from the last pass, so 15 is another lane and the
  // count stays at 1. The next touch at -15 is in its lane and brings it to 2.
  touch("AttackingEnemy", 15);
  EXPECT_EQ(audio.count("punch"), 1);
  touch("AttackingEnemy", -15);
  EXPECT_EQ(audio.count("punch"), 2);
  EXPECT_TRUE(P::enemyHit);
}

TEST_F(AnimTriggersTest, ABusOnTheCentreLineKeepsTheLaneOfTheLastHit) {
  P::state = CharacterState::Run;
  place(Lane::Center, Change::ToRight);
  touch("bus", 15);  // pushed back to the left lane, remembers Right
  EXPECT_EQ(triggers->ObstacleLane, Lane::Right);
  EXPECT_TRUE(P::stumble);
  // Lowered so that the second check proves a new push and not the old one.
  P::stumble = false;
  // The first push left the character in the left lane; this puts it back into the same move from
  // left to centre.
  place(Lane::Center, Change::ToRight);
  touch("bus", 0);  // on the line: still Right, so pushed back again
  EXPECT_EQ(triggers->ObstacleLane, Lane::Right);
  EXPECT_TRUE(P::stumble);
  EXPECT_EQ(P::lane, Lane::Left);
  // A car on the centre line is in the centre lane.
  touch("car", 0);
  // Unlike the bus, the car overwrites the remembered Right. Only the remembered lane is checked
  // here, not the reaction.
  EXPECT_EQ(triggers->ObstacleLane, Lane::Center);
}

TEST_F(AnimTriggersTest, PitRecordsTheManholePosition) {
  engine::GameObject& hole = scene.create("ManHole");
  // Placed by hand instead of with touch(), to give it a z of its own. The hole is in the left
  // lane and the character in the centre, so the fall does not depend on the lane.
  hole.setPosition(engine::Vec3(-15, 0, 812.5));
  place(Lane::Center, Change::None);
  triggers->onContact(hole);
  EXPECT_TRUE(P::fallInPit);
  EXPECT_EQ(P::pitPosition, engine::Vec3(-15, 0, 812.5));
  EXPECT_EQ(GameScript::gameSpeed, 0);
}

TEST_F(AnimTriggersTest, TutorialMarkersStopTheGameAndPauseOnlyAtTheCurrentStep) {
  struct Stop {
    const char* marker;
    const char* current;
    bool pauses;
  };
  // A marker that is not the current step still stops speed and time and raises the collision
  // flag; the only difference is that pauseEnabled stays false.
  const Stop stops[] = {
      {"TutorialColliderRight", "TutorialColliderRight", true},
      {"TutorialColliderJump", "TutorialColliderJump", true},
      {"TutorialColliderLeft", "TutorialColliderRight", false},
      {"TutorialColliderPunch", "", false},
  };
  for (const Stop& s : stops) {
    SCOPED_TRACE(s.marker);
    TearDown();
    SetUp();
    AnimTriggers::currenTutorialState = s.current;
    // The character is in the right lane and the marker at x 0, so the stop has to work from any
    // lane, without a lane comparison.
    place(Lane::Right, Change::None);
    engine::GameObject& m = scene.create(s.marker);
    m.setPosition(engine::Vec3(0, 0, 50));
    triggers->onTriggerEnter(m);  // the markers are triggers across the road
    EXPECT_TRUE(GuiButtonManager::pausedDueToCollisionWithTutorial);
    EXPECT_EQ(GuiButtonManager::pauseEnabled, s.pauses);
    EXPECT_EQ(engine::Time::timeScale(), 0.0);
    EXPECT_EQ(GameScript::gameSpeed, 0);
    EXPECT_EQ(observed(), Outcome::TutorialStop);
  }
}

TEST_F(AnimTriggersTest, OtherTriggersAreNotObstacles) {
  place(Lane::Center, Change::None);
  // "bus" is in the list on purpose: through onContact() it is a crash in the table above, so the
  // way in decides here, not the name.
  for (const char* name : {"Coin", "PowerUpMagnet0", "bus"}) {
    engine::GameObject& o = scene.create(name);
    triggers->onTriggerEnter(o);
  }
  EXPECT_EQ(observed(), Outcome::Nothing);
  EXPECT_EQ(GameScript::gameSpeed, 4.5f);
}

// Through the engine's contact detection: the touch reaches the reactions on the character.
TEST_F(AnimTriggersTest, AContactOfThePlayersColliderIsJudged) {
  // A separate scene, so the fixture's own character is not stepped along. The run state is
  // static, though, and the values from SetUp() still apply to this character.
  engine::Scene s;
  engine::GameObject& me = s.create("Player");
  engine::BoxCollider& bc = me.addCollider();
  // Raises the box by half its height, so that it stands on the ground instead of being sunk
  // halfway into it.
  bc.center = engine::Vec3(0, 4, 0);
  bc.size = engine::Vec3(4, 8, 4);
  bc.subject = true;
  me.setPosition(engine::Vec3(0, 0, 0));
  s.add(me, std::make_unique<AnimTriggers>(), "AnimTriggers");
  engine::GameObject& car = s.create("car");
  car.addCollider().size = engine::Vec3(10, 7, 20);
  // With a length of 20 the car covers z 20 to 40, well clear of the character's box at -2 to 2.
  // Moved to z 10 it covers 0 to 20 and overlaps.
  car.setPosition(engine::Vec3(0, 0, 30));
  s.setUpNew();
  P::lane = Lane::Center;
  s.step(engine::Time::kStep);
  // Shows that distance alone gives no hit, so the later one must come from moving the car.
  EXPECT_FALSE(P::vehicleHit);
  car.setPosition(engine::Vec3(0, 0, 10));
  s.step(engine::Time::kStep);
  EXPECT_TRUE(P::vehicleHit);
  EXPECT_EQ(GameScript::gameSpeed, 0);
}

}  // namespace
