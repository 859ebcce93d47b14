// Engine behaviours the game relies on: the clock, clips, contacts, activity, destruction, routines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Animation.h"
#include "engine/Collider.h"
#include "engine/Engine.h"
#include "engine/Level.h"
#include "engine/Log.h"
#include "engine/Random.h"
#include "engine/Registry.h"
#include "engine/Routine.h"
#include "engine/Scene.h"
#include "engine/Time.h"

using namespace engine;

namespace {

// Test probe that records the calls the engine makes on it. Contacts and triggers keep the other
// object's name in order of arrival, so a test can check both who was met and how many callbacks
// came.
struct Counter : Component {
  int updates = 0, started = 0;
  std::vector<std::string> contacts, triggers;
  void start() override { ++started; }
  void update() override { ++updates; }
  void onContact(GameObject& o) override { contacts.push_back(o.name()); }
  void onTriggerEnter(GameObject& o) override { triggers.push_back(o.name()); }
};

class EngineTest : public ::testing::Test {
 protected:
  Scene scene;
  // The statics are reset before the scene becomes active, because the tests count on a known
  // start: the clock test expects exactly 1.0 s after its first 60 frames.
  void SetUp() override {
    Registry::resetAll();
    Level::setActiveScene(&scene);
  }
  // Runs while the scene member still exists. Routines go first, then the active-scene pointer is
  // cleared, so that it does not outlive the scene, which is destroyed along with the fixture.
  void TearDown() override {
    Routines::resetStatics();
    Level::setActiveScene(nullptr);
    Registry::resetAll();
  }
  // One frame is 1/60 s of game time at scale 1. The clock must advance first, since the scene is
  // stepped with the new delta; routines run last and so see what the components did in the same
  // frame.
  void frame(int n = 1) {
    for (int i = 0; i < n; ++i) {
      Time::advance();
      scene.step(Time::deltaTime());
      Routines::step();
    }
  }
  // The scene takes ownership, so the reference is good until the object is destroyed. The cast
  // holds because add() hands back the component just passed in. Setting up here means start() has
  // run before the first frame.
  Counter& counterOn(GameObject& o) {
    auto& c = static_cast<Counter&>(scene.add(o, std::make_unique<Counter>(), "Counter"));
    scene.setUpNew();
    return c;
  }
  // Positions in these tests leave no borderline cases: a player and the box it should meet are at
  // most 0.5 apart, and those it should miss are 10 or more away. The contacts expected are those
  // of a subject box, so the player is created with subject set.
  GameObject& box(const std::string& name, Vec3 pos, bool subject = false, bool trigger = false) {
    GameObject& o = scene.create(name);
    o.setPosition(pos);
    BoxCollider& c = o.addCollider();
    c.size = Vec3(2, 2, 2);
    c.subject = subject;
    c.isTrigger = trigger;
    return o;
  }
};

// The log keeps its most recent lines, in order, when more are written than it keeps.
TEST(EngineLog, KeepsTheMostRecentLinesInOrder) {
  engine::Log::setSink(nullptr);
  engine::Log::clear();
  // Half as many again as the log keeps, plus 7, so that old lines must be dropped and the count
  // does not end on a round boundary.
  const size_t n = engine::Log::kKept + engine::Log::kKept / 2 + 7;
  for (size_t i = 0; i < n; ++i) engine::Log::line("line ", i, i % 3 == 0 ? " and a part long enough to outgrow a slot of its own, once" : "");
  const auto lines = engine::Log::lines();
  // The log may drop old lines in bulk, so anything from half of kKept up to kKept is accepted.
  ASSERT_GE(lines.size(), engine::Log::kKept / 2);
  ASSERT_LE(lines.size(), engine::Log::kKept);
  const size_t first = n - lines.size();
  // Samples every 97th line. The search from index 5 starts after "line " and finds the space that
  // ends the number; a short line has none, and substr then takes the whole line.
  for (size_t i = 0; i < lines.size(); i += 97)
    EXPECT_EQ(lines[i].substr(0, lines[i].find(' ', 5)), "line " + std::to_string(first + i));
  // Expects the long tail on the last line, which holds when kKept is even: n - 1 is then 3 *
  // (kKept / 2) + 6, a multiple of 3. With kKept at 1000, n - 1 is 1506. An odd kKept would break
  // this check.
  EXPECT_EQ(lines.back().rfind("line " + std::to_string(n - 1) + " and", 0), 0u) << lines.back();
  EXPECT_TRUE(engine::Log::contains("line " + std::to_string(n - 2)));
  engine::Log::clear();
  EXPECT_TRUE(engine::Log::lines().empty());
}

TEST_F(EngineTest, TimeScaleZeroStopsTheGameClock) {
  frame(60);
  EXPECT_NEAR(Time::time(), 1.0, 1e-9);
  Time::setTimeScale(0);
  frame(30);
  EXPECT_NEAR(Time::time(), 1.0, 1e-9);
  EXPECT_EQ(Time::deltaTime(), 0.0);
  // At double speed 30 frames add 30 * 2 / 60 = 1 s, which takes the clock from 1.0 to 2.0.
  Time::setTimeScale(2);
  frame(30);
  EXPECT_NEAR(Time::time(), 2.0, 1e-9);
}

TEST_F(EngineTest, ClipsDoNotRewindAndOnceClipsStopAtTheirEnd) {
  auto& rig = ClipLibrary::rigs()["test"];
  // Keys are pairs of time and height: up to 10 at 0.25 s and back to 0 at 0.5 s.
  rig["jump"] = Clip{"jump", 0.5f, false, {{0, 0}, {0.25f, 10}, {0.5f, 0}}};
  rig["run"] = Clip{"run", 0.5f, true, {}};
  GameObject& o = scene.create("runner");
  AnimationPlayer& a = o.addAnimation();
  a.rig = "test";
  a.play("jump");
  frame(15);  // 0.25 s
  EXPECT_NEAR(o.localPosition().y, 10.0, 0.5);
  a.play("jump");  // already playing: keeps its position
  EXPECT_NEAR(a.time("jump"), 0.25f, 1e-3);
  // Fifteen more frames reach 0.5 s; the sixteenth takes the clip past its end whatever the
  // rounding.
  frame(16);
  EXPECT_FALSE(a.isPlaying("jump"));  // stopped, not looping
  EXPECT_FALSE(a.isPlayingAny());
  a.play("run");
  frame(90);
  EXPECT_TRUE(a.isPlaying("run"));  // a loop keeps playing
  a.setSpeed("jump", 2);
  a.play("jump");
  // 16 frames at speed 2 are 0.53 s of clip time, past its 0.5 s. At normal speed they would be
  // 0.27 s and the clip would still be playing.
  frame(16);
  EXPECT_FALSE(a.isPlaying("jump"));  // double speed: over in 0.25 s
  a.play("no-such-clip");
  EXPECT_FALSE(a.isPlayingAny());
  // The rigs are shared by the whole process, so the "test" rig would otherwise stay for later
  // tests.
  ClipLibrary::clear();
}

TEST_F(EngineTest, OneCallbackPerNewOverlapForBothObjects) {
  GameObject& player = box("player", Vec3(0, 0, 0), true);
  GameObject& bus = box("bus", Vec3(0, 0, 10));
  GameObject& coin = box("coin", Vec3(0, 0, 20), false, true);
  Counter& pc = counterOn(player);
  Counter& bc = counterOn(bus);
  frame();
  EXPECT_TRUE(pc.contacts.empty());
  player.setPosition(Vec3(0, 0, 9.5));
  frame(5);  // overlapping for five frames: one callback
  EXPECT_EQ(pc.contacts, std::vector<std::string>{"bus"});
  EXPECT_EQ(bc.contacts, std::vector<std::string>{"player"});
  player.setPosition(Vec3(0, 0, 20));
  frame();
  EXPECT_EQ(pc.triggers, std::vector<std::string>{"coin"});
  // Leaving and coming back is a new overlap.
  player.setPosition(Vec3(0, 0, 9.5));
  frame();
  EXPECT_EQ(pc.contacts.size(), 2u);
  // Disabled or inactive colliders give nothing.
  coin.collider()->enabled = false;
  bus.setActive(false);
  // Moves clear of everything first, so that the visits to 20 and 10 below would count as new
  // overlaps if the coin's collider or the bus still took part.
  player.setPosition(Vec3(0, 0, 40));
  frame();
  player.setPosition(Vec3(0, 0, 20));
  frame();
  player.setPosition(Vec3(0, 0, 10));
  frame();
  EXPECT_EQ(pc.contacts.size(), 2u);
  EXPECT_EQ(pc.triggers.size(), 1u);
}

TEST_F(EngineTest, ContactsFollowMovingParentsAndFarCollidersAreIgnored) {
  GameObject& player = box("player", Vec3(0, 0, 100), true);
  GameObject& piece = scene.create("piece");
  piece.setPosition(Vec3(0, 0, -15000));
  GameObject& car = box("car", Vec3(0, 0, 0));
  // With false the car keeps its local position of 0, so its world z becomes the piece's -15000
  // and later 100, right on the player.
  car.setParent(&piece, false);
  // Fills z from 5000 to 5897 with colliders, all far from the player at 100, so a search that
  // wrongly pairs distant boxes shows up in the contacts.
  for (int i = 0; i < 300; ++i) box("far" + std::to_string(i), Vec3(0, 0, 5000 + i * 3.0));
  Counter& pc = counterOn(player);
  frame();
  EXPECT_TRUE(pc.contacts.empty());
  piece.setPosition(Vec3(0, 0, 100));  // the piece brings its car onto the player
  frame();
  EXPECT_EQ(pc.contacts, std::vector<std::string>{"car"});
}

TEST_F(EngineTest, InactiveObjectsAreNotSteppedAndActivityIsInherited) {
  GameObject& parent = scene.create("page");
  GameObject& child = scene.create("button", &parent);
  Counter& c = counterOn(child);
  frame(2);
  EXPECT_EQ(c.updates, 2);
  parent.setActive(false);
  EXPECT_FALSE(child.activeInHierarchy());
  EXPECT_TRUE(child.activeSelf());
  frame(3);
  EXPECT_EQ(c.updates, 2);
  parent.setActive(true);
  frame();
  EXPECT_EQ(c.updates, 3);
  // Switching the parent off and on again does not repeat start().
  EXPECT_EQ(c.started, 1);
}

// A component that switches other objects on or off when it is stepped.
struct Switcher : Component {
  std::vector<std::pair<GameObject*, bool>> toDo;
  void update() override {
    for (auto& [o, on] : toDo) o->setActive(on);
    // Each request is carried out once; a test refills the list before the frame in which it
    // should act.
    toDo.clear();
  }
};

TEST_F(EngineTest, ActivityChangedDuringAFrameCountsForTheRestOfThatFrame) {
  // Must be created before the other two: the test relies on objects being stepped in order of
  // creation, so that the switch happens before their turn in the frame.
  GameObject& first = scene.create("first");
  auto& sw = static_cast<Switcher&>(scene.add(first, std::make_unique<Switcher>(), "Switcher"));
  GameObject& woken = scene.create("woken");
  GameObject& stopped = scene.create("stopped");
  Counter& w = counterOn(woken);
  Counter& s = counterOn(stopped);
  woken.setActive(false);
  frame(2);
  EXPECT_EQ(w.updates, 0);
  EXPECT_EQ(s.updates, 2);
  // Stepped after the switcher, in the same frame: woken runs, stopped does not.
  sw.toDo = {{&woken, true}, {&stopped, false}};
  frame();
  EXPECT_EQ(w.updates, 1);
  EXPECT_EQ(s.updates, 2);
  frame();
  EXPECT_EQ(w.updates, 2);
  EXPECT_EQ(s.updates, 2);
}

TEST_F(EngineTest, ATurnAboutTheVerticalLeavesPositionAndContactsAsTheyWere) {
  GameObject& player = box("player", Vec3(0, 0, 100), true);
  Counter& pc = counterOn(player);
  GameObject& piece = scene.create("piece");
  piece.setPosition(Vec3(0, 0, -15000));
  GameObject& coin = box("coin", Vec3(0, 0, 0), false, true);
  coin.setParent(&piece, false);
  frame();
  const Vec3 at = coin.position();
  const Quat turned = glm::angleAxis(0.1, Vec3(0, 1, 0)) * coin.rotation();
  // Takes degrees, while angleAxis above takes radians: 0.1 rad is about 5.73 degrees.
  coin.turnAboutVertical(0.1 * kRadToDeg);
  EXPECT_EQ(coin.position(), at);
  // The inverse of the expected turn times the actual one is the rotation left between them, whose
  // angle must be about zero.
  EXPECT_NEAR(glm::angle(glm::inverse(turned) * coin.rotation()), 0, 1e-9);
  piece.setPosition(Vec3(0, 0, 100));  // a turned coin still travels with its piece
  frame();
  EXPECT_EQ(pc.triggers, std::vector<std::string>{"coin"});
}

TEST_F(EngineTest, DestroyAtFrameEndVersusAtOnce) {
  // Destroys its target from inside a frame and looks for it by name straight afterwards, which
  // tells the two kinds of destruction apart. It sits on an object of its own, so the immediate
  // kind does not free the component that is running.
  struct Killer : Component {
    GameObject* target = nullptr;
    bool immediate = false;
    bool seenAfter = false;
    void update() override {
      if (!target) return;
      immediate ? gameObject().scene().destroyImmediate(target) : gameObject().scene().destroy(target);
      seenAfter = gameObject().scene().find("victim") != nullptr;
      // The pointer may already be dangling, and clearing it also keeps the first round's killer
      // idle in the second round.
      target = nullptr;
    }
  };
  for (bool immediate : {false, true}) {
    GameObject& victim = scene.create("victim");
    scene.create("child", &victim);
    GameObject& k = scene.create("killer");
    auto& killer = static_cast<Killer&>(scene.add(k, std::make_unique<Killer>(), "Killer"));
    scene.setUpNew();
    killer.target = &victim;
    killer.immediate = immediate;
    frame();
    EXPECT_EQ(killer.seenAfter, !immediate) << "immediate=" << immediate;
    EXPECT_EQ(scene.find("victim"), nullptr);
    EXPECT_EQ(scene.find("child"), nullptr);  // children go with their parent
  }
}

TEST_F(EngineTest, RoutinesWaitOnTheGameClockAndOnConditions) {
  std::vector<std::string> log;
  bool ready = false;
  GameObject& o = scene.create("o");
  Counter& owner = counterOn(o);
  // The coroutine reaches its captures through the lambda object, so the lambda must outlive every
  // wait. It is a named local for that reason; a temporary would leave the captures dangling at
  // the first resume.
  auto routine = [&]() -> Routine {
    log.push_back("begin");
    co_await WaitForSeconds{0.2};
    log.push_back("after 0.2 s");
    auto isReady = [&] { return ready; };
    co_await WaitUntil(isReady);
    log.push_back("ready");
  };
  Routines::start(&owner, routine());
  EXPECT_EQ(log, std::vector<std::string>{"begin"});  // runs at once up to the first wait
  // 0.2 s is 12 frames: 11 frames make 0.183 s and the routine still waits, the next one resumes
  // it.
  frame(11);
  EXPECT_EQ(log.size(), 1u);
  frame(1);
  ASSERT_EQ(log.size(), 2u);
  Time::setTimeScale(0);  // a paused clock holds the wait
  ready = true;
  frame(3);
  EXPECT_EQ(log.size(), 3u);  // conditions are tested every frame, clock or not
  EXPECT_EQ(Routines::running(), 0u);
  // A condition may own what it tests (a request, say) and keeps it alive while it waits.
  auto request = std::make_shared<bool>(false);
  // The request is passed as a parameter, not captured, so the coroutine's own frame holds a share
  // of it.
  auto owning = [&log](std::shared_ptr<bool> r) -> Routine {
    auto done = [r] { return *r; };
    co_await WaitUntil(done);
    log.push_back("request done");
  };
  Routines::start(&owner, owning(request));
  frame(2);
  *request = true;
  frame(1);
  EXPECT_EQ(log.back(), "request done");
  // The finished routine has released its copies, the parameter's and the condition's, leaving the
  // test's own pointer.
  EXPECT_EQ(request.use_count(), 1);
  // A routine of a destroyed component never resumes.
  Routines::start(&owner, routine());
  scene.destroyImmediate(&o);
  frame(20);
  EXPECT_EQ(log.back(), "begin");
}

TEST_F(EngineTest, SeededRandomIsRepeatableAndUniform) {
  Random::seed(42);
  std::vector<int> a;
  for (int i = 0; i < 100; ++i) a.push_back(Random::range(0, 5));
  Random::seed(42);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(Random::range(0, 5), a[i]);
  std::vector<int> hist(3, 0);
  // The upper bound is exclusive: a result of 3 would index past the histogram.
  for (int i = 0; i < 30000; ++i) ++hist[Random::range(0, 3)];
  // 30000 draws over 3 values give 10000 each with a standard deviation of about 82, so 400 is
  // nearly five deviations. The fixed seed makes the outcome the same on each run.
  for (int h : hist) EXPECT_NEAR(h, 10000, 400);
  EXPECT_EQ(Random::range(7, 7), 7);
}

TEST_F(EngineTest, OrbitTurnsPositionAndOrientation) {
  GameObject& cam = scene.create("cam");
  cam.setPosition(Vec3(0, 10, 20));
  cam.setRotation(eulerDegrees(0, 180, 0));
  // Half a turn about the vertical through the origin takes (0, 10, 20) to (0, 10, -20), and the
  // yaw goes from 180 to 360, which is 0.
  cam.rotateAround(Vec3(0, 0, 0), Vec3(0, 1, 0), 180);
  EXPECT_NEAR(cam.position().z, -20, 1e-9);
  EXPECT_NEAR(cam.position().y, 10, 1e-9);
  EXPECT_NEAR(eulerAnglesDegrees(cam.rotation()).y, 0, 1e-6);
}

}  // namespace

namespace {

struct Live : engine::Component {
  static inline Live* live = nullptr;
  void awake() override { live = this; }
  void onDestroy() override {
    // Clears the pointer just when it is still its own, so that destroying an older instance does
    // not wipe out a newer one.
    if (live == this) live = nullptr;
  }
};

TEST(EngineLevels, UnloadingALevelTellsEveryComponent) {
  engine::Scene scene;
  engine::GameObject& o = scene.create("holder");
  scene.add(o, std::make_unique<Live>(), "Live");
  scene.setUpNew();
  // Without this the last check would also pass if awake() had not run.
  ASSERT_NE(Live::live, nullptr);
  scene.unload();
  EXPECT_EQ(Live::live, nullptr);  // no live pointer survives its level
}

// A template's spare copies: built at load, brought in by instantiation, returned when destroyed.
struct SpareProbe : Component {
  // The answer reuse() gives for every copy: false makes a destroyed copy be dropped instead of
  // kept as a spare. Being static, it carries over between tests, so each test that uses it sets
  // it first.
  static inline bool reusable = true;
  static inline int starts = 0;
  int touched = 0;  // play state that reuse() must clear
  void start() override { ++starts; }
  void onTriggerEnter(GameObject&) override { ++touched; }
  bool reuse() override {
    touched = 0;
    return reusable;
  }
};
// Runs at static initialisation, so that the templates' JSON can name the type; the constant
// exists to hold the call's result.
const bool kSpareProbe = Registry::registerComponent("SpareProbe", [] { return std::make_unique<SpareProbe>(); });

TEST_F(EngineTest, SpareCopiesComeInWithFreshIdsAndGoBackWhenDestroyed) {
  SpareProbe::reusable = true;
  SpareProbe::starts = 0;
  Template t{"Probe", "test", Json::parse(R"({"name": "Probe", "collider": {"size": [2, 2, 2], "trigger": true},
                                             "components": [{"type": "SpareProbe"}]})")};
  GameObject& before = scene.create("before");
  const size_t inLevel = scene.objects().size();
  Level::prewarm(t, 2);
  EXPECT_EQ(scene.spareCount(&t), 2u);
  EXPECT_EQ(scene.objects().size(), inLevel) << "spares stay out of the level";
  EXPECT_EQ(scene.create("after").id(), before.id() + 1) << "spares take no ids while they wait";
  EXPECT_TRUE(scene.findAll<SpareProbe>().empty());
  EXPECT_EQ(SpareProbe::starts, 0);

  box("player", Vec3(0, 0, 50), true);
  GameObject* a = Level::instantiate(t, Vec3(0, 0, 50), identityQuat());
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(scene.spareCount(&t), 1u);
  EXPECT_EQ(SpareProbe::starts, 1);
  EXPECT_EQ(a->position(), Vec3(0, 0, 50));
  const uint32_t firstId = a->id();
  frame();
  ASSERT_EQ(a->get<SpareProbe>()->touched, 1) << "its collider is in the level";

  // Both are changed before the copy goes back, so that the checks on b below show they are
  // restored when it is taken again.
  a->setActive(false);
  a->setRendererEnabled(false);
  // Deferred, so the copy returns to the spares during the next frame, not here.
  scene.destroy(a);
  frame();
  EXPECT_EQ(scene.spareCount(&t), 2u);
  EXPECT_TRUE(scene.findAll<SpareProbe>().empty());

  GameObject* b = Level::instantiate(t, Vec3(0, 0, 50), identityQuat());
  ASSERT_EQ(b, a) << "the returned copy is taken again";
  EXPECT_GT(b->id(), firstId);
  EXPECT_TRUE(b->activeSelf());
  EXPECT_TRUE(b->renderer().enabled);
  EXPECT_EQ(SpareProbe::starts, 2);
  EXPECT_EQ(b->get<SpareProbe>()->touched, 0);
  frame();
  EXPECT_EQ(b->get<SpareProbe>()->touched, 1) << "a new overlap for the new copy";

  // A copy whose component cannot be put back is freed; with no spare left, a copy is built.
  SpareProbe::reusable = false;
  scene.destroyImmediate(b);
  EXPECT_EQ(scene.spareCount(&t), 1u);
  // Takes the last spare, so the next call has to build its copy.
  Level::instantiate(t, Vec3(0, 0, 0), identityQuat());
  GameObject* built = Level::instantiate(t, Vec3(0, 0, 0), identityQuat());
  ASSERT_NE(built, nullptr);
  EXPECT_EQ(scene.spareCount(&t), 0u);
  EXPECT_EQ(scene.findAll<SpareProbe>().size(), 2u);
  SpareProbe::reusable = true;
}

// A tree's spare (a root with a child) comes in as the copy built at that moment would: the
// same ids in the same order, its child's collider in the level, its set-up run once.
TEST_F(EngineTest, SpareTreesComeInAsFreshCopiesWouldAndGoBackWholeWhenDestroyed) {
  SpareProbe::reusable = true;
  SpareProbe::starts = 0;
  Template t{"Rider", "test", Json::parse(R"({"name": "Rider", "children": [
      {"name": "Seat", "position": [0, 0, 5], "collider": {"size": [2, 2, 2], "trigger": true},
       "components": [{"type": "SpareProbe"}]}]})")};
  GameObject& before = scene.create("before");
  const size_t inLevel = scene.objects().size();
  Level::prewarmTrees(t, 1);
  EXPECT_EQ(scene.treeSpareCount(&t), 1u);
  EXPECT_EQ(scene.objects().size(), inLevel) << "spares stay out of the level";
  EXPECT_TRUE(scene.findAll<SpareProbe>().empty());
  EXPECT_EQ(SpareProbe::starts, 0);

  // At 55 because the copies' roots go to 50 and the seat sits 5 further along.
  box("player", Vec3(0, 0, 55), true);
  // One spare exists, so this call takes it and the next one builds; the loop below holds both to
  // the same result.
  GameObject* spare = Level::instantiate(t, Vec3(0, 0, 50), identityQuat());
  GameObject* built = Level::instantiate(t, Vec3(0, 0, 50), identityQuat());
  ASSERT_NE(spare, nullptr);
  ASSERT_NE(built, nullptr);
  EXPECT_EQ(scene.treeSpareCount(&t), 0u);
  EXPECT_EQ(SpareProbe::starts, 2);
  for (GameObject* copy : {spare, built}) {
    ASSERT_EQ(copy->children().size(), 1u);
    GameObject* seat = copy->children()[0];
    EXPECT_EQ(seat->name(), "Seat");
    EXPECT_EQ(seat->position(), Vec3(0, 0, 55));
    EXPECT_EQ(seat->id(), copy->id() + 1);
  }
  // The player box took before + 1, so the spare's root is + 2 and its seat + 3, then the built
  // root + 4 and its seat + 5.
  EXPECT_EQ(spare->id(), before.id() + 2) << "after the player box, as a copy built then";
  EXPECT_EQ(built->id(), spare->id() + 2);
  frame();
  EXPECT_EQ(spare->children()[0]->get<SpareProbe>()->touched, 1) << "its collider is in the level";
  EXPECT_EQ(built->children()[0]->get<SpareProbe>()->touched, 1);

  // Changed while in play, then destroyed: the copy taken from the spares goes back whole and
  // comes in again as built; the one built in play is not kept.
  GameObject* seat = spare->children()[0];
  seat->setLocalPosition(Vec3(3, 3, 3));
  seat->setActive(false);
  seat->setRendererEnabled(false);
  scene.destroyImmediate(spare);
  EXPECT_EQ(scene.treeSpareCount(&t), 1u);
  EXPECT_EQ(scene.findAll<SpareProbe>().size(), 1u);
  scene.destroyImmediate(built);
  EXPECT_EQ(scene.treeSpareCount(&t), 1u);
  GameObject* again = Level::instantiate(t, Vec3(0, 0, 80), identityQuat());
  ASSERT_EQ(again, spare);
  ASSERT_EQ(again->children().size(), 1u);
  EXPECT_EQ(again->children()[0], seat);
  // 80 + 5: the seat is back at its template position, not at the (3, 3, 3) set in play.
  EXPECT_EQ(seat->position(), Vec3(0, 0, 85));
  EXPECT_TRUE(seat->activeInHierarchy());
  EXPECT_TRUE(seat->renderer().enabled);
  EXPECT_EQ(seat->id(), again->id() + 1);
  EXPECT_EQ(SpareProbe::starts, 3);
  EXPECT_EQ(seat->get<SpareProbe>()->touched, 0);
  // The first player is still at 55, away from the seat's new place, so a second one is needed for
  // the overlap.
  box("player2", Vec3(0, 0, 85), true);
  frame();
  EXPECT_EQ(seat->get<SpareProbe>()->touched, 1) << "its collider is in the level again";

  // A copy with a part that cannot be put back as built is dropped.
  SpareProbe::reusable = false;
  scene.destroyImmediate(again);
  EXPECT_EQ(scene.treeSpareCount(&t), 0u);
  EXPECT_TRUE(scene.findAll<SpareProbe>().empty());
}

}  // namespace
