// Goons, the chasing enemy, the helicopter and the bike, each in a small scene with the shared
// run state set directly and the character's forward movement imitated frame by frame; then on
// the game level: the goon pool's size, the components of the track's objects and the opening
// of a run.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <utility>

#include "engine/Animation.h"
#include "engine/Collider.h"
#include "engine/Level.h"
#include "engine/Random.h"
#include "engine/Registry.h"
#include "engine/Scene.h"
#include "engine/Time.h"
#include "objects/AnimTriggers.h"
#include "objects/AttackingEnemyAI.h"
#include "objects/AttackingEnemyList.h"
#include "objects/BikeController.h"
#include "objects/ChasingEnemyAI.h"
#include "objects/CopterController.h"
#include "objects/ObstacleScript.h"
#include "presentation/CameraScript.h"
#include "runner/PlayerController.h"
#include "screens/GuiButtonManager.h"
#include "support/GameFixture.h"
#include "track/GameScript.h"
#include "track/PathObject.h"

namespace {

using engine::GameObject;
using engine::Vec3;
using velmora::AttackingEnemyAI;
using velmora::AttackingEnemyList;
using velmora::BikeController;
using velmora::ChasingEnemyAI;
using velmora::CopterController;
using velmora::GameScript;
using velmora::Lane;
using velmora::PathObject;
using P = velmora::PlayerController;
using GoonState = AttackingEnemyAI::AttackingEnemyState;
using ChaserState = ChasingEnemyAI::ChasingEnemyState;

// Adds a component and gives it back with its own type; the scene keeps ownership. The set-up does
// not run here but at setUpNew() or a later step, so fields assigned in between are already there
// when the component sets itself up.
template <class T>
T* attach(engine::Scene& s, GameObject& o, const char* type) {
  return static_cast<T*>(&s.add(o, std::make_unique<T>(), type));
}

// SetUp() and TearDown() are also called from inside a test to get a fresh scene for each case of
// a table, so both must work more than once per test.
class EnemiesTest : public ::testing::Test {
 protected:
  std::unique_ptr<engine::Scene> scene_;
  engine::Scene& scene() { return *scene_; }

  void SetUp() override {
    engine::Registry::resetAll();
    scene_ = std::make_unique<engine::Scene>();
    // Clips are kept while any scene may still play them.
    if (!engine::ClipLibrary::rigs().count("goon")) {
      engine::LoadErrors errors;
      ASSERT_TRUE(engine::Level::loadClips(VELMORA_DATA_DIR, errors)) << errors.joined();
    }
    // Most figures in these tests follow from this speed: the chaser appears at 4.5 x 1.1 = 4.95 a
    // frame and drops back at 4.5 x 0.9 = 4.05.
    GameScript::gameSpeed = 4.5f;
    GameScript::maxGameSpeed = 4.5f;
    P::playerRun = true;
  }
  void TearDown() override {
    scene_.reset();
    engine::Registry::resetAll();
  }

  // One frame: the character moves first (as the player component does), then everything steps.
  void frame(int n = 1) {
    for (int i = 0; i < n; ++i) {
      // With no player component in the scene, this is what moves the character. Tests that lower
      // playerRun keep it standing where they put it.
      if (P::playerRun) P::playerZ += GameScript::gameSpeed;
      engine::Time::advance();
      scene().step(engine::Time::deltaTime());
    }
  }

  // Already activated, that is on the road; goons and helicopters wait while their piece is not.
  PathObject* piece(double z) {
    GameObject& o = scene().create("piece");
    o.setPosition(Vec3(0, 0, z));
    PathObject* p = attach<PathObject>(scene(), o, "PathObject");
    p->activated = true;
    return p;
  }

  // Animation and collider are added before the script, and isCopterEnemy is set before the set-up
  // runs, since a copter goon is parked and switched off there while a ground goon stays in place.
  // The caller runs setUpNew() once its goons are ready.
  AttackingEnemyAI* goon(GameObject* parent, const Vec3& local, bool copter) {
    GameObject& o = scene().create("AttackingEnemy", parent);
    o.setLocalPosition(local);
    o.setLocalRotation(engine::eulerDegrees(0, 180, 0));
    o.addAnimation().rig = "goon";
    o.addCollider().size = Vec3(5, 10, 3);
    AttackingEnemyAI* g = attach<AttackingEnemyAI>(scene(), o, "AttackingEnemyAI");
    g->isCopterEnemy = copter;
    return g;
  }

  // A pool of copter goons under one object.
  AttackingEnemyList* pool(int n) {
    GameObject& o = scene().create("AttackingEnemyPool");
    AttackingEnemyList* list = attach<AttackingEnemyList>(scene(), o, "AttackingEnemyList");
    // The list holds plain pointers to goons owned by the scene, in the order in which they are
    // later handed out.
    for (int i = 0; i < n; ++i) list->enemyList.push_back(goon(&o, Vec3(0, 0, -4000), true));
    return list;
  }

  // The local position is the one the helicopter is put back to when its piece is recycled, so
  // tests compare with it again at the end.
  CopterController* copter(GameObject* parent, const Vec3& local) {
    GameObject& o = scene().create("Helicopter", parent);
    o.setLocalPosition(local);
    o.addAnimation().rig = "copter";
    return attach<CopterController>(scene(), o, "CopterController");
  }

  // Unlike the other helpers this one runs the set-up itself, so the chaser comes back registered
  // and in the Appear state. A test that wants another state has to set it after this call.
  ChasingEnemyAI* chaser(const Vec3& at) {
    GameObject& o = scene().create("ChasingEnemy");
    o.setPosition(at);
    o.addAnimation().rig = "chaser";
    GameObject& shadow = scene().create("ChaserShadow", &o);
    // Starts hidden so that a test can see the set-up switch it on; for that the shadow must be
    // assigned before setUpNew().
    shadow.setRendererEnabled(false);
    ChasingEnemyAI* c = attach<ChasingEnemyAI>(scene(), o, "ChasingEnemyAI");
    c->shadow = &shadow;
    scene().setUpNew();
    return c;
  }
};

// ---- Goons ------------------------------------------------------------------------------------

TEST_F(EnemiesTest, AGroundGoonTakesItsLaneFromItsExactX) {
  PathObject* p = piece(0);
  struct LaneCase {
    double x;
    Lane lane;
  };
  // 7 is no lane's x: the goon keeps the lane it had (Center at set-up).
  const LaneCase cases[] = {{15, Lane::Right}, {0, Lane::Center}, {-15, Lane::Left}, {7, Lane::Center}};
  for (const LaneCase& c : cases) {
    AttackingEnemyAI* g = goon(&p->gameObject(), Vec3(c.x, 0, 500), false);
    // Set before the set-up so that the case at x 7 has a known lane to keep. At z 500 the goon is
    // far beyond the swing distance and stays idle.
    g->lane = Lane::Center;
    scene().setUpNew();
    frame();
    EXPECT_EQ(g->lane, c.lane) << "x " << c.x;
    EXPECT_EQ(g->state, GoonState::Idle);
  }
}

TEST_F(EnemiesTest, AGoonSwingsAt84Point5AheadInThePlayersLaneAlsoOncePassed) {
  struct SwingCase {
    const char* what;
    double goonX;
    double ahead;  // the goon's z minus the character's, as seen in the frame
    bool glider;
    bool swings;
  };
  // The limit of 84.5 is included, and there is no lower limit: a goon 40 behind still swings. The
  // other two rows show what prevents it at 10 ahead, a different lane and the glider.
  const SwingCase cases[] = {
      {"just beyond", 0, 84.6, false, false},
      {"at the swing distance", 0, 84.5, false, true},
      {"level with the character", 0, 0, false, true},
      {"already passed", 0, -40, false, true},
      {"another lane", 15, 10, false, false},
      {"gliding over it", 0, 10, true, false},
  };
  for (const SwingCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Each row needs a goon that has not swung yet and an untouched run state, so the fixture is
    // rebuilt instead of moving one goon around.
    TearDown();
    SetUp();
    P::playerRun = false;  // the character stands still at z 0
    P::lane = Lane::Center;
    P::gliderActivated = c.glider;
    PathObject* p = piece(0);
    // Piece and character are both at z 0, so the goon's local z is its distance ahead.
    AttackingEnemyAI* g = goon(&p->gameObject(), Vec3(c.goonX, 0, c.ahead), false);
    scene().setUpNew();
    frame();
    EXPECT_EQ(g->state, c.swings ? GoonState::Attack : GoonState::Idle);
    if (c.swings) {
      EXPECT_EQ(g->enemy->current(), "hit");
    }
  }
}

TEST_F(EnemiesTest, AKnockedDownGoonLosesItsColliderAndFliesAwayWhileHurtPlays) {
  P::playerRun = false;
  PathObject* p = piece(0);
  // At 50 ahead in the character's lane the goon swings in its first frame, and the blow that
  // knocks it down is given during that swing.
  AttackingEnemyAI* g = goon(&p->gameObject(), Vec3(0, 0, 50), false);
  scene().setUpNew();
  frame();
  ASSERT_EQ(g->state, GoonState::Attack);
  AttackingEnemyAI::enemyDie = true;
  frame();
  EXPECT_EQ(g->state, GoonState::Die);
  // The signal is static and shared by the goons, so the one that takes it also clears it.
  EXPECT_FALSE(AttackingEnemyAI::enemyDie);
  EXPECT_FALSE(g->collider->enabled);
  EXPECT_TRUE(g->enemy->isPlaying("hurt"));
  // Turned to face the character, it is driven away from it, 4.5 a frame faster than the run,
  // so that the running character does not stay inside it.
  double z = g->gameObject().position().z;
  int flying = 0;
  // The frame limit ends the loop if the clip never finishes.
  while (g->enemy->isPlaying("hurt") && flying < 600) {
    frame();
    const double nz = g->gameObject().position().z;
    // In the frame in which the clip ends the goon may or may not move once more. A last move must
    // still have the full length; standing still is accepted.
    if (g->enemy->isPlaying("hurt") || nz != z) {
      // The run's speed is 4.5, so this is 9 a frame. The character stands still here; in a run
      // the gap would widen by 4.5.
      EXPECT_NEAR(nz - z, 4.5 + GameScript::gameSpeed, 1e-6);
    }
    z = nz;
    ++flying;
  }
  // Down, it stays down where it fell.
  const double stopped = g->gameObject().position().z;
  frame(10);
  EXPECT_EQ(g->gameObject().position().z, stopped);
  EXPECT_EQ(g->state, GoonState::Die);
  EXPECT_TRUE(g->enemy->isPlaying("down"));
}

TEST_F(EnemiesTest, ASwingThatEndsUntouchedTurnsIntoADance) {
  P::playerRun = false;
  PathObject* p = piece(0);
  AttackingEnemyAI* g = goon(&p->gameObject(), Vec3(0, 0, 50), false);
  scene().setUpNew();
  frame();
  ASSERT_EQ(g->state, GoonState::Attack);
  // The swing outlasts the approach from the swing distance at the slowest speed (3 a frame).
  const int approachFrames = static_cast<int>(84.5 / 3);
  // 84.5 / 3 cut to a whole number is 28 frames. After these the goon is still swinging with its
  // collider on, so even a character at the slowest speed reaches it before the swing is over.
  frame(approachFrames);
  EXPECT_EQ(g->state, GoonState::Attack);
  EXPECT_TRUE(g->gameObject().collider()->enabled);
  frame(60);
  EXPECT_EQ(g->state, GoonState::Dance);
  EXPECT_EQ(g->enemy->current(), "dance");
}

TEST_F(EnemiesTest, IdleGoonsDanceOnceThePlayerHasDied) {
  P::playerRun = false;
  P::playerDied = true;
  P::lane = Lane::Left;
  PathObject* p = piece(0);
  // At 300 ahead and in another lane the goon has no cause to swing, so the dance comes from the
  // character's death.
  AttackingEnemyAI* g = goon(&p->gameObject(), Vec3(15, 0, 300), false);
  scene().setUpNew();
  frame();
  EXPECT_EQ(g->state, GoonState::Dance);
}

TEST_F(EnemiesTest, PausedGoonsFreeze) {
  P::playerRun = false;
  AttackingEnemyList* list = pool(2);
  scene().setUpNew();
  AttackingEnemyAI* g = list->getEnemy();
  g->gameObject().setPosition(Vec3(0, 30, 200));
  g->state = GoonState::Fall;
  velmora::GuiButtonManager::pauseEnabled = true;
  frame(10);
  // Ten paused frames leave the height at 30; ten more after the pause bring it down by 1 a frame
  // to 20. The fall resumes without making up for the time that was paused.
  EXPECT_EQ(g->gameObject().position().y, 30);
  velmora::GuiButtonManager::pauseEnabled = false;
  frame(10);
  EXPECT_EQ(g->gameObject().position().y, 20);
}

TEST_F(EnemiesTest, ACopterGoonFallsLandsAndGoesBackToThePool100Behind) {
  AttackingEnemyList* list = pool(1);
  scene().setUpNew();
  AttackingEnemyAI* g = list->enemyList[0];
  EXPECT_FALSE(g->gameObject().activeSelf());
  EXPECT_EQ(g->gameObject().position(), AttackingEnemyAI::parkingPoint);
  ASSERT_EQ(list->getEnemy(), g);
  // The only goon is in use, and an empty pool answers with nullptr, which callers have to expect.
  EXPECT_EQ(list->getEnemy(), nullptr);
  P::playerRun = false;
  P::playerZ = 0;
  g->gameObject().setPosition(Vec3(-15, 20, 100));
  g->lane = Lane::Left;
  // Lane, position and state are set by hand here, the way the helicopter does it when it drops a
  // goon.
  g->state = GoonState::Fall;
  frame(10);  // 20 -> 10: the landing starts
  EXPECT_EQ(g->state, GoonState::Land);
  EXPECT_EQ(g->enemy->current(), "jump_pose");
  frame(10);
  // The landing takes the remaining height of 10 in ten frames, and at the ground the goon turns
  // idle.
  EXPECT_EQ(g->state, GoonState::Idle);
  EXPECT_EQ(g->gameObject().position().y, 0);

  P::playerZ = 200;  // exactly 100 past: still in play
  frame();
  EXPECT_TRUE(g->activateEnemy);
  P::playerZ = 200.5;
  frame();
  // Going back takes two frames. In this one the goon is reset and parked, ready to fall again; in
  // the next its object is switched off. After that getEnemy() hands out the same goon once more.
  EXPECT_FALSE(g->activateEnemy);
  EXPECT_TRUE(g->stateReset);
  EXPECT_EQ(g->state, GoonState::Fall);
  EXPECT_TRUE(g->collider->enabled);
  EXPECT_EQ(g->gameObject().position(), AttackingEnemyAI::parkingPoint);
  frame();
  EXPECT_FALSE(g->gameObject().activeSelf());
  EXPECT_EQ(list->getEnemy(), g);
}

TEST_F(EnemiesTest, AGroundGoonIsPutBackWhenItsPieceLeavesAndWaitsOffTheRoad) {
  P::playerRun = false;
  PathObject* p = piece(0);
  AttackingEnemyAI* g = goon(&p->gameObject(), Vec3(0, 0, 60), false);
  scene().setUpNew();
  frame();
  // Killed first so that there is something to undo: it has flown from its place and lost its
  // collider.
  AttackingEnemyAI::enemyDie = true;
  frame(5);
  ASSERT_EQ(g->state, GoonState::Die);
  // Recycled: far behind, off the road.
  p->activated = false;
  p->gameObject().setPosition(Vec3(0, 0, -15000));
  frame();
  EXPECT_TRUE(g->stateReset);
  // Compared in local coordinates because the piece itself has moved; the goon returns to its
  // place on the piece, not to a place in the world.
  EXPECT_EQ(g->gameObject().localPosition(), Vec3(0, 0, 60));
  EXPECT_EQ(g->state, GoonState::Idle);
  EXPECT_TRUE(g->collider->enabled);
  // Far behind the character and in its lane, yet it does not swing while off the road.
  frame(5);
  // Being passed does not stop a swing, so at -14940 the goon would attack if its inactive piece
  // did not hold it back.
  EXPECT_EQ(g->state, GoonState::Idle);
  EXPECT_TRUE(g->stateReset);
  // Back on the road ahead of the character.
  p->gameObject().setPosition(Vec3(0, 0, 1000));
  p->activated = true;
  frame();
  EXPECT_FALSE(g->stateReset);
  EXPECT_EQ(g->state, GoonState::Idle);
  // 1000 + 60 puts it far beyond the swing distance again, so it goes live and stays idle.
  EXPECT_EQ(g->gameObject().position(), Vec3(0, 0, 1060));
}

// ---- The chasing enemy ------------------------------------------------------------------------

TEST_F(EnemiesTest, TheChaserAppearsAt1Point1TimesTheSpeedAndFollows20Behind) {
  P::playerZ = 0;
  // From 60 behind, the chaser gains 4.95 - 4.5 = 0.45 a frame, so closing to 20 takes around 89
  // frames.
  ChasingEnemyAI* c = chaser(Vec3(0, 0, -60));
  GameObject& o = c->gameObject();
  EXPECT_EQ(ChasingEnemyAI::chasingEnemyAI, c);
  EXPECT_EQ(ChasingEnemyAI::state, ChaserState::Appear);
  EXPECT_TRUE(c->shadow->renderer().enabled);
  EXPECT_FLOAT_EQ(ChasingEnemyAI::enemyDisappearSpeed, 4.5f * 0.9f);
  double z = o.position().z;
  while (ChasingEnemyAI::state == ChaserState::Appear) {
    frame();
    // The frame that changes to following is left out of the speed check below, since the chaser
    // no longer moves by the appearing step alone.
    if (ChasingEnemyAI::state != ChaserState::Appear) break;
    EXPECT_NEAR(o.position().z - z, 4.5 * 1.1, 1e-5);
    EXPECT_FLOAT_EQ(ChasingEnemyAI::enemyAppearSpeed, 4.5f * 1.1f);
    EXPECT_FLOAT_EQ(c->chasingEnemy->speed("run"), 1.2f);
    z = o.position().z;
    ASSERT_LT(P::playerZ, 10000);
  }
  EXPECT_EQ(ChasingEnemyAI::state, ChaserState::Follow);
  EXPECT_LE(c->currPlayerEnemyDistance, 20);
  frame(30);
  EXPECT_EQ(ChasingEnemyAI::state, ChaserState::Follow);
  // Following pins the chaser at exactly 20 behind, where appearing may have left it slightly
  // nearer.
  EXPECT_DOUBLE_EQ(P::playerZ - o.position().z, 20);
}

TEST_F(EnemiesTest, WithChangeLaneTheFollowerKeepsPaceAndFollowsSideways) {
  P::playerZ = 0;
  // At 15 behind it is already inside the following distance, so the first frame is enough to
  // change state.
  ChasingEnemyAI* c = chaser(Vec3(0, 0, -15));
  ChasingEnemyAI::changeLane = true;
  GameObject& o = c->gameObject();
  frame();
  ASSERT_EQ(ChasingEnemyAI::state, ChaserState::Follow);
  const double gap = P::playerZ - o.position().z;
  P::playerX = 15;
  P::laneChangingSpeed = 3;
  frame(5);
  // With changeLane up the gap stays as it was when following began; it is not stretched to 20.
  EXPECT_DOUBLE_EQ(P::playerZ - o.position().z, gap);
  // 15 at 3 a frame is exactly five frames, and the three frames after that show it does not
  // overshoot.
  EXPECT_DOUBLE_EQ(o.position().x, 15);
  frame(3);
  EXPECT_DOUBLE_EQ(o.position().x, 15);
  // Not while the character is between lanes.
  P::playerX = 0;
  P::changeLaneToLeft = true;
  frame(2);
  EXPECT_DOUBLE_EQ(o.position().x, 15);
}

TEST_F(EnemiesTest, TheChaserDropsBackAt0Point9TimesTheSpeedUntil30Behind) {
  P::playerZ = 0;
  // Raised here so that the test can see the chaser lower it when it is removed.
  P::enemyChasing = true;
  ChasingEnemyAI* c = chaser(Vec3(0, 0, -20));
  GameObject& o = c->gameObject();
  // Set after the helper returns, because the set-up starts the chaser in the Appear state.
  ChasingEnemyAI::state = ChaserState::Disappear;
  double gap = P::playerZ - o.position().z;
  int frames = 0;
  while (ChasingEnemyAI::chasingEnemyAI && frames < 100) {
    frame();
    ++frames;
    // Once the chaser has removed itself `o` refers to a destroyed object, so the loop must leave
    // before reading its position.
    if (!ChasingEnemyAI::chasingEnemyAI) break;
    EXPECT_EQ(ChasingEnemyAI::state, ChaserState::Disappear);  // never back to following
    const double g = P::playerZ - o.position().z;
    EXPECT_NEAR(g - gap, 0.45, 1e-5);
    EXPECT_LE(g, 30);
    gap = g;
  }
  // Removed on the frame it falls more than 30 behind: 20 + 0.45 a frame.
  EXPECT_EQ(frames, 23);
  EXPECT_EQ(ChasingEnemyAI::chasingEnemyAI, nullptr);
  EXPECT_FALSE(P::enemyChasing);
  EXPECT_EQ(scene().find("ChasingEnemy"), nullptr);
}

TEST_F(EnemiesTest, ADroppingBackChaserWalksBackwardFromALostCharacter) {
  P::playerZ = 500;
  P::playerRun = false;
  P::playerDied = true;
  P::enemyChasing = true;
  // At game speed 0 the usual 0.9 of the speed would be no movement at all, so the chaser walks
  // back 3 a frame instead: 480, 477, 474, 471, 468.
  GameScript::gameSpeed = 0;
  ChasingEnemyAI* c = chaser(Vec3(0, 0, 480));
  GameObject& o = c->gameObject();
  ChasingEnemyAI::state = ChaserState::Disappear;
  frame();
  EXPECT_DOUBLE_EQ(o.position().z, 477);
  frame(2);
  EXPECT_DOUBLE_EQ(o.position().z, 471);  // 29 behind
  frame();                                 // 468: 32 behind
  EXPECT_EQ(ChasingEnemyAI::chasingEnemyAI, nullptr);
  EXPECT_FALSE(P::enemyChasing);
}

TEST_F(EnemiesTest, AtTheStartTheChaserRuns5AFrameAndTheCharacterLooksBackAt270) {
  P::playerRun = false;
  P::playerZ = 0;
  // Set to something other than 0.3 so that the chaser's later change of it can be seen.
  P::laneChangingSpeed = 0.1f;
  GameScript::gameSpeed = 1;  // as the reset leaves it
  GameScript::maxGameSpeed = 80;
  ChasingEnemyAI* c = chaser(Vec3(15, 0, -430));
  ChasingEnemyAI::state = ChaserState::Appear;  // as the character's start of a run sets it
  GameObject& o = c->gameObject();
  int frames = 0;
  // The look back is signalled once, at a distance of 270, and sideways following must not begin
  // before it.
  while (!P::playerLookBack && frames < 200) {
    frame();
    ++frames;
    if (!P::playerLookBack) {
      EXPECT_FALSE(ChasingEnemyAI::changeLane);
    }
  }
  // The distance is measured before the step: 430 - 5 x 32 = 270.
  EXPECT_EQ(frames, 33);
  EXPECT_FLOAT_EQ(c->currPlayerEnemyDistance, 270);
  EXPECT_DOUBLE_EQ(o.position().z, -430 + 5 * 33);
  EXPECT_FLOAT_EQ(ChasingEnemyAI::enemyAppearSpeed, 5);
  EXPECT_FALSE(ChasingEnemyAI::changeLane);
  // At 220 it may start to follow sideways, and the lane-change step is 0.3.
  frame(9);
  EXPECT_FALSE(ChasingEnemyAI::changeLane);
  frame();
  EXPECT_FLOAT_EQ(c->currPlayerEnemyDistance, 220);
  EXPECT_TRUE(ChasingEnemyAI::changeLane);
  EXPECT_FLOAT_EQ(P::laneChangingSpeed, 0.3f);
  // Sideways towards the character, 0.3 a frame.
  const double x = o.position().x;
  frame();
  EXPECT_NEAR(o.position().x, x - 0.3, 1e-6);
}

TEST_F(EnemiesTest, InAStoppedRunTheAppearingChaserKeepsItsLastStep) {
  P::playerZ = 100;
  ChasingEnemyAI* c = chaser(Vec3(0, 0, -200));
  GameObject& o = c->gameObject();
  // Two frames at full speed give the chaser a step to keep. Worked out again from the stopped
  // game speed, the step would be 0 and the chaser would never arrive.
  frame(2);
  GameScript::gameSpeed = 0;  // stopped; the character stays put
  const double z = o.position().z;
  frame();
  EXPECT_NEAR(o.position().z - z, 4.5 * 1.1, 1e-5);
}

TEST_F(EnemiesTest, TheCaptureTakesTheChaserToTheCharacterAndHidesItsShadow) {
  P::playerRun = false;
  P::playerX = 0;
  P::playerY = 1;
  P::playerZ = -70;
  P::endCutscene = true;
  ChasingEnemyAI* c = chaser(Vec3(0, 0, 300));
  // Raised after the set-up. The chaser takes the signal, clears it and moves straight to the
  // character's position, height included, instead of running there.
  ChasingEnemyAI::enemyCapture = true;
  frame();
  EXPECT_EQ(ChasingEnemyAI::state, ChaserState::Capture);
  EXPECT_FALSE(ChasingEnemyAI::enemyCapture);
  EXPECT_FALSE(c->shadow->renderer().enabled);
  EXPECT_EQ(c->chasingEnemy->current(), "cut_scene_random");
  EXPECT_EQ(c->gameObject().position(), Vec3(0, 1, -70));
  // This is the distance from before the jump, -70 - 300. Measured again afterwards it would be 0,
  // which is how the test knows it was left alone.
  EXPECT_FLOAT_EQ(c->currPlayerEnemyDistance, -370);  // not measured during the cutscene
}

// ---- The helicopter ---------------------------------------------------------------------------

TEST_F(EnemiesTest, TheHelicopterComesDownDropsTwoGoonsClimbsAndParks) {
  P::playerZ = 0;
  // Four goons although one helicopter drops two, so the free count shows how many were taken.
  AttackingEnemyList* list = pool(4);
  PathObject* p = piece(0);
  CopterController* h = copter(&p->gameObject(), Vec3(0, 60, 700));
  scene().setUpNew();
  GameObject& o = h->gameObject();
  EXPECT_TRUE(h->addEnemies);
  EXPECT_EQ(h->copter->current(), "move");
  frame();
  EXPECT_DOUBLE_EQ(o.position().y, 50);
  // The descent is 10 a frame and goes on while the height is not below 20. At exactly 20 it
  // therefore takes one more step and ends at 10.
  frame(4);  // 40, 30, 20, 10: the lowest descent stops below 20
  EXPECT_DOUBLE_EQ(o.position().y, 10);
  frame(3);
  EXPECT_DOUBLE_EQ(o.position().y, 10);
  // Dropped on the first frame the character is within 400.
  while (h->addEnemies) {
    frame();
    ASSERT_LT(P::playerZ, 700);
  }
  EXPECT_LE(700 - P::playerZ, 400);
  // The character covers 4.5 a frame, so a drop later than the first possible frame would leave it
  // nearer than this.
  EXPECT_GT(700 - P::playerZ, 400 - 4.5);
  EXPECT_EQ(list->freeCount(), 2);
  for (int i = 0; i < 2; ++i) {
    // The pool hands out free goons in list order, so the first two are the dropped ones.
    AttackingEnemyAI* g = list->enemyList[static_cast<size_t>(i)];
    EXPECT_TRUE(g->activateEnemy);
    EXPECT_TRUE(g->gameObject().activeSelf());
    EXPECT_EQ(g->gameObject().position().z, 700);
  }
  const double y = o.position().y;
  frame();
  // Having dropped its goons, the helicopter climbs by 1 a frame, much slower than it came down.
  EXPECT_DOUBLE_EQ(o.position().y, y + 1);
  // Parked once 20 behind the character.
  while (o.position().z != AttackingEnemyAI::parkingPoint.z) {
    frame();
    ASSERT_LT(P::playerZ, 800);
  }
  // Again one frame's worth of slack: parked in the first frame in which the character is more
  // than 20 past it.
  EXPECT_GT(P::playerZ - 700, 20);
  EXPECT_LE(P::playerZ - 700, 20 + 4.5);
  // Recycled with its piece: put back and loaded again.
  p->activated = false;
  frame();
  EXPECT_TRUE(h->addEnemies);
  // It comes back from the parking point to its recorded place on the piece, with its goons loaded
  // for the next time round.
  EXPECT_EQ(o.localPosition(), Vec3(0, 60, 700));
  frame(20);  // off the road nothing more happens, however near the character is
  EXPECT_TRUE(h->addEnemies);
  EXPECT_EQ(o.localPosition(), Vec3(0, 60, 700));
  EXPECT_GT(P::playerZ, 800);
  // They landed at z 700 and go back once the character is more than 100 past them; by now it is
  // beyond 814.
  EXPECT_EQ(list->freeCount(), 4);  // the dropped goons went back 100 behind
}

TEST_F(EnemiesTest, TheTwoDroppedGoonsNeverShareALaneInAnyOfTheThreeDraws) {
  AttackingEnemyList* list = pool(2);
  PathObject* p = piece(0);
  CopterController* h = copter(&p->gameObject(), Vec3(0, 10, 300));
  scene().setUpNew();
  std::set<std::pair<Lane, Lane>> seen;
  // The pair of lanes is drawn at random, so the drop is repeated often enough for the three pairs
  // to turn up. No frame runs in between, and the goons are checked exactly where they were
  // dropped.
  for (int i = 0; i < 60; ++i) {
    // Both goons have to be free before each round, otherwise the second drop would find the pool
    // empty.
    for (AttackingEnemyAI* g : list->enemyList) g->BackToPool();
    h->addEnemies = true;
    h->DropEnemies();
    EXPECT_FALSE(h->addEnemies);
    AttackingEnemyAI* a = list->enemyList[0];
    AttackingEnemyAI* b = list->enemyList[1];
    ASSERT_TRUE(a->activateEnemy && b->activateEnemy);
    EXPECT_NE(a->lane, b->lane);
    EXPECT_TRUE(a->lane != Lane::Center || b->lane != Lane::Center);
    for (AttackingEnemyAI* g : {a, b}) {
      // A dropped goon gets its x from its lane, not from the helicopter; height and z are the
      // helicopter's own.
      const double want = g->lane == Lane::Left ? P::laneLeftX : g->lane == Lane::Right ? P::laneRightX : P::laneCenterX;
      EXPECT_EQ(g->gameObject().position(), Vec3(want, 10, 300));
      EXPECT_EQ(g->state, GoonState::Fall);
    }
    seen.insert({a->lane, b->lane});
  }
  // The order inside a pair is fixed as well: when the centre is used it goes to the second goon,
  // and Left comes before Right.
  const std::set<std::pair<Lane, Lane>> draws = {
      {Lane::Left, Lane::Center}, {Lane::Right, Lane::Center}, {Lane::Left, Lane::Right}};
  EXPECT_EQ(seen, draws);
}

TEST_F(EnemiesTest, AShortPoolDropsWhatItHas) {
  AttackingEnemyList* list = pool(1);
  PathObject* p = piece(0);
  CopterController* h = copter(&p->gameObject(), Vec3(0, 10, 300));
  scene().setUpNew();
  h->DropEnemies();
  // The helicopter counts as unloaded even though it dropped one goon instead of two, so it does
  // not try again in every later frame.
  EXPECT_FALSE(h->addEnemies);
  EXPECT_EQ(list->freeCount(), 0);
  h->addEnemies = true;
  h->DropEnemies();  // empty pool: nothing to drop, nothing breaks
  EXPECT_FALSE(h->addEnemies);
}

TEST_F(EnemiesTest, WhileGlidingTheHelicopterIsParkedAndItsGoonsGoStraightBack) {
  P::playerZ = 0;
  P::gliderActivated = true;
  AttackingEnemyList* list = pool(2);
  PathObject* p = piece(0);
  CopterController* h = copter(&p->gameObject(), Vec3(0, 60, 900));
  scene().setUpNew();
  frame();
  // At 900 ahead the helicopter is well outside the 400 at which it normally drops. It unloads
  // because gliding has moved it to the parking point.
  EXPECT_FALSE(h->addEnemies);  // dropped at the parking point
  EXPECT_EQ(h->gameObject().position().z, AttackingEnemyAI::parkingPoint.z);
  frame();
  // The goons were dropped at the parking point, more than 100 behind the character, so the next
  // frame sends them back to the pool.
  EXPECT_EQ(list->freeCount(), 2);
  frame(3);
  EXPECT_EQ(h->gameObject().position().z, AttackingEnemyAI::parkingPoint.z);
}

// ---- The bike ---------------------------------------------------------------------------------

TEST_F(EnemiesTest, TheBikesExhaustPicturesAlternateEveryFiveFrames) {
  GameObject& o = scene().create("Bike");
  o.addAnimation().rig = "bike";
  GameObject& a = scene().create("exhaust_a", &o);
  GameObject& b = scene().create("exhaust_b", &o);
  BikeController* bike = attach<BikeController>(scene(), o, "BikeController");
  // Both pictures must be assigned before the set-up; from then on exactly one of them is visible
  // at a time.
  bike->effect = &a;
  bike->effect1 = &b;
  scene().setUpNew();
  EXPECT_EQ(BikeController::bikeControllerObject, bike);
  EXPECT_EQ(bike->bike->current(), "move");
  std::string shown;
  for (int f = 1; f <= 20; ++f) {
    frame();
    EXPECT_NE(a.renderer().enabled, b.renderer().enabled);
    shown += a.renderer().enabled ? 'a' : 'b';
  }
  // The picture changes in frames 5, 10, 15 and 20, which is why the first run is four letters
  // long and the last just one.
  EXPECT_EQ(shown, "bbbbaaaaabbbbbaaaaab");
  scene().destroyImmediate(&o);
  // The shared pointer is cleared when the bike is destroyed, so code that tests it never meets a
  // bike that is gone.
  EXPECT_EQ(BikeController::bikeControllerObject, nullptr);
}

}  // namespace

// ---- On the game level ------------------------------------------------------------------------

namespace {

using velmora::AnimTriggers;
using velmora::ObstacleScript;

// These tests use the real level, so what they check is how its objects were put together and set
// up, not components attached by hand.
class EnemiesOnTheGameLevel : public testing_support::GameFixture {};

TEST_F(EnemiesOnTheGameLevel, TheCopterGoonPoolCoversEveryHelicopterThatFitsOnTheRoad) {
  boot();
  engine::Scene& s = eng->scene();
  int most = 0;
  for (PathObject* p : s.findAll<PathObject>()) {
    int n = 0;
    // Looks at direct children, which is where the track's objects hang under their piece.
    for (GameObject* c : p->gameObject().children()) n += c->get<CopterController>() ? 1 : 0;
    most = std::max(most, n);
  }
  ASSERT_NE(AttackingEnemyList::attackingEnemyList, nullptr);
  const auto& pool = AttackingEnemyList::attackingEnemyList->enemyList;
  constexpr int kMostPiecesOnTheRoad = 5;
  // Two goons for each helicopter, for the worst case of five pieces on the road that each carry
  // the most helicopters found. With 2 on the fullest piece the pool would need 20.
  EXPECT_GE(static_cast<int>(pool.size()), 2 * most * kMostPiecesOnTheRoad);
  for (AttackingEnemyAI* g : pool) {
    EXPECT_TRUE(g->isCopterEnemy);
    EXPECT_FALSE(g->gameObject().activeSelf());
    EXPECT_EQ(g->gameObject().position(), AttackingEnemyAI::parkingPoint);
  }
}

TEST_F(EnemiesOnTheGameLevel, TrackObjectsAndTheCharacterCarryTheirComponents) {
  boot();
  engine::Scene& s = eng->scene();
  int vehicles = 0, goons = 0, copters = 0;
  for (PathObject* p : s.findAll<PathObject>()) {
    for (GameObject* c : p->gameObject().children()) {
      SCOPED_TRACE(p->gameObject().name() + "/" + c->name());
      // The object's name decides what is expected of it: a name that stands for a vehicle must
      // carry an ObstacleScript of the same kind, linked to the piece it belongs to.
      if (auto kind = ObstacleScript::kindForName(c->name())) {
        ObstacleScript* v = c->get<ObstacleScript>();
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->obstacleType, *kind);
        EXPECT_EQ(v->nextPointObject, p);
        ++vehicles;
      } else if (c->name() == AnimTriggers::ATTACKING_ENEMY1) {
        AttackingEnemyAI* g = c->get<AttackingEnemyAI>();
        ASSERT_NE(g, nullptr);
        EXPECT_FALSE(g->isCopterEnemy);
        EXPECT_EQ(g->nextPointObject, p);
        EXPECT_NE(g->enemy, nullptr);
        ++goons;
      } else if (CopterController* h = c->get<CopterController>()) {
        EXPECT_EQ(h->nextPointObject, p);
        EXPECT_NE(h->copter, nullptr);
        ++copters;
      }
    }
  }
  // Without these counts the loop would also pass on a level whose pieces carry none of these
  // objects.
  EXPECT_GT(vehicles, 0);
  EXPECT_GT(goons, 0);
  EXPECT_GT(copters, 0);
  ASSERT_NE(P::playerController, nullptr);
  AnimTriggers* t = P::playerController->gameObject().get<AnimTriggers>();
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->playerController, P::playerController);
}

// The opening of a run: the chaser runs up from 430 behind, the character turns when it is 270
// behind and starts to run, and the chaser then follows 20 behind.
TEST_F(EnemiesOnTheGameLevel, TheChaserRunsUpAndStartsTheRun) {
  boot();
  P& pc = *P::playerController;
  // Falls back to the template by name if the character has none assigned yet; the start of the
  // run needs it to create the chaser.
  if (!pc.chasingEnemy) pc.chasingEnemy = engine::Level::findTemplate("ChasingEnemy");
  ASSERT_NE(pc.chasingEnemy, nullptr);
  GameScript::isTutorialOn = false;
  P::startGame = true;
  step();
  ChasingEnemyAI* c = ChasingEnemyAI::chasingEnemyAI;
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(ChasingEnemyAI::state, ChaserState::Appear);
  ASSERT_TRUE(stepUntil([] { return P::playerLookBack; }, 120));
  // The chaser covers 5 a frame here, so the tolerance is one frame of its run.
  EXPECT_NEAR(c->currPlayerEnemyDistance, 270, 5);
  // Looking back comes first and the run starts some frames later, so the two are waited for
  // separately.
  EXPECT_FALSE(P::playerRun);
  ASSERT_TRUE(stepUntil([] { return P::playerRun; }, 120));
  ASSERT_TRUE(stepUntil([] { return ChasingEnemyAI::state == ChaserState::Follow; }, 120));
  step(30);
  ASSERT_EQ(ChasingEnemyAI::chasingEnemyAI, c);
  EXPECT_NEAR(P::playerZ - c->gameObject().position().z, 20, 5);
}

}  // namespace

namespace {

TEST_F(EnemiesOnTheGameLevel, TheBikeTemplateRidesUnderTheCharacterWithItsExhaust) {
  boot();
  P& pc = *P::playerController;
  if (!pc.templateBike) pc.templateBike = engine::Level::findTemplate("Bike");
  ASSERT_NE(pc.templateBike, nullptr);
  // Creates the bike from the template and hangs it below the character; its controller then
  // registers itself, which is how the test gets hold of it.
  pc.PlayerBikeOn();
  BikeController* bike = BikeController::bikeControllerObject;
  ASSERT_NE(bike, nullptr);
  EXPECT_TRUE(bike->gameObject().isDescendantOf(&pc.gameObject()));
  ASSERT_NE(bike->effect, nullptr);
  ASSERT_NE(bike->effect1, nullptr);
  EXPECT_EQ(bike->effect->name(), "exhaust_a");
  EXPECT_EQ(bike->effect1->name(), "exhaust_b");
  // One frame runs before the first reading, so `last` is taken from a bike that is already being
  // updated.
  step();
  int flips = 0;
  bool last = bike->effect->renderer().enabled;
  for (int i = 0; i < 20; ++i) {  // one picture change every five frames
    step();
    EXPECT_NE(bike->effect->renderer().enabled, bike->effect1->renderer().enabled);
    if (bike->effect->renderer().enabled != last) ++flips;
    last = bike->effect->renderer().enabled;
  }
  // Any 20 frames in a row contain four changes at one every five, so the count does not depend on
  // where in the rhythm the reading began.
  EXPECT_EQ(flips, 4);
  EXPECT_EQ(bike->bike->current(), "move");
}

}  // namespace
