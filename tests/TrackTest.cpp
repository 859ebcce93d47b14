// The road's streaming, its choice of pieces, the rebuilds and the level clock, on a small
// hand-built road: plain pieces 500 long, stepped frame by frame with the character's z moved
// by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>

#include "engine/GameObject.h"
#include "engine/Level.h"
#include "engine/Log.h"
#include "engine/Random.h"
#include "engine/Registry.h"
#include "engine/Scene.h"
#include "engine/Time.h"
#include "objects/AnimTriggers.h"
#include "objects/CollectiblesScript.h"
#include "platform/Platform.h"
#include "platform/headless/MemoryProfileStore.h"
#include "presentation/CameraScript.h"
#include "runner/PlayerController.h"
#include "track/GameScript.h"
#include "track/PathObject.h"

namespace velmora {
namespace {

using engine::GameObject;
using engine::Vec3;
using P = PlayerController;

// Pieces start at multiples of this when the road begins at z 0: the two blanks at 0 and 500, the
// first chosen pieces at 1000 and 1500. Several tests write 500 or positions derived from it as
// plain numbers, so a change here has to be carried into them.
constexpr double kLength = 500;

// The road, the character's position and the level live in static members, which would otherwise
// carry over from one test to the next. Tests therefore call build() on a fresh fixture and drive
// the statics directly. There is no player or camera component in the scene, so flags meant for
// those stay as GameScript or the test left them.
class TrackTest : public ::testing::Test {
 protected:
  platform::MemoryProfileStore profile;
  std::unique_ptr<engine::Scene> scene;
  GameScript* gs = nullptr;
  // Plain pointers to components the scene owns. build() fills the list and also hands a copy to
  // the track, so a test can look for pick-ups on the road itself.
  std::vector<CollectiblesScript*> powers;

  void SetUp() override {
    // The resets come before the scene is made, so its objects start from clean statics. Two tests
    // call SetUp() again in a loop, so it has to work on a fixture that has already been set up.
    engine::Registry::resetAll();
    engine::Time::resetStatics();
    engine::Log::setSink(nullptr);
    platform::Services::profile = &profile;
    scene = std::make_unique<engine::Scene>();
    engine::Level::setActiveScene(scene.get());
  }
  void TearDown() override {
    // The scene owns the objects and components, so gs, powers and the pieces remembered in seen
    // dangle from here on.
    scene.reset();
    engine::Level::setActiveScene(nullptr);
    // The service points at a member of this fixture, which dies with the test, so the pointer
    // must not outlive it.
    platform::Services::profile = nullptr;
    engine::Registry::resetAll();
  }

  // Makes one piece the track can lay. The end marker is a child of the piece, so its world
  // position moves along: a piece laid at 1000 has its end at 1500, which is where the next one
  // belongs.
  PathObject* piece(const std::string& name, bool powerUpPoint = false) {
    GameObject& o = scene->create(name);
    auto* p = static_cast<PathObject*>(&scene->add(o, std::make_unique<PathObject>(), "PathObject"));
    GameObject& end = scene->create("m_NextPoint", &o);
    end.setLocalPosition(Vec3(0, 0, kLength));
    p->m_NextPoint = &end;
    if (powerUpPoint) {
      GameObject& pp = scene->create("m_PowerUpPoint", &o);
      pp.setLocalPosition(Vec3(15, 0, 250));
      p->m_PowerUpPoint = &pp;
    }
    // Parked far behind the road and hidden, as a piece not in use. The steady running test checks
    // for exactly this z on pieces that are off the road.
    o.setPosition(Vec3(0, 0, -15000));
    o.setActive(false);
    return p;
  }

  // The sets hold indexes into listOfAllTemplates, 0 to 71. The defaults give a road with no
  // gates, no power-up points, no decorations and no tutorial.
  struct Options {
    std::set<int> roadGates;
    std::set<int> powerUpPoints;
    int powerCount = 0;
    bool tutorial = false;
    std::set<int> requiresDesign;
  };

  // 8 blank pieces, 72 numbered pieces "T00".."T71" (names with "road_gate" where asked), the
  // tutorial piece, and the track; then set-up.
  void build() { build(Options{}); }
  // The lists and isTutorialOn have to be filled in before setUpNew(), because that call already
  // lays the first two blank pieces. Tests that depend on chance seed the generator before calling
  // this, so that the same pieces come up in each run.
  void build(const Options& opt) {
    GameObject& track = scene->create("Track");
    gs = static_cast<GameScript*>(&scene->add(track, std::make_unique<GameScript>(), "GameScript"));
    for (int i = 0; i < 8; ++i) gs->blankPaths.push_back(piece("Blank" + std::to_string(i)));
    for (int n = 0; n < 72; ++n) {
      char name[32];
      std::snprintf(name, sizeof name, "T%02d%s", n, opt.roadGates.count(n) ? "_road_gate" : "");
      gs->listOfAllTemplates.push_back(piece(name, opt.powerUpPoints.count(n) > 0));
    }
    gs->tutorialPath = piece("Design_Tutorial");
    for (int n : opt.requiresDesign) gs->listOfAllTemplates[n]->requiresDesign = true;
    // The six decorations are made only when some piece asks for one. The decoration test never
    // sees more than four pieces on the road, so at most four of them are in use at a time.
    for (int i = 0; !opt.requiresDesign.empty() && i < 6; ++i) {
      // Decorations ride on their piece and have no end of their own.
      GameObject& o = scene->create("Design0" + std::to_string(i + 1));
      auto* d = static_cast<PathObject*>(&scene->add(o, std::make_unique<PathObject>(), "PathObject"));
      o.setPosition(Vec3(0, 0, -15000));
      o.setActive(false);
      gs->listOfDesignTemplates.push_back(d);
    }
    for (int i = 0; i < opt.powerCount; ++i) {
      GameObject& o = scene->create("PowerUp" + std::to_string(i));
      auto* c = static_cast<CollectiblesScript*>(&scene->add(o, std::make_unique<CollectiblesScript>(), "CollectiblesScript"));
      c->collectibleType = CollectiblesScript::Collectibles::Magnet;
      c->enabled = false;  // the test plays the pool's part
      powers.push_back(c);
    }
    gs->listOfAllPowers = powers;
    GameScript::isTutorialOn = opt.tutorial;
    scene->setUpNew();
  }

  // The clock moves before the scene steps, so components see the new time and the matching delta.
  // Tests of the level clock skip the scene and call UpdateLevelAndSpeed() directly.
  void frame() {
    engine::Time::advance();
    scene->step(engine::Time::deltaTime());
  }
  // Runs until the character has covered dz, at most 10 units a frame.
  void runFor(double dz) {
    // The distance is cut into steps so that the road streams as in play: 1700 takes 170 frames,
    // and 25 would take steps of 10, 10 and 5. A piece of 500 is thus crossed in 50 frames and not
    // jumped over.
    while (dz > 0) {
      double s = std::min(dz, 10.0);
      P::playerZ += s;
      dz -= s;
      frame();
    }
  }
  // Pieces laid since the last call, oldest first (a piece is told apart by where it lies).
  std::vector<std::pair<double, PathObject*>> seen;
  // The key is the z together with the pointer, so a recycled piece laid again further on counts
  // as new: one piece at 1000 and later at 4500 is reported twice. Exact comparison works because
  // a piece stays put while it lies on the road. Some tests call this once and drop the result, to
  // leave the opening pieces out of their checks.
  std::vector<PathObject*> newPieces() {
    std::vector<PathObject*> out;
    for (PathObject* p : GameScript::pathObject) {
      std::pair<double, PathObject*> k{p->gameObject().position().z, p};
      if (std::find(seen.begin(), seen.end(), k) == seen.end()) {
        seen.push_back(k);
        out.push_back(p);
      }
    }
    return out;
  }
  // The index is what the tiers and the expected ranges refer to. Blank pieces and the tutorial
  // piece are kept outside this list and give -1.
  int number(const PathObject* p) const {
    auto it = std::find(gs->listOfAllTemplates.begin(), gs->listOfAllTemplates.end(), p);
    return it == gs->listOfAllTemplates.end() ? -1 : static_cast<int>(it - gs->listOfAllTemplates.begin());
  }
  bool isBlank(const PathObject* p) const {
    return std::find(gs->blankPaths.begin(), gs->blankPaths.end(), p) != gs->blankPaths.end();
  }
  // The pieces on the road are laid end to end from the oldest, each where the last one ends.
  void expectContiguous() const {
    // Starting at 1 lets each piece be compared with the one before it; a road of one piece or
    // none passes.
    for (size_t i = 1; i < GameScript::pathObject.size(); ++i)
      EXPECT_DOUBLE_EQ(GameScript::pathObject[i]->gameObject().position().z,
                       GameScript::pathObject[i - 1]->m_NextPoint->position().z);
  }
};

// The choice is random, so 40 seeds are tried, each with its own scene. Numbers 0 to 15 are the
// easy pieces expected at level 0.
TEST_F(TrackTest, SetUpLaysTwoBlankPiecesAndTheFirstStepFillsUpWithEasyPieces) {
  for (uint64_t seed = 1; seed <= 40; ++seed) {
    // The framework has already called SetUp() once, so the first round replaces a scene that was
    // not used yet. Likewise the TearDown() at the end of the last round is followed by the
    // framework's own, which finds the scene already gone.
    SetUp();
    engine::Random::seed(seed);
    build();
    ASSERT_EQ(GameScript::pathObject.size(), 2u);
    EXPECT_EQ(GameScript::pathObject[0], gs->blankPaths[0]);
    EXPECT_EQ(GameScript::pathObject[1], gs->blankPaths[1]);
    EXPECT_DOUBLE_EQ(GameScript::pathObject[1]->gameObject().position().z, kLength);
    // The counter does not start at 0, which goes with the first power-up point getting a pick-up
    // and not the fifth.
    EXPECT_EQ(gs->powerUpCounter, 1);
    frame();
    ASSERT_EQ(GameScript::pathObject.size(), 4u);
    for (int i = 2; i < 4; ++i) {
      int n = number(GameScript::pathObject[i]);
      EXPECT_GE(n, 0);
      EXPECT_LE(n, 15) << "seed " << seed;
      EXPECT_TRUE(GameScript::pathObject[i]->activated);
      EXPECT_TRUE(GameScript::pathObject[i]->gameObject().activeSelf());
    }
    expectContiguous();
    TearDown();
  }
}

TEST_F(TrackTest, ARebuildLaysTwoBlankPiecesAtTheGivenZAndTheNextStepAddsEasyPieces) {
  engine::Random::seed(3);
  build();
  runFor(6000);
  for (int round = 0; round < 20; ++round) {
    // 700 units are 70 frames and more than one piece, so the road has moved on and the two-step
    // window of the previous rebuild has long closed.
    runFor(700);
    // A powers rebuild starts 30 behind the character, so the character stands on the first blank
    // piece and not at its very edge.
    const double z = P::playerZ - 30;
    gs->replacePathsForPowers();
    ASSERT_EQ(GameScript::pathObject.size(), 2u);
    EXPECT_TRUE(isBlank(GameScript::pathObject[0]) && isBlank(GameScript::pathObject[1]));
    EXPECT_NEAR(GameScript::pathObject[0]->gameObject().position().z, z, 1e-6);
    frame();  // the same frame's step: the rebuild window is still open, the road fills up
    ASSERT_EQ(GameScript::pathObject.size(), 4u);
    for (int i = 2; i < 4; ++i) EXPECT_LE(number(GameScript::pathObject[i]), 15);
    expectContiguous();
    frame();
  }
}

TEST_F(TrackTest, SteadyRunningKeepsFourPiecesAndRecyclesEachPassedPieceOnce) {
  engine::Random::seed(5);
  build();
  frame();
  std::vector<PathObject*> placed;
  PathObject* last = GameScript::lastPathObject;
  for (int f = 0; f < 20000; ++f) {
    P::playerZ += 6;
    frame();
    // Four, or three between a recycling and the replacement in the next frame.
    ASSERT_GE(GameScript::pathObject.size(), 3u) << "frame " << f;
    ASSERT_LE(GameScript::pathObject.size(), 4u) << "frame " << f;
    // A new last piece means one was laid. Comparing pointers is enough because a piece still on
    // the road is not drawn again, so the same one does not come twice in a row.
    if (GameScript::lastPathObject != last) {
      last = GameScript::lastPathObject;
      placed.push_back(last);
    }
    // Nothing on the road has been passed by more than 100 units plus a frame's step.
    EXPECT_GE(GameScript::pathObject.front()->m_NextPoint->position().z, P::playerZ - 100 - 6);
  }
  expectContiguous();
  // 120000 units at 500 a piece.
  EXPECT_NEAR(static_cast<double>(placed.size()), 240, 2);
  // A piece that is not in use was either never laid or has been taken off, and in both cases it
  // has to lie at its parking place.
  for (PathObject* p : gs->listOfAllTemplates) {
    if (!p->activated) {
      EXPECT_DOUBLE_EQ(p->gameObject().position().z, -15000);
    }
  }
}

TEST_F(TrackTest, DecorationsLieOnTheirPiecesAndLeaveWithThem) {
  Options opt;
  // The even numbers, 36 of the 72 pieces, so decorated and plain pieces mix on the road and the
  // two lists differ in length.
  for (int n = 0; n < 72; n += 2) opt.requiresDesign.insert(n);
  engine::Random::seed(21);
  build(opt);
  frame();
  int laid = 0;
  for (int f = 0; f < 20000; ++f) {
    P::playerZ += 6;
    frame();
    ASSERT_GE(GameScript::pathObject.size(), 3u);
    ASSERT_LE(GameScript::pathObject.size(), 4u);
    // One decoration per decorated piece on the road, in the same order and place.
    std::vector<PathObject*> decorated;
    for (PathObject* p : GameScript::pathObject)
      if (p->requiresDesign) decorated.push_back(p);
    ASSERT_EQ(GameScript::designObject.size(), decorated.size()) << "frame " << f;
    for (size_t i = 0; i < decorated.size(); ++i)
      EXPECT_EQ(GameScript::designObject[i]->gameObject().position(), decorated[i]->gameObject().position());
    // The comparison above also holds when no decorated piece ever turns up, so the largest number
    // seen is kept to show that some did.
    laid = std::max(laid, static_cast<int>(decorated.size()));
  }
  EXPECT_GT(laid, 0);
  for (PathObject* d : gs->listOfDesignTemplates)
    if (!d->activated) {
      EXPECT_FALSE(d->gameObject().activeSelf());
    }
}

TEST_F(TrackTest, TwoRoadGatePiecesNeverFollowEachOther) {
  Options opt;
  for (int n = 0; n < 72; n += 2) opt.roadGates.insert(n);  // half the pieces are road gates
  engine::Random::seed(11);
  build(opt);
  frame();
  // A gate is known by its name alone; build() puts "road_gate" into the names of the chosen
  // pieces and changes nothing else about them.
  auto gate = [](const PathObject* p) { return p->gameObject().name().find("road_gate") != std::string::npos; };
  int gates = 0;
  for (int f = 0; f < 30000; ++f) {
    P::playerZ += 6;
    frame();
    for (size_t i = 1; i < GameScript::pathObject.size(); ++i)
      ASSERT_FALSE(gate(GameScript::pathObject[i - 1]) && gate(GameScript::pathObject[i])) << "frame " << f;
    // This counts frames with a gate at the far end, not gates. It serves only to show that gates
    // were laid at all.
    gates += gate(GameScript::pathObject.back());
  }
  EXPECT_GT(gates, 0);
}

TEST_F(TrackTest, RoadGatesMayFollowEachOtherWithTestInterference) {
  Options opt;
  for (int n = 0; n < 72; ++n) opt.roadGates.insert(n);  // every random piece is a road gate
  engine::Random::seed(2);
  build(opt);
  // The flag must be set before the first frame, since that step chooses pieces 2 and 3. With
  // every numbered piece a gate, two in a row can appear only if the rule against neighbours is
  // lifted.
  gs->testInterference = true;
  frame();
  EXPECT_NE(GameScript::pathObject[2]->gameObject().name().find("road_gate"), std::string::npos);
  EXPECT_NE(GameScript::pathObject[3]->gameObject().name().find("road_gate"), std::string::npos);
}

// The shares are whole weights over their sum: at level 0 they are 8, 2 and 1 out of 11, at level
// 4 they are 4, 5, 8, 8 and 3 out of 28. At level 0 the two hardest tiers have no weight.
TEST_F(TrackTest, TierWeightsFollowTheLevel) {
  build();
  struct Case {
    int level;
    std::array<double, 5> share;
  };
  const Case cases[] = {
      {0, {8 / 11.0, 2 / 11.0, 1 / 11.0, 0, 0}},
      {2, {5 / 23.0, 10 / 23.0, 6 / 23.0, 1 / 23.0, 1 / 23.0}},
      {4, {4 / 28.0, 5 / 28.0, 8 / 28.0, 8 / 28.0, 3 / 28.0}},
  };
  // With 200000 draws the standard deviation of a share is at most about 0.0011, so the tolerance
  // of 0.005 is more than four of them. The fixed seed makes the outcome repeatable.
  constexpr int kDraws = 200000;
  engine::Random::seed(99);
  for (const Case& c : cases) {
    GameScript::currentLevel = c.level;
    std::array<int, 5> count{};
    for (int i = 0; i < kDraws; ++i) ++count[gs->getRandomTemplateLevel()];
    for (int t = 0; t < 5; ++t) {
      // A tier without weight is checked for exactly no draws, since the tolerance would let up to
      // 1000 stray ones through.
      if (c.share[t] == 0) {
        EXPECT_EQ(count[t], 0) << "level " << c.level << " tier " << t;
      } else {
        EXPECT_NEAR(count[t] / double(kDraws), c.share[t], 0.005) << "level " << c.level << " tier " << t;
      }
    }
  }
}

TEST_F(TrackTest, RandomPiecesComeFromTheTierAndAreNotOnTheRoad) {
  engine::Random::seed(4);
  build();
  // At level 4 each of the five tiers has a weight above zero, so the draws can reach the whole
  // matrix.
  GameScript::currentLevel = 4;
  for (int i = 0; i < 2000; ++i) {
    int n = gs->getRandomTemplateNo();
    // This has to stop the test, because n is used as an index on the next line and -1 means that
    // no piece was found.
    ASSERT_GE(n, 0);
    EXPECT_FALSE(gs->listOfAllTemplates[n]->activated);
    bool inSomeTier = false;
    for (const auto& tier : gs->templateMatrix) inSomeTier |= std::count(tier.begin(), tier.end(), n) > 0;
    EXPECT_TRUE(inSomeTier);
  }
  // With every piece of the road in use the draw gives up instead of hanging.
  for (PathObject* p : gs->listOfAllTemplates) p->activated = true;
  EXPECT_EQ(gs->getRandomTemplateNo(), -1);
}

// Points are numbered in the order they are laid, and pick-ups belong on 1, 6, 11 and so on. 6000
// frames of 6 units lay about 72 pieces, of which about a third carry a point.
TEST_F(TrackTest, EveryFifthPowerUpPointGetsAPickUpStartingWithTheFirst) {
  Options opt;
  for (int n = 0; n < 72; n += 3) opt.powerUpPoints.insert(n);
  opt.powerCount = 3;
  engine::Random::seed(8);
  build(opt);
  newPieces();
  std::vector<int> withPickUp;
  int points = 0;
  for (int f = 0; f < 6000; ++f) {
    P::playerZ += 6;
    frame();
    for (PathObject* p : newPieces()) {
      if (!p->m_PowerUpPoint) continue;
      ++points;
      // A pick-up is matched to a point by its exact world position, so it must have been placed
      // on the point of this very piece.
      for (CollectiblesScript* c : powers)
        if (c->gameObject().activeSelf() && c->gameObject().position() == p->m_PowerUpPoint->position()) {
          withPickUp.push_back(points);
          c->gameObject().setActive(false);  // taken at once; free again in the pool
        }
    }
  }
  ASSERT_GE(points, 20);
  // This is points / 5 rounded up: 20 points give 24 / 5 = 4 pick-ups (1, 6, 11, 16), and 21
  // points give 25 / 5 = 5.
  ASSERT_EQ(withPickUp.size(), static_cast<size_t>((points + 4) / 5));
  for (size_t i = 0; i < withPickUp.size(); ++i) EXPECT_EQ(withPickUp[i], 1 + 5 * static_cast<int>(i));
}

TEST_F(TrackTest, TheLevelClockRisesAtItsThresholdsOnlyAfterTheOpening) {
  build();
  CameraScript::cameraSet = false;
  for (int f = 0; f < 60 * 400; ++f) {
    engine::Time::advance();
    gs->UpdateLevelAndSpeed();
  }
  EXPECT_EQ(GameScript::currentLevel, 0);  // the opening never ended: the clock stood at 0
  EXPECT_DOUBLE_EQ(GameScript::startTime, engine::Time::time());

  CameraScript::cameraSet = true;
  // This sets startTime to the present, so t0 below is the same moment and the times in the table
  // count from it.
  GameScript::SetNewGameVariables();
  const double t0 = engine::Time::time();
  struct Case {
    double at;
    int level;
  };
  // Each threshold (30, 60, 180 and 300 seconds) is tried just before and just after, and 900
  // shows that level 4 is the last. The times must rise, because the loop can only move the clock
  // forward.
  const Case cases[] = {{1, 0}, {29.9, 0}, {30.1, 1}, {59.9, 1}, {60.1, 2}, {179.9, 2}, {180.1, 3}, {299.9, 3}, {300.1, 4}, {900, 4}};
  for (const Case& c : cases) {
    while (engine::Time::time() - t0 < c.at) {
      engine::Time::advance();
      gs->UpdateLevelAndSpeed();
    }
    EXPECT_EQ(GameScript::currentLevel, c.level) << "at " << c.at << " s";
  }
}

// A revival puts the level back to 0 while the clock runs on. The level then rises by one per
// update until it matches the time, and does not jump there at once.
TEST_F(TrackTest, AfterARevivalTheLevelClimbsBackOneLevelAFrame) {
  build();
  CameraScript::cameraSet = true;
  GameScript::SetNewGameVariables();
  // 200 seconds lies past the threshold of 180 and before that of 300, so the level to return to
  // is 3 and a further update must not reach 4.
  while (engine::Time::time() < 200) {
    engine::Time::advance();
    gs->UpdateLevelAndSpeed();
  }
  ASSERT_EQ(GameScript::currentLevel, 3);
  GameScript::currentLevel = 0;
  for (int expected = 1; expected <= 3; ++expected) {
    engine::Time::advance();
    gs->UpdateLevelAndSpeed();
    EXPECT_EQ(GameScript::currentLevel, expected);
  }
  engine::Time::advance();
  gs->UpdateLevelAndSpeed();
  EXPECT_EQ(GameScript::currentLevel, 3);
}

// Climbing is gradual, 0.05 per update, so it takes ten updates from 1 to 1.5. A power's higher
// factor and a drop to a lower target take effect in a single update. The clock is not advanced
// here, so the climb goes by calls and not by seconds.
TEST_F(TrackTest, TheSpeedFactorClimbsBackAfterAStumbleAndFollowsThePowers) {
  build();
  EXPECT_FLOAT_EQ(GameScript::speedFactor, 1.5f);
  GameScript::speedFactor = 1;  // a stumble
  for (int i = 1; i <= 10; ++i) {
    gs->UpdateLevelAndSpeed();
    EXPECT_NEAR(GameScript::speedFactor, 1 + 0.05 * i, 1e-5) << "frame " << i;
  }
  // One update more than the climb needs, to show that the factor stops at 1.5 and does not go on
  // to 1.55.
  gs->UpdateLevelAndSpeed();
  EXPECT_FLOAT_EQ(GameScript::speedFactor, 1.5f);

  P::boostActivated = true;
  gs->UpdateLevelAndSpeed();
  EXPECT_FLOAT_EQ(GameScript::speedFactor, 4);
  P::boostActivated = false;
  GameScript::speedFactor = 2;  // the mask's end halves it; the next step drops to the target
  gs->UpdateLevelAndSpeed();
  EXPECT_FLOAT_EQ(GameScript::speedFactor, 1.5f);
  P::bikeActivated = true;
  gs->UpdateLevelAndSpeed();
  EXPECT_FLOAT_EQ(GameScript::speedFactor, 2.8f);
}

// resetCalledOnce marks the window after a rebuild. It stays true through the first step and is
// cleared by the second, so a postponed request runs in the third.
TEST_F(TrackTest, ARebuildWithinTwoFramesOfAnotherIsDroppedOrPostponed) {
  engine::Random::seed(6);
  build();
  runFor(3000);
  gs->replacePathsForPowers();
  EXPECT_TRUE(GameScript::resetCalledOnce);
  PathObject* first = GameScript::pathObject.front();

  // In the window a powers rebuild is dropped and a tutorial rebuild stays asked for.
  GameScript::callReplacePathsForPowers = true;
  GameScript::callReplacePathsForTutorial = true;
  gs->resetPaths(100);
  EXPECT_FALSE(GameScript::callReplacePathsForPowers);
  EXPECT_TRUE(GameScript::callReplacePathsForTutorial);
  EXPECT_EQ(GameScript::pathObject.front(), first);

  frame();  // the window's first step: still dropped
  EXPECT_TRUE(GameScript::resetCalledOnce);
  EXPECT_EQ(GameScript::pathObject.front(), first);
  frame();  // its second step closes it
  EXPECT_FALSE(GameScript::resetCalledOnce);
  EXPECT_TRUE(GameScript::callReplacePathsForTutorial);
  EXPECT_EQ(GameScript::pathObject.front(), first);
  frame();  // now the postponed rebuild runs, from z 0
  EXPECT_FALSE(GameScript::callReplacePathsForTutorial);
  EXPECT_TRUE(GameScript::resetCalledOnce);
  EXPECT_DOUBLE_EQ(GameScript::pathObject.front()->gameObject().position().z, 0);
  // The old road (all 100 and more behind the character now) is not counted as passed while
  // the window is open.
  EXPECT_EQ(GameScript::templatesToUnload, 0);
}

TEST_F(TrackTest, ThePieceAfterTheTutorialIsBlankAndPassingItCompletedTurnsTheTutorialOff) {
  Options opt;
  opt.tutorial = true;
  engine::Random::seed(9);
  // The stored setting starts at 1, so that the 0 at the end proves the change was written to the
  // profile.
  profile.setInt("Tutorial", 1);
  build(opt);
  frame();
  ASSERT_EQ(GameScript::pathObject.size(), 4u);
  EXPECT_EQ(GameScript::pathObject[2], gs->tutorialPath);
  EXPECT_TRUE(isBlank(GameScript::pathObject[3]));
  EXPECT_TRUE(GameScript::isTutorialPathAdded);

  GameScript::gameStarted = true;
  AnimTriggers::tutorialComplete = true;
  // Set to true beforehand, so that finding it false at the end shows that ending the tutorial
  // brought the buttons back.
  P::hidePowerButtons = true;
  runFor(1700);  // the tutorial piece (1000..1500) is 100 behind and taken off
  EXPECT_FALSE(gs->tutorialPath->activated);
  runFor(10);  // hidden at the next frame, which turns the tutorial off
  EXPECT_FALSE(gs->tutorialPath->gameObject().activeSelf());
  EXPECT_FALSE(GameScript::isTutorialOn);
  EXPECT_FALSE(P::hidePowerButtons);
  EXPECT_EQ(profile.getInt("Tutorial"), 0);
}

TEST_F(TrackTest, SwitchingTheTutorialInTheMenuRebuildsTheRoad) {
  engine::Random::seed(10);
  build();
  // Three frames outlast the two-step window, in which a tutorial request would be postponed and
  // not served in the next frame.
  frame();
  frame();
  frame();
  EXPECT_FALSE(gs->tutorialPath->activated);
  GameScript::isTutorialOn = true;
  GameScript::callReplacePathsForTutorial = true;
  frame();  // rebuild
  frame();  // filled: the tutorial piece comes first
  EXPECT_EQ(GameScript::pathObject[2], gs->tutorialPath);
  frame();
  frame();
  GameScript::isTutorialOn = false;  // switched off without a request: the step notices
  frame();
  frame();
  EXPECT_FALSE(gs->tutorialPath->activated);
  // The piece must be gone from the road's list as well as marked unused, or the list would go on
  // naming a piece that is free.
  EXPECT_EQ(std::count(GameScript::pathObject.begin(), GameScript::pathObject.end(), gs->tutorialPath), 0);
}

// The ride starts at z 0 and ends at 6000. The rebuild starts at -30, so chosen pieces lie at 970,
// 1470 and so on, and the one at 5970 holds the end and has to be blank. Bike pieces are numbers
// 50 to 59.
TEST_F(TrackTest, OnTheBikeEveryPieceIsABikePieceUntilTheBlankBeforeTheEnd) {
  engine::Random::seed(12);
  build();
  frame();
  P::bikeActivated = true;
  P::positionWhenBikeActivated = P::playerZ;
  P::bikeDistance = 6000;
  gs->replacePathsForPowers();
  newPieces();  // the two blank pieces of the rebuild
  const double end = P::positionWhenBikeActivated + P::bikeDistance;
  int blanks = 0, bikes = 0;
  // 1000 frames of 8.4 units reach 8400, beyond the end. The test leaves bikeActivated on, so
  // pieces after the blank one are again expected to be bike pieces.
  for (int f = 0; f < 1000; ++f) {
    P::playerZ += 8.4;
    frame();
    for (PathObject* p : newPieces()) {
      const double z = p->gameObject().position().z;
      if (z < end && z + 500 > end) {
        EXPECT_TRUE(isBlank(p)) << "piece at " << z;
        ++blanks;
      } else {
        const int n = number(p);
        EXPECT_TRUE(n >= 50 && n <= 59) << "piece at " << z << " is number " << n;
        ++bikes;
      }
    }
  }
  EXPECT_EQ(blanks, 1);
  EXPECT_GT(bikes, 10);
}

TEST_F(TrackTest, PiecesStartingNearTheEndOfTheGliderOrTheMaskAreBlank) {
  for (int which = 0; which < 2; ++which) {
    SetUp();
    engine::Random::seed(13 + which);
    build();
    frame();
    // The opening blanks lie outside the window and would fail the check below, so they are marked
    // as seen first.
    newPieces();
    if (which == 0) {
      P::gliderActivated = true;
      P::gliderDistance = 4000;
    } else {
      P::boostActivated = true;
      P::boostDistance = 4000;
    }
    int inWindow = 0;
    for (int f = 0; f < 1000; ++f) {
      P::playerZ += 6;
      frame();
      for (PathObject* p : newPieces()) {
        const double z = p->gameObject().position().z;
        // The window covers starts strictly between 3700 and 4200. It is 500 wide, as long as a
        // piece, and with pieces at multiples of 500 only the one at 4000 falls inside.
        const bool window = z - 200 < 4000 && z + 300 > 4000;
        inWindow += window;
        EXPECT_EQ(isBlank(p), window) << (which ? "mask" : "glider") << ", piece at " << z;
      }
    }
    EXPECT_EQ(inWindow, 1);
    TearDown();
  }
}

// While the forced piece is on the road there may be five pieces. If its passing asked for a
// replacement as usual, the road would stay at five, so a maximum of four without it shows that it
// does not.
TEST_F(TrackTest, AForceAddPieceBringsOneMorePieceAndItsPassingAsksForNone) {
  engine::Random::seed(14);
  build();
  PathObject* forced = gs->listOfAllTemplates[3];
  forced->forceAdd = true;
  frame();
  int visits = 0;
  bool was = false;
  size_t mostWith = 0, mostWithout = 0;
  for (int f = 0; f < 40000; ++f) {
    P::playerZ += 6;
    frame();
    const bool on = forced->activated;
    // Only the change from off to on counts, so a piece that lies on the road for many frames is
    // one visit.
    if (on && !was) ++visits;
    was = on;
    size_t& most = on ? mostWith : mostWithout;
    most = std::max(most, GameScript::pathObject.size());
  }
  ASSERT_GT(visits, 2);
  EXPECT_EQ(mostWith, 5u);
  EXPECT_EQ(mostWithout, 4u);
  expectContiguous();
}

TEST_F(TrackTest, TheWholeGameResetRebuildsAtZeroAndAsksTheOthersToReset) {
  engine::Random::seed(15);
  build();
  runFor(4000);
  // The values are moved away from their starting ones first, so the checks below can tell a reset
  // from a value that was never touched.
  GameScript::currentLevel = 3;
  GameScript::speedFactor = 1.85f;
  GameScript::gameStarted = true;
  CameraScript::cameraSet = true;
  GameScript::resetEntireGame = true;
  frame();
  EXPECT_FALSE(GameScript::resetEntireGame);
  EXPECT_FALSE(GameScript::gameStarted);
  EXPECT_EQ(GameScript::currentLevel, 0);
  EXPECT_FLOAT_EQ(GameScript::speedFactor, 1.5f);
  // These two are requests to the player and the camera. Neither is in this scene to answer them,
  // so they are still up after the step.
  EXPECT_TRUE(P::callResetGameVariables);
  EXPECT_TRUE(CameraScript::restartCamera);
  EXPECT_FALSE(CameraScript::cameraSet);
  // Two and not four: the step that rebuilds the road does not fill it up as well.
  ASSERT_EQ(GameScript::pathObject.size(), 2u);
  EXPECT_DOUBLE_EQ(GameScript::pathObject.front()->gameObject().position().z, 0);
}

TEST_F(TrackTest, TheGliderLaysItsCoinTrailOncePerFlight) {
  build();
  // The template must be registered before it is looked up. The table is shared outside this
  // fixture, so the entry is taken out again at the end.
  engine::Level::templates()["TrailCoin"] = engine::Template{"TrailCoin", "test", {{"name", "Coin1"}, {"model", "coin"}}};
  gs->coin = engine::Level::findTemplate("TrailCoin");
  auto coins = [&] {
    std::vector<GameObject*> out;
    for (const auto& o : scene->objects())
      if (o->name() == "Coin1") out.push_back(o.get());
    return out;
  };
  P::playerZ = 1000;
  P::gliderActivated = true;
  // The first 400 of the 2000 stay free, which leaves 1600, or four segments. Each is expected to
  // hold 20 to 40 coins, so a trail has 80 to 160.
  P::gliderDistance = 2000;  // four segments of 400, from 400 to 1980 ahead
  for (int round = 0; round < 3; ++round) {
    engine::Random::seed(30 + round);
    // Coins of earlier rounds stay in the scene. Those from this index on are the new ones, which
    // relies on objects() listing objects in the order they were created.
    const size_t before = coins().size();
    frame();
    frame();  // once per flight
    auto all = coins();
    const size_t laid = all.size() - before;
    EXPECT_GE(laid, 4u * 20u);
    EXPECT_LE(laid, 4u * 40u);
    for (size_t i = before; i < all.size(); ++i) {
      const Vec3 c = all[i]->position();
      EXPECT_GE(c.z, P::playerZ + 400);
      EXPECT_LE(c.z, P::playerZ + 1980);
      EXPECT_DOUBLE_EQ(c.y, P::GliderHeight);
      EXPECT_TRUE(c.x == P::laneLeftX || c.x == P::laneCenterX || c.x == P::laneRightX);
    }
    EXPECT_TRUE(GameScript::coinsAdded);
    GameScript::coinsAdded = false;  // the landing clears it; the next flight lays a new trail
  }
  engine::Level::templates().erase("TrailCoin");
}

TEST_F(TrackTest, TheRunProperClearsTheStatisticsAndStartsTheClock) {
  build();
  GameScript::currentDistanceTravelled = 5;
  GameScript::currentRunningScore = 50;
  GameScript::currentCoinsCollected = 7;
  GameScript::currentEnemiesHit = 2;
  GameScript::currentDiamondsCollected = 1;
  GameScript::currentLevel = 2;
  GameScript::coinsAdded = true;
  GameScript::templatesToLoad = 3;
  GameScript::isTutorialOn = true;
  P::wasRestarted = true;
  // Moves the clock away from its start, so that startTime matching the present time shows it was
  // set by the call.
  for (int i = 0; i < 100; ++i) engine::Time::advance();
  GameScript::SetNewGameVariables();
  EXPECT_EQ(GameScript::currentDistanceTravelled + GameScript::currentRunningScore + GameScript::currentCoinsCollected +
                GameScript::currentEnemiesHit + GameScript::currentDiamondsCollected,
            0);
  EXPECT_EQ(GameScript::currentLevel, 0);
  EXPECT_FALSE(GameScript::coinsAdded);
  EXPECT_EQ(GameScript::templatesToLoad, 0);
  EXPECT_DOUBLE_EQ(GameScript::startTime, engine::Time::time());
  EXPECT_TRUE(P::resetInput);
  EXPECT_FALSE(P::wasRestarted);
  EXPECT_TRUE(P::hidePowerButtons);
  EXPECT_EQ(AnimTriggers::currenTutorialState, "TutorialColliderRight");
}

}  // namespace
}  // namespace velmora
