// The power-ups on the character, on a scene holding just the character with its effect
// objects: starts and ends by distance, how they end each other, the glider's flight, the
// bike ride and the pick-up flashes.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/Animation.h"
#include "engine/Collider.h"
#include "engine/Input.h"
#include "engine/Level.h"
#include "engine/Registry.h"
#include "engine/Scene.h"
#include "engine/Time.h"
#include "missions/MissionsPack.h"
#include "objects/AnimTriggers.h"
#include "objects/ChasingEnemyAI.h"
#include "objects/CollectiblesScript.h"
#include "platform/Platform.h"
#include "platform/headless/MemoryProfileStore.h"
#include "presentation/CameraScript.h"
#include "support/GameFixture.h"
#include "runner/PlayerController.h"
#include "track/GameScript.h"

namespace {

using engine::GameObject;
using engine::Vec3;
using velmora::CharacterState;
using velmora::GameScript;
using PC = velmora::PlayerController;

// The scripts keep their state in statics and registries, so SetUp and TearDown wipe these around
// a test. A test calls bootPlayer(), raises a request flag on PC, then uses runTo() to place the
// character at a chosen distance and let one frame act on the flag. The scene holds no track, so
// whatever the track would set, such as the speed under the mask, is set by hand.
class PowerUpsTest : public ::testing::Test {
 protected:
  platform::MemoryProfileStore profile;
  std::unique_ptr<engine::Scene> scene;
  engine::Template gliderTemplate{"Glider", "test", {{"name", "Glider"}, {"model", "glider"}}};
  engine::Template bikeTemplate{"Bike", "test", {{"name", "Bike"}, {"model", "bike"}}};
  PC* pc = nullptr;
  GameObject* me = nullptr;

  void SetUp() override {
    engine::Registry::resetAll();
    platform::Services::profile = &profile;
    // The fixture's profile outlives a TearDown and SetUp made within a test, so values written
    // for an earlier case are still there in the next one.
    profile.setInt("SetPlayerProfile", 1);  // not a first run: the levels below stay
    engine::LoadErrors errors;
    ASSERT_TRUE(engine::Level::loadClips(VELMORA_DATA_DIR, errors)) << errors.joined();
    scene = std::make_unique<engine::Scene>();
    engine::Level::setActiveScene(scene.get());
  }
  // The services hold a plain pointer to this fixture's profile, so it has to be cleared before
  // the fixture goes.
  void TearDown() override {
    scene.reset();
    engine::Level::setActiveScene(nullptr);
    platform::Services::profile = nullptr;
    engine::Registry::resetAll();
  }

  // Needs `me` to be set already, as the effect becomes its child. The renderer starts off, so a
  // test that finds it on knows that a power-up turned it on.
  GameObject* effect(const char* name) {
    GameObject& o = scene->create(name, me);
    o.setRendererEnabled(false);
    return &o;
  }
  // The character, running slowly enough that a step hardly moves it.
  void bootPlayer() {
    me = &scene->create("Player");
    me->addAnimation().rig = "player";
    me->addAudio();
    me->addCollider().subject = true;
    pc = static_cast<PC*>(&scene->add(*me, std::make_unique<PC>(), "PlayerController"));
    pc->templateGlider = &gliderTemplate;
    pc->templateBike = &bikeTemplate;
    pc->shadow = &scene->create("PlayerShadow", me);
    pc->coinEffect = effect("coinEffect");
    pc->magnetEffect = effect("magnetEffect");
    pc->diamondEffect = effect("diamondEffect");
    pc->maskEffect = effect("maskEffect");
    pc->rollerSkates = effect("rollerSkates");
    // Start-up of the scripts comes before the statics below are set, so nothing it writes there
    // can override the running state the tests rely on. The clip is played last for the same
    // reason.
    scene->setUpNew();
    GameScript::speedFactor = 0.001f;
    PC::state = CharacterState::Run;
    PC::playerRun = true;
    PC::enemyChasing = false;
    pc->player->play("run");
  }
  // Advances the clock before the scene, so scripts that compare times see the new frame's time
  // during their update.
  void step(int n = 1) {
    for (int i = 0; i < n; ++i) {
      engine::Time::advance();
      scene->step(engine::Time::deltaTime());
    }
  }
  // Puts the character at z and runs one frame.
  void runTo(double z) {
    // Keeps x and y, so height and lane offset carry over between calls. PC::playerZ is written
    // along with the position, since the distance checks read it and must not see the old place
    // during the frame.
    Vec3 p = me->position();
    me->setPosition(Vec3(p.x, p.y, z));
    PC::playerZ = z;
    step();
  }
};

enum class Power { Magnet, Skates, Glider, Mask, Bike };

// One upgrade level of a power-up, with the profile key that holds the level and the distance the
// power-up should then last.
struct LengthCase {
  Power power;
  const char* key;
  int level;
  double length;
};

// Both ends of the upgrade range for the five power-ups: level 0 gives 2000 and level 5 gives
// 8000.
const LengthCase kLengths[] = {
    {Power::Magnet, "MagnetLevel", 0, 2000},      {Power::Magnet, "MagnetLevel", 5, 8000},
    {Power::Skates, "RollerSkatesLevel", 0, 2000}, {Power::Skates, "RollerSkatesLevel", 5, 8000},
    {Power::Glider, "GliderLevel", 0, 2000},      {Power::Glider, "GliderLevel", 5, 8000},
    {Power::Mask, "PowerMaskLevel", 0, 2000},     {Power::Mask, "PowerMaskLevel", 5, 8000},
    {Power::Bike, "SuperBikeLevel", 0, 2000},     {Power::Bike, "SuperBikeLevel", 5, 8000},
};

// Maps a case to its "activated" flag, which is distinct from the request flag (PC::skates,
// PC::glider and so on) that asks for the start.
bool active(Power p) {
  switch (p) {
    case Power::Magnet: return PC::magnetActivated;
    case Power::Skates: return PC::skatesActivated;
    case Power::Glider: return PC::gliderActivated;
    case Power::Mask: return PC::boostActivated;
    case Power::Bike: return PC::bikeActivated;
  }
  return false;
}

// A mask at level 5 that starts at 1000 must still be on at 8999.99 and be off at 9000.01. The
// margin of 0.01 on both sides pins the end to the distance itself.
TEST_F(PowerUpsTest, EachLastsItsUpgradeDistance) {
  for (const LengthCase& c : kLengths) {
    SCOPED_TRACE(std::string(c.key) + " " + std::to_string(c.level));
    // The fixture is rebuilt for each row, because a power-up left on or an upgrade already read
    // would leak into the next one. The level goes into the profile before bootPlayer(), so the
    // character starts with it.
    TearDown();
    SetUp();
    profile.setInt(c.key, c.level);
    bootPlayer();
    const double start = 1000;
    runTo(start - 10);
    // The magnet case below copies playerZ as its starting point, so it must be exactly 1000 and
    // not the 990 of the frame before.
    PC::playerZ = start;
    switch (c.power) {
      case Power::Magnet:  // as the pick-up does
        PC::magnetActivated = true;
        PC::positionWhenMagnetActivated = PC::playerZ;
        break;
      case Power::Skates: PC::skates = true; break;
      case Power::Glider: PC::glider = true; break;
      case Power::Mask: PC::boost = true; break;
      case Power::Bike: PC::bike = true; break;
    }
    runTo(start);
    ASSERT_TRUE(active(c.power));
    EXPECT_FALSE(PC::skates || PC::glider || PC::boost || PC::bike);  // requests consumed
    runTo(start + c.length - 0.01);
    EXPECT_TRUE(active(c.power));
    runTo(start + c.length + 0.01);
    EXPECT_FALSE(active(c.power));
  }
}

// Calls the Destroy methods directly instead of running out the distance, so that what an end
// restores is checked apart from when it comes.
TEST_F(PowerUpsTest, StartsAndEndsSetTheCharacterUp) {
  bootPlayer();
  PC::enemyChasing = true;
  velmora::ChasingEnemyAI::state = velmora::ChasingEnemyAI::ChasingEnemyState::Follow;
  PC::skates = true;
  runTo(100);
  EXPECT_TRUE(pc->rollerSkates->renderer().enabled);
  EXPECT_TRUE(pc->player->isPlaying("skate"));  // "run" was playing: PlayerRun picks the skate clip
  EXPECT_EQ(velmora::ChasingEnemyAI::state, velmora::ChasingEnemyAI::ChasingEnemyState::Disappear);
  pc->DestroySkates();
  EXPECT_FALSE(pc->rollerSkates->renderer().enabled);
  EXPECT_TRUE(pc->player->isPlaying("run"));

  // The mission counter is checked with its own mission current: one mask start under mission 3
  // must count as one.
  velmora::MissionsPack::currMission = 3;
  PC::boost = true;
  runTo(200);
  EXPECT_TRUE(PC::boostActivated);
  EXPECT_TRUE(PC::hidePowerButtons);
  EXPECT_TRUE(pc->maskEffect->renderer().enabled);
  EXPECT_EQ(velmora::MissionsPack::mission3_Mask, 1);
  // The mask effect turns half a degree a frame about the vertical.
  const engine::Quat before = pc->maskEffect->rotation();
  step();
  // Multiplying by the inverse of the earlier rotation leaves just the turn made in this frame,
  // about 0.0087 radians, whatever angle the effect had before.
  EXPECT_NEAR(glm::angle(glm::inverse(before) * pc->maskEffect->rotation()), 0.5 * engine::kDegToRad, 1e-9);
  // The start does not set this speed here, so it is put in by hand. Ending the mask must bring 4
  // down to 2.
  GameScript::speedFactor = 4;
  pc->DestroyMask();
  EXPECT_FALSE(pc->maskEffect->renderer().enabled);
  EXPECT_FLOAT_EQ(GameScript::speedFactor, 2);
  EXPECT_FALSE(PC::hidePowerButtons);
}

// The mask and the skates can be on together, but the glider tolerates neither. It also has to
// drop a lane change in progress, because in the air the character is steered by tilt and not by
// lanes.
TEST_F(PowerUpsTest, GliderEndsTheMaskAndTheSkates) {
  bootPlayer();
  PC::boost = true;
  runTo(100);
  PC::skates = true;
  runTo(110);
  ASSERT_TRUE(PC::boostActivated && PC::skatesActivated);
  GameScript::speedFactor = 4;  // as the track holds it under the mask
  PC::changeLaneToLeft = PC::changingLane = true;
  PC::glider = true;
  runTo(120);
  EXPECT_FALSE(PC::boostActivated);
  EXPECT_FALSE(PC::skatesActivated);
  EXPECT_FALSE(pc->maskEffect->renderer().enabled);
  EXPECT_FLOAT_EQ(GameScript::speedFactor, 2);
  EXPECT_FALSE(PC::changeLaneToLeft || PC::changingLane);
  EXPECT_TRUE(PC::gliderActivated);
  EXPECT_TRUE(PC::hidePowerButtons);
  EXPECT_EQ(PC::state, CharacterState::Glider);
  EXPECT_FALSE(pc->shadow->renderer().enabled);
  ASSERT_NE(pc->playerGlider, nullptr);
  EXPECT_EQ(pc->playerGlider->parent(), me);
  EXPECT_TRUE(pc->player->isPlaying("glider"));

  // A second pick-up in the air leaves one glider under the character.
  PC::glider = true;
  // The second request restarts the distance from 130, so the flight is prolonged and not merely
  // ignored. Objects already marked destroyed are left out of the count, as they may still be
  // listed.
  runTo(130);
  int gliders = 0;
  for (const auto& o : scene->objects())
    if (o->name() == "Glider" && !o->destroyed()) ++gliders;
  EXPECT_EQ(gliders, 1);
  EXPECT_DOUBLE_EQ(PC::positionWhenGliderActivated, 130);
}

// The bike needs other road pieces, so besides ending the skates its start must raise
// callReplacePathsForPowers, the request to the track to swap them.
TEST_F(PowerUpsTest, BikeEndsTheSkatesAndAsksForBikePieces) {
  bootPlayer();
  PC::skates = true;
  runTo(100);
  velmora::MissionsPack::currMission = 4;
  PC::bike = true;
  runTo(110);
  EXPECT_FALSE(PC::skatesActivated);
  EXPECT_TRUE(PC::bikeActivated);
  EXPECT_EQ(PC::state, CharacterState::Bike);
  EXPECT_TRUE(GameScript::callReplacePathsForPowers);
  EXPECT_TRUE(PC::hidePowerButtons);
  EXPECT_EQ(velmora::MissionsPack::mission4_Bike, 1);
  ASSERT_NE(pc->playerBike, nullptr);
  EXPECT_EQ(pc->playerBike->parent(), me);
  EXPECT_TRUE(pc->player->isPlaying("bike"));
}

TEST_F(PowerUpsTest, OnSkatesEveryJumpTurns) {
  bootPlayer();
  PC::skates = true;
  runTo(100);
  for (int i = 0; i < 3; ++i) {
    // The flag is raised anew in each round and must be consumed within one frame. Three rounds
    // show that this holds for later jumps as well as for the first.
    pc->playerJumpFlag = true;
    step();
    EXPECT_FALSE(pc->playerJumpFlag);
  }
}

TEST_F(PowerUpsTest, CoinOnTheBikeCountsFour) {
  bootPlayer();
  PC::bike = true;
  runTo(100);
  GameObject& c = scene->create("Coin1");
  c.addCollider().isTrigger = true;
  auto& coin = static_cast<velmora::CollectiblesScript&>(
      scene->add(c, std::make_unique<velmora::CollectiblesScript>(), "CollectiblesScript"));
  coin.collectibleType = velmora::CollectiblesScript::Collectibles::Coin1;
  c.setPosition(me->position());
  // The coin was added after bootPlayer() had set up the scene, so its script needs a set-up pass
  // of its own before the frame that lets the colliders meet.
  scene->setUpNew();
  step();  // the character's collider enters the coin's trigger
  EXPECT_EQ(GameScript::currentCoinsCollected, 4);
}

TEST_F(PowerUpsTest, BikeEndedByAnObstacleRebuildsTheRoad) {
  bootPlayer();
  scene->add(*me, std::make_unique<velmora::AnimTriggers>(), "AnimTriggers");
  scene->setUpNew();
  PC::bike = true;
  runTo(100);
  ASSERT_NE(pc->playerBike, nullptr);
  GameScript::callReplacePathsForPowers = false;  // the track has laid the bike pieces
  // The shadow is switched off and the road request cleared first, so that finding both on
  // afterwards proves that the end of the bike did it.
  pc->shadow->setRendererEnabled(false);

  GameObject& truck = scene->create("truckJump");
  // Reaches 5 units from its centre and stands 2 ahead, so it overlaps the character in the next
  // frame without any running.
  truck.addCollider().size = Vec3(10, 10, 10);
  truck.setPosition(me->position() + Vec3(0, 0, 2));
  // Taken with the truck already in the scene, so the difference of one after the step can only be
  // the bike.
  const size_t objects = scene->objects().size();
  step();
  EXPECT_FALSE(PC::bikeActivated);
  EXPECT_FALSE(PC::playerDied || PC::fallBack);
  EXPECT_EQ(PC::state, CharacterState::Run);
  EXPECT_TRUE(GameScript::callReplacePathsForPowers);
  EXPECT_FALSE(PC::hidePowerButtons);
  EXPECT_TRUE(pc->shadow->renderer().enabled);
  EXPECT_EQ(pc->playerBike, nullptr);
  EXPECT_EQ(scene->objects().size(), objects - 1);  // the bike went at the end of the frame
}

// Ending the bike at game speed 0 must not switch the character to running. The change waits, here
// through three frames, and comes in the first frame after the speed is above zero again.
TEST_F(PowerUpsTest, BikeEndedWhileStoppedRunsOnceTheGameMovesAgain) {
  bootPlayer();
  PC::bike = true;
  runTo(100);
  GameScript::gameSpeed = 0;  // a collision stopped the run
  pc->DestroyBike();
  EXPECT_EQ(PC::state, CharacterState::Bike);
  step(3);
  EXPECT_EQ(PC::state, CharacterState::Bike);
  GameScript::gameSpeed = 1;
  step();
  EXPECT_EQ(PC::state, CharacterState::Run);
}

TEST_F(PowerUpsTest, GliderClimbsAndSteersByTilt) {
  bootPlayer();
  PC::glider = true;
  runTo(100);
  ASSERT_EQ(PC::state, CharacterState::Glider);
  // Climbs 3 % of the way to the flight height each frame.
  const double y0 = me->position().y;
  step();
  // From height 0 the first frame would climb 80 * 0.03 = 2.4. The climb slows as the gap closes,
  // so the expectation is worked out from the height just before the step.
  EXPECT_NEAR(me->position().y, y0 + (80 - y0) * 0.03, 1e-6);

  struct Tilt {
    double ax, dx;
  };
  // Tilts of 0.15 and -0.2 fall in a dead zone and move nothing. A tilt of 0.5 moves 0.5 * 2 * 35
  // / 30, about 1.17 a frame, and a tilt of 3 counts as 1, about 2.33.
  const Tilt tilts[] = {{0.15, 0}, {-0.2, 0}, {0.5, 0.5 * 2 * 35 / 30.0}, {-0.5, -0.5 * 2 * 35 / 30.0},
                        {3, 2 * 35 / 30.0}};
  for (const Tilt& t : tilts) {
    SCOPED_TRACE(t.ax);
    engine::Input::setAcceleration(Vec3(t.ax, 0, 0));
    const double x0 = me->position().x;
    step();
    EXPECT_NEAR(me->position().x, x0 + t.dx, 1e-6);
  }
  engine::Input::setAcceleration(Vec3(3, 0, 0));
  // At about 2.33 a frame, 30 frames would cover 70, far more than the way to the edge. Crossing
  // back from 15 to -15 takes 13 frames, so both runs end held at the limit.
  step(30);
  EXPECT_DOUBLE_EQ(me->position().x, 15);
  engine::Input::setAcceleration(Vec3(-3, 0, 0));
  step(30);
  EXPECT_DOUBLE_EQ(me->position().x, -15);
}

TEST_F(PowerUpsTest, GliderEndDropsTheCharacterToTheCentre) {
  bootPlayer();
  PC::glider = true;
  runTo(100);
  GameObject* g = pc->playerGlider;
  ASSERT_NE(g, nullptr);
  GameScript::coinsAdded = true;
  PC::lane = velmora::Lane::Left;
  // One past the end of a flight that began at 100 and lasts 2000. The lane and coinsAdded were
  // set to other values above, so the checks below see them change.
  runTo(100 + 2000 + 1);
  EXPECT_FALSE(PC::gliderActivated);
  EXPECT_EQ(pc->playerGlider, nullptr);
  EXPECT_EQ(PC::lane, velmora::Lane::Center);
  EXPECT_EQ(PC::state, CharacterState::Fall);
  EXPECT_FALSE(GameScript::coinsAdded);
  for (const auto& o : scene->objects()) EXPECT_NE(o->name(), "Glider");
}

TEST_F(PowerUpsTest, FlashesLastThreeHundredthsOfASecond) {
  bootPlayer();
  struct Flash {
    bool* flag;
    GameObject* effect;
  };
  // Points at the static flags themselves, so the loop can raise a flag and watch the character's
  // update clear it.
  const Flash flashes[] = {{&PC::collectCoin, pc->coinEffect},
                           {&PC::collectMagnet, pc->magnetEffect},
                           {&PC::collectDiamond, pc->diamondEffect}};
  for (const Flash& f : flashes) {
    *f.flag = true;
    PC::effectTime = engine::Time::time();
    step();  // 1/60 s later: shown
    EXPECT_TRUE(f.effect->renderer().enabled);
    EXPECT_TRUE(*f.flag);
    step();  // 2/60 s: shown once more, then cleared
    EXPECT_TRUE(f.effect->renderer().enabled);
    EXPECT_FALSE(*f.flag);
    step();
    EXPECT_FALSE(f.effect->renderer().enabled);
  }
}

// Level 9 must read as the top level, 8000, and level -2 as the bottom one, 2000, so a profile
// edited from outside cannot index past the upgrade table.
TEST_F(PowerUpsTest, UpgradeLevelsOutsideTheTableAreHeldToIt) {
  profile.setInt("MagnetLevel", 9);
  profile.setInt("GliderLevel", -2);
  bootPlayer();
  pc->GetUpgrades();
  EXPECT_EQ(PC::magnetDistance, 8000);
  EXPECT_EQ(PC::gliderDistance, 2000);
}

}  // namespace

// ---- In the whole game -------------------------------------------------------------------------

namespace {

// Runs the whole game, since the coin trail is laid by the track and not by the character. The
// trail is checked by its positions and by object ids, which tell the coins of one flight from
// those of another.
class PowerUpsInGameTest : public testing_support::GameFixture {
 protected:
  void startRunning() {
    GameScript::isTutorialOn = false;
    PC::startGame = true;
    step();
    PC::playerLookBack = true;  // the chaser's signal, raised by hand here
    // The frame limits make a start that hangs fail the test instead of looping. The run must have
    // begun before the camera is waited for.
    ASSERT_TRUE(stepUntil([] { return PC::playerRun; }, 120));
    ASSERT_TRUE(stepUntil([] { return velmora::CameraScript::cameraSet; }, 600));
  }
  std::vector<velmora::CollectiblesScript*> looseCoins() {
    std::vector<velmora::CollectiblesScript*> out;
    for (auto* c : eng->scene().findAll<velmora::CollectiblesScript>())
      if (c->collectibleType == velmora::CollectiblesScript::Collectibles::Coin1 && !c->gameObject().destroyed())
        out.push_back(c);
    return out;
  }
  // Checks the trail laid ahead of `from`; returns the ids of its coins.
  std::set<uint32_t> checkTrail(double from, const std::set<uint32_t>& older) {
    std::set<uint32_t> ids;
    double base = 1e18;
    // Finds the nearest new coin, which serves as the origin of the trail. With no new coin the
    // base stays at 1e18 and the distance check below fails.
    for (auto* c : looseCoins())
      if (!older.count(c->gameObject().id())) base = std::min(base, c->gameObject().position().z);
    EXPECT_NEAR(base - from, 400, 10);
    std::set<int> segments;
    for (auto* c : looseCoins()) {
      if (older.count(c->gameObject().id())) continue;
      const Vec3 p = c->gameObject().position();
      ids.insert(c->gameObject().id());
      const double off = p.z - base;
      // The trail comes in stretches of 400. A coin 1225 past the first lies in stretch 3, 25 into
      // it. The set built here must hold stretches 0 to 3, so a missing one is noticed.
      const int k = static_cast<int>(off / 400);
      segments.insert(k);
      EXPECT_LE(off - 400 * k, 380 + 1e-6);
      EXPECT_LE(off, 1580 + 1e-6);  // 1980 ahead of where the flight began, at the most
      EXPECT_DOUBLE_EQ(p.y, 80);
    }
    EXPECT_EQ(segments, (std::set<int>{0, 1, 2, 3}));
    return ids;
  }
};

TEST_F(PowerUpsInGameTest, GliderTrailIsLaidOncePerFlight) {
  boot();
  startRunning();
  // The numbers in checkTrail() fit a flight of this length, so another upgrade level must fail
  // here and not there.
  ASSERT_EQ(PC::gliderDistance, 2000);
  PC::glider = true;
  ASSERT_TRUE(stepUntil([] { return GameScript::coinsAdded; }, 5));
  std::set<uint32_t> first = checkTrail(PC::positionWhenGliderActivated, {});

  // Later frames of the same flight lay nothing more.
  step(60);
  // Tests for membership and not for equal sets, because coins collected during the flight may be
  // gone by now.
  for (auto* c : looseCoins()) EXPECT_TRUE(first.count(c->gameObject().id()));

  ASSERT_TRUE(stepUntil([] { return !PC::gliderActivated; }, 800));
  EXPECT_FALSE(GameScript::coinsAdded);
  PC::glider = true;
  ASSERT_TRUE(stepUntil([] { return GameScript::coinsAdded; }, 5));
  // Coins of the first flight may still be in the scene, so their ids are passed in to be skipped.
  std::set<uint32_t> second = checkTrail(PC::positionWhenGliderActivated, first);
  EXPECT_FALSE(second.empty());
}

}  // namespace
