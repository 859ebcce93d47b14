// Pick-ups on a small scene of their own: what each kind does when taken, track coins coming
// back with their piece, the power-up pool, the magnet's pull and the end of the run.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "engine/Audio.h"
#include "engine/Collider.h"
#include "engine/Level.h"
#include "engine/Registry.h"
#include "engine/Scene.h"
#include "engine/Time.h"
#include "missions/MissionsPack.h"
#include "objects/CollectiblesScript.h"
#include "platform/Platform.h"
#include "platform/headless/Headless.h"
#include "presentation/CameraScript.h"
#include "presentation/CollectibleSoundManager.h"
#include "runner/PlayerController.h"
#include "track/GameScript.h"
#include "track/PathObject.h"

namespace {

using engine::GameObject;
using engine::Vec3;
using velmora::CollectiblesScript;
using velmora::GameScript;
using velmora::MissionsPack;
using Kind = CollectiblesScript::Collectibles;
using PC = velmora::PlayerController;

// There is no player component in this scene. Tests write the static run state of PlayerController
// themselves and move playerZ by hand, so a pick-up sees exactly the distances a test gives it.
class CollectiblesTest : public ::testing::Test {
 protected:
  platform::RecordingAudio audio;
  std::unique_ptr<engine::Scene> scene;
  velmora::CollectibleSoundManager* sounds = nullptr;

  void SetUp() override {
    // The run state is static and outlives a test, so it is reset before the scene is built and
    // again after it is gone.
    engine::Registry::resetAll();
    platform::Services::audio = &audio;
    scene = std::make_unique<engine::Scene>();
    engine::Level::setActiveScene(scene.get());
    GameObject& s = scene->create("CollectibleSounds");
    s.addAudio();
    sounds = static_cast<velmora::CollectibleSoundManager*>(
        &scene->add(s, std::make_unique<velmora::CollectibleSoundManager>(), "CollectibleSoundManager"));
    // The recorder reports clips by these names, which is what lastSound() compares: "coin" for
    // coins and "magnet" for the other kinds in the table.
    sounds->audioClip = {"coin", "magnet"};
    // Track coins wait until the camera has settled, so tests start with it settled. The waiting
    // test lowers the flag itself.
    velmora::CameraScript::cameraSet = true;
    scene->setUpNew();
  }
  void TearDown() override {
    // The scene is destroyed while the active-scene pointer and the audio service are still set.
    // Both pointers must then be cleared, since the recorder is a member of the fixture and dies
    // with it.
    scene.reset();
    engine::Level::setActiveScene(nullptr);
    platform::Services::audio = nullptr;
    engine::Registry::resetAll();
  }

  // `at` is local to the parent if there is one, otherwise a world position. Kind and position
  // must be set before setUpNew(), because the set-up records a coin's place on its piece. A
  // power-up is parked and switched off by that same set-up, so tests that need it in play place
  // and activate it again afterwards.
  CollectiblesScript& make(Kind kind, const Vec3& at, GameObject* parent = nullptr) {
    GameObject& o = scene->create("Pickup", parent);
    if (parent) o.setLocalPosition(at);
    else o.setPosition(at);
    engine::BoxCollider& c = o.addCollider();
    c.isTrigger = true;
    c.size = Vec3(4, 4, 4);
    auto& cs = static_cast<CollectiblesScript&>(scene->add(o, std::make_unique<CollectiblesScript>(), "CollectiblesScript"));
    cs.collectibleType = kind;
    scene->setUpNew();
    return cs;
  }
  void step(int n = 1) {
    for (int i = 0; i < n; ++i) {
      // The clock moves before the scene does, so scripts read the time of the frame they are
      // running in.
      engine::Time::advance();
      scene->step(engine::Time::deltaTime());
    }
  }
  // Gives "" when nothing has been played, so a missing sound shows up as a failed comparison
  // instead of a read from an empty list.
  std::string lastSound() const { return audio.events.empty() ? "" : audio.events.back().clip; }
};

// A copy of the mission counters by value. Taking one before and one after a pick-up lets the test
// compare differences, and a counter has to be listed here for an unwanted change to it to be
// noticed.
std::map<std::string, int> counters() {
  return {{"mission1_Coins", MissionsPack::mission1_Coins},
          {"mission1_Diamonds", MissionsPack::mission1_Diamonds},
          {"mission2_GliderCoins", MissionsPack::mission2_GliderCoins},
          {"mission2_MagnetCoins", MissionsPack::mission2_MagnetCoins},
          {"mission2_Skates", MissionsPack::mission2_Skates},
          {"mission4_Handi", MissionsPack::mission4_Handi},
          {"mission5_Diamond", MissionsPack::mission5_Diamond}};
}

// One row holds the state before the pick-up and the result expected after it. Coins, diamonds and
// flags are absolute values, since the run state is reset before each row, while mission counters
// are given as increases.
struct PickUpCase {
  const char* what;
  Kind kind;
  int pack;
  bool bike, glider, magnet;
  int coins, diamonds;
  // Flags raised: collectCoin, collectMagnet, collectDiamond, magnetActivated, diamondActivated, skates, glider.
  bool fCoin, fMagnet, fDiamond, aMagnet, aDiamond, rSkates, rGlider;
  // A counter left out of this map is expected not to change at all, so an empty map is a real
  // check.
  std::map<std::string, int> counted;  // counter -> increase
  const char* sound;
  std::map<std::string, int> preset;  // counters set before the pick-up
};

// The rows pair each rule with its exception. A coin on the bike is worth 4 to the player but 1 to
// the mission; a mega coin stays at 1000 on the bike. Counters stop at their limit: with 2000
// glider coins or 10 diamonds already counted, the pick-up still pays out but the counter does not
// move. Skates and the glider raise the coin and magnet signals too, and a mega coin raises the
// diamond signal without giving a diamond.
const PickUpCase kPickUps[] = {
    {"track coin, pack 1", Kind::Coin, 1, false, false, false, 1, 0, true, false, false, false, false, false, false,
     {{"mission1_Coins", 1}}, "coin", {}},
    {"loose coin on the bike", Kind::Coin1, 1, true, false, false, 4, 0, true, false, false, false, false, false, false,
     {{"mission1_Coins", 1}}, "coin", {}},
    {"coin gliding with the magnet, pack 2", Kind::Coin, 2, false, true, true, 1, 0, true, false, false, true, false,
     false, false, {{"mission2_GliderCoins", 1}, {"mission2_MagnetCoins", 1}}, "coin", {}},
    {"coin gliding at the glider limit", Kind::Coin, 2, false, true, false, 1, 0, true, false, false, false, false,
     false, false, {}, "coin", {{"mission2_GliderCoins", 2000}}},
    {"coin, pack 3 counts nothing", Kind::Coin1, 3, false, false, false, 1, 0, true, false, false, false, false, false,
     false, {}, "coin", {}},
    {"magnet", Kind::Magnet, 1, false, false, false, 0, 0, false, true, false, true, false, false, false, {}, "magnet", {}},
    {"diamond, pack 1", Kind::Diamond, 1, false, false, false, 0, 1, false, false, true, false, true, false, false,
     {{"mission1_Diamonds", 1}}, "magnet", {}},
    {"diamond, pack 1 at 10", Kind::Diamond, 1, false, false, false, 0, 1, false, false, true, false, true, false, false,
     {}, "magnet", {{"mission1_Diamonds", 10}}},
    {"diamond, pack 5", Kind::Diamond, 5, false, false, false, 0, 1, false, false, true, false, true, false, false,
     {{"mission5_Diamond", 1}}, "magnet", {}},
    {"skates, pack 2", Kind::Skates, 2, false, false, false, 0, 0, true, true, false, false, false, true, false,
     {{"mission2_Skates", 1}}, "magnet", {}},
    {"mega coin, pack 1", Kind::MegaCoin, 1, false, false, false, 1000, 0, false, false, true, false, false, false,
     false, {{"mission1_Coins", 1000}}, "magnet", {}},
    {"mega coin on the bike, pack 4", Kind::MegaCoin, 4, true, false, false, 1000, 0, false, false, true, false, false,
     false, false, {{"mission4_Handi", 1}}, "magnet", {}},
    {"glider", Kind::GliderCollectible, 1, false, false, false, 0, 0, true, true, false, false, false, false, true, {},
     "magnet", {}},
};

TEST_F(CollectiblesTest, EachKindCountsRaisesAndSounds) {
  for (const PickUpCase& c : kPickUps) {
    SCOPED_TRACE(c.what);
    engine::Registry::resetAll();
    // Put back by hand after the reset, because the sound manager in the scene is not set up a
    // second time.
    velmora::CollectibleSoundManager::collectibleSoundManager = sounds;
    audio.events.clear();
    MissionsPack::currMission = c.pack;
    PC::bikeActivated = c.bike;
    PC::gliderActivated = c.glider;
    PC::magnetActivated = c.magnet;
    PC::playerZ = 480;
    // Presets are applied by name, and these two names are the ones understood. A row that presets
    // another counter needs a line here as well, or its preset is silently ignored.
    for (const auto& [name, v] : c.preset) {
      if (name == "mission1_Diamonds") MissionsPack::mission1_Diamonds = v;
      if (name == "mission2_GliderCoins") MissionsPack::mission2_GliderCoins = v;
    }
    // Lets some time pass first, so that `now` is a value the pick-up has to write into
    // effectTime.
    step(3);
    const double now = engine::Time::time();
    auto before = counters();

    CollectiblesScript& cs = make(c.kind, Vec3(0, 0, 500));
    // The callback is called directly, with no collision and no frame in between, so the checks
    // below see its immediate effect. It also works on the power-ups that their set-up has
    // switched off.
    cs.onTriggerEnter(cs.gameObject());

    EXPECT_EQ(GameScript::currentCoinsCollected, c.coins);
    EXPECT_EQ(GameScript::currentDiamondsCollected, c.diamonds);
    EXPECT_EQ(PC::collectCoin, c.fCoin);
    EXPECT_EQ(PC::collectMagnet, c.fMagnet);
    EXPECT_EQ(PC::collectDiamond, c.fDiamond);
    // The state afterwards, not a change: in the row gliding with the magnet it is true because
    // the magnet was already on.
    EXPECT_EQ(PC::magnetActivated, c.aMagnet);
    EXPECT_EQ(PC::diamondActivated, c.aDiamond);
    EXPECT_EQ(PC::skates, c.rSkates);
    EXPECT_EQ(PC::glider, c.rGlider);
    // The time is stamped for every kind, not just for power-ups.
    EXPECT_DOUBLE_EQ(PC::effectTime, now);
    if (c.kind == Kind::Magnet) {
      EXPECT_DOUBLE_EQ(PC::positionWhenMagnetActivated, 480);
    }
    if (c.kind == Kind::Diamond) {
      EXPECT_DOUBLE_EQ(PC::timeSinceDiamondActivated, now);
    }
    auto after = counters();
    // Walks through all the listed counters, so progress credited to the wrong mission fails the
    // row too.
    for (const auto& [name, v] : after) {
      auto it = c.counted.find(name);
      EXPECT_EQ(v - before[name], it == c.counted.end() ? 0 : it->second) << name;
    }
    EXPECT_EQ(lastSound(), c.sound);

    // Where the object goes: a track coin stays hidden in place, the rest leave the run.
    GameObject& o = cs.gameObject();
    if (c.kind == Kind::Coin) {
      EXPECT_FALSE(o.renderer().enabled);
      EXPECT_EQ(o.position(), Vec3(0, 0, 500));
      EXPECT_TRUE(o.activeSelf());
    } else {
      EXPECT_EQ(o.position(), CollectiblesScript::parkingPoint);
      EXPECT_TRUE(cs.stateReset);
      EXPECT_FALSE(o.activeSelf());
    }
  }
}

TEST_F(CollectiblesTest, LooseCoinIsGoneAfterTheFrameItWasTaken) {
  CollectiblesScript& cs = make(Kind::Coin1, Vec3(0, 0, 50));
  GameObject* o = &cs.gameObject();
  const size_t before = scene->objects().size();
  cs.onTriggerEnter(*o);
  // Right after being taken the coin is still in the scene. It is removed in the course of the
  // next step, so the callback never destroys the object it is running on.
  EXPECT_EQ(scene->objects().size(), before);
  step();
  EXPECT_EQ(scene->objects().size(), before - 1);
}

TEST_F(CollectiblesTest, TakenTrackCoinCountsOnceUntilItsPieceReturns) {
  GameObject& piece = scene->create("Piece");
  piece.setPosition(Vec3(0, 0, 1000));
  auto& path = static_cast<velmora::PathObject&>(scene->add(piece, std::make_unique<velmora::PathObject>(), "PathObject"));
  path.activated = true;
  CollectiblesScript& coin = make(Kind::Coin, Vec3(15, 2, 100), &piece);
  // The set-up finds the piece through the parent and remembers the coin's local position. Both
  // are needed later to put the coin back when the piece is recycled.
  EXPECT_EQ(coin.nextPointObject, &path);
  EXPECT_EQ(coin.localPositionOnStart, Vec3(15, 2, 100));
  // The coin stands at 1000 + 100 = 1100, so the character is 10 short of it and the coin has gone
  // live.
  PC::playerZ = 1090;
  step();
  EXPECT_FALSE(coin.stateReset);

  coin.onTriggerEnter(coin.gameObject());
  coin.onTriggerEnter(coin.gameObject());  // run through again
  // The second entry is ignored because the coin is already taken, although its object is still
  // active in place.
  EXPECT_EQ(GameScript::currentCoinsCollected, 1);
  EXPECT_FALSE(coin.gameObject().renderer().enabled);
  // Taken, it stays where it was, even under the magnet.
  PC::magnetActivated = true;
  step();
  EXPECT_EQ(coin.gameObject().position(), Vec3(15, 2, 1100));
  PC::magnetActivated = false;

  // The piece is recycled: the coin shows again at its place on the piece.
  path.activated = false;
  piece.setPosition(Vec3(0, 0, -15000));
  step();
  // stateReset means put back and waiting. It stays true until the piece is activated again, and
  // it is cleared in the first frame after that.
  EXPECT_TRUE(coin.stateReset);
  EXPECT_TRUE(coin.gameObject().renderer().enabled);
  EXPECT_EQ(coin.gameObject().localPosition(), Vec3(15, 2, 100));

  // Laid again further on: live and takeable once more.
  piece.setPosition(Vec3(0, 0, 3000));
  path.activated = true;
  step();
  EXPECT_FALSE(coin.stateReset);
  EXPECT_EQ(coin.gameObject().position(), Vec3(15, 2, 3100));
  coin.onTriggerEnter(coin.gameObject());
  EXPECT_EQ(GameScript::currentCoinsCollected, 2);
}

// The piece is activated and the magnet is on throughout, with the character 10 from the coin, so
// a coin that did not wait would be pulled and spun in these frames. First the negative z holds it
// back, then the camera.
TEST_F(CollectiblesTest, TrackCoinWaitsBeforeTheStartAndTheCountdown) {
  GameObject& piece = scene->create("Piece");
  piece.setPosition(Vec3(0, 0, -300));
  auto& path = static_cast<velmora::PathObject&>(scene->add(piece, std::make_unique<velmora::PathObject>(), "PathObject"));
  path.activated = true;
  CollectiblesScript& coin = make(Kind::Coin, Vec3(0, 2, 100), &piece);  // at z = -200
  const engine::Quat turned = coin.gameObject().rotation();
  PC::magnetActivated = true;
  PC::playerZ = -190;
  step(3);
  EXPECT_EQ(coin.gameObject().position(), Vec3(0, 2, -200));
  EXPECT_EQ(coin.gameObject().rotation(), turned);
  EXPECT_TRUE(coin.stateReset);

  // At positive z but before the camera has settled it waits too.
  piece.setPosition(Vec3(0, 0, 300));
  velmora::CameraScript::cameraSet = false;
  PC::playerZ = 390;
  step();
  EXPECT_EQ(coin.gameObject().position(), Vec3(0, 2, 400));
  velmora::CameraScript::cameraSet = true;
  step();
  // With the same positions and the camera now settled, a single frame of the magnet's pull is
  // enough to move it.
  EXPECT_NE(coin.gameObject().position(), Vec3(0, 2, 400));
}

TEST_F(CollectiblesTest, PassedPowerUpGoesBackToThePoolAndIsUsedAgain) {
  CollectiblesScript& magnet = make(Kind::Magnet, Vec3(0, 0, 0));
  GameObject& o = magnet.gameObject();
  // The set-up itself parks the power-up and switches it off, whatever position it was created at.
  EXPECT_FALSE(o.activeSelf());
  EXPECT_TRUE(magnet.stateReset);

  // The track places it on a piece's power-up point and switches it on.
  o.setPosition(Vec3(15, 0, 600));
  o.setActive(true);
  PC::playerZ = 550;
  step();
  EXPECT_FALSE(magnet.stateReset);
  // The limit is 100 behind the character: at 699 the magnet standing at 600 is 99 behind and
  // stays in play, at 700 it goes back to the pool.
  PC::playerZ = 699;
  step();
  EXPECT_TRUE(o.activeSelf());
  PC::playerZ = 700;
  step();
  EXPECT_TRUE(magnet.stateReset);
  EXPECT_FALSE(o.activeSelf());
  EXPECT_EQ(o.position(), CollectiblesScript::parkingPoint);
  // Being passed returns the magnet without its effect; that comes from the trigger callback.
  EXPECT_FALSE(PC::magnetActivated);

  o.setPosition(Vec3(-15, 0, 2000));
  o.setActive(true);
  PC::playerZ = 1990;
  step();
  EXPECT_FALSE(magnet.stateReset);
  magnet.onTriggerEnter(o);
  EXPECT_TRUE(PC::magnetActivated);
  EXPECT_TRUE(magnet.stateReset);

  // A second magnet while the first is on moves the start of the magnet's distance.
  o.setPosition(Vec3(0, 0, 2600));
  o.setActive(true);
  PC::playerZ = 2590;
  step();
  magnet.onTriggerEnter(o);
  EXPECT_DOUBLE_EQ(PC::positionWhenMagnetActivated, 2590);
}

TEST_F(CollectiblesTest, MagnetPullsByDistanceBand) {
  struct Band {
    double ahead, factor;
  };
  // Distance ahead and the share of the remaining way covered in one frame: 0.3 at 30 and 40, 0.2
  // at 50 and 60, 0.1 at 70 and 80, nothing at 90. A coin 30 behind is still pulled with 0.3, but
  // one 150 behind has been passed by more than 100 and is removed instead.
  const Band bands[] = {{30, 0.3}, {40, 0.3}, {50, 0.2}, {60, 0.2}, {70, 0.1}, {80, 0.1}, {90, 0}, {-30, 0.3}, {-150, 0.3}};
  PC::magnetActivated = true;
  PC::playerX = 0;
  PC::playerY = 0;
  PC::playerZ = 1000;
  for (const Band& b : bands) {
    SCOPED_TRACE(b.ahead);
    const Vec3 start(15, 2, 1000 + b.ahead);
    CollectiblesScript& coin = make(Kind::Coin1, start);
    GameObject& o = coin.gameObject();
    const engine::Quat before = o.rotation();
    const size_t objects = scene->objects().size();
    step();
    if (b.ahead <= -100) {
      EXPECT_EQ(scene->objects().size(), objects - 1);  // left behind: a loose coin is gone
      continue;
    }
    // The pull aims 5 above and 10 ahead of the character, not at its feet. For the coin 30 ahead
    // that gives (15, 2, 1030) moving 0.3 of the way to (0, 5, 1010), which is (10.5, 2.9, 1024).
    const Vec3 target(0, 5, 1010);
    const Vec3 expected = start + (target - start) * b.factor;
    EXPECT_NEAR(o.position().x, expected.x, 1e-9);
    EXPECT_NEAR(o.position().y, expected.y, 1e-9);
    EXPECT_NEAR(o.position().z, expected.z, 1e-9);
    // Spun by 0.1 radian about the vertical axis.
    const double turned = glm::angle(glm::inverse(before) * o.rotation());
    // The angle is taken between the rotations before and after the frame, so the coin's starting
    // rotation does not matter. It holds at 90 ahead as well: a coin spins even when it is not
    // pulled.
    EXPECT_NEAR(turned, 0.1, 1e-6);
    // Removed by hand so that the next band starts without this coin and its object count is not
    // disturbed.
    scene->destroyImmediate(&o);
  }
}

TEST_F(CollectiblesTest, EndCutsceneParksPowerUpsAndLooseCoinsButNotTrackCoins) {
  CollectiblesScript& skates = make(Kind::Skates, Vec3(0, 0, 0));
  skates.gameObject().setPosition(Vec3(0, 0, 300));
  skates.gameObject().setActive(true);
  CollectiblesScript& loose = make(Kind::Coin1, Vec3(0, 80, 320));
  CollectiblesScript& coin = make(Kind::Coin, Vec3(15, 0, 340));
  // Everything lies ahead of the character here, so nothing is parked for having been passed; the
  // cutscene alone does it.
  PC::playerZ = 250;
  PC::endCutscene = true;
  step();
  for (CollectiblesScript* c : {&skates, &loose}) {
    EXPECT_EQ(c->gameObject().position(), CollectiblesScript::parkingPoint);
    EXPECT_TRUE(c->stateReset);
    // Unlike a power-up that was passed or taken, these are moved away but left switched on.
    EXPECT_TRUE(c->gameObject().activeSelf());
  }
  EXPECT_EQ(coin.gameObject().position(), Vec3(15, 0, 340));
}

TEST_F(CollectiblesTest, GlowOfAPowerUpSpinsAboutTheForwardAxis) {
  CollectiblesScript& d = make(Kind::Diamond, Vec3(0, 0, 0));
  GameObject& glow = scene->create("Glow", &d.gameObject());
  glow.setLocalPosition(Vec3(0, 3, 0));
  d.glowEffect = &glow;
  // The set-up has parked the diamond and switched it off, so it is placed and activated again;
  // otherwise the glow would not be turned.
  d.gameObject().setPosition(Vec3(0, 0, 400));
  d.gameObject().setActive(true);
  PC::playerZ = 300;
  step();
  const Vec3 axis = glm::axis(glow.rotation());
  EXPECT_NEAR(glm::angle(glow.rotation()), 0.05, 1e-6);
  // The sign is dropped because a turn either way about the forward axis is accepted; what matters
  // is that the axis is z and no other.
  EXPECT_NEAR(std::abs(axis.z), 1, 1e-6);
  EXPECT_EQ(glow.position(), Vec3(0, 3, 400));
}

}  // namespace
