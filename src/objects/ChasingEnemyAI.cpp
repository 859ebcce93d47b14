/*
 * Moves the chaser along the road as a state machine: it closes in on the character, holds a
 * follow distance, drops back until it is removed, or is pinned to the character for the capture.
 * Outside the end cutscene, update() first measures the gap and may change state from it; a
 * capture request then overrides that choice. StateStep() makes the forward move and
 * FollowSideways() the move across lanes. State and speeds are static, so they outlast a single
 * chaser, and start() sets them anew.
 */
#include "objects/ChasingEnemyAI.h"

#include "engine/Animation.h"
#include "engine/GameObject.h"
#include "engine/Level.h"
#include "engine/Scene.h"
#include "engine/Time.h"
#include "objects/ObstacleScript.h"
#include "presentation/CameraScript.h"
#include "runner/PlayerController.h"
#include "track/GameScript.h"

namespace velmora {

using engine::GameObject;
using engine::Vec3;
using PC = PlayerController;
using State = ChasingEnemyAI::ChasingEnemyState;

VELMORA_COMPONENT(ChasingEnemyAI);
VELMORA_STATIC(ChasingEnemyAI, state);
VELMORA_STATIC(ChasingEnemyAI, enemyAppearSpeed);
VELMORA_STATIC(ChasingEnemyAI, enemyDisappearSpeed);
VELMORA_STATIC(ChasingEnemyAI, enemyCapture);
VELMORA_STATIC(ChasingEnemyAI, changeLane);
VELMORA_STATIC(ChasingEnemyAI, chasingEnemyAI);
VELMORA_LIVE(ChasingEnemyAI, chasingEnemyAI, currPlayerEnemyDistance);

namespace {

// Traces only: the live chaser's world position (where it is summoned, how it follows).
const bool kPositionTraced = [] {
  engine::Registry::fields()["ChasingEnemyAI.position"] = engine::FieldAccess{
      [] {
        const ChasingEnemyAI* c = ChasingEnemyAI::chasingEnemyAI;
        return c ? engine::traceValue(c->gameObject().position()) : engine::Json(nullptr);
      },
      [](const std::string&, std::string& err) {
        err = "the chaser's position is read only";
        return false;
      }};
  return true;
}();

constexpr float kAppearFactor = 1.1f;     // gains a tenth of the run's speed per frame
constexpr float kDisappearFactor = 0.9f;  // loses a tenth per frame
constexpr float kStartUpSpeed = 5;        // units a frame before the character runs
constexpr float kLookBackMargin = 250;    // beyond the follow distance: the character turns
constexpr float kSidewaysMargin = 200;    // beyond the follow distance: may follow sideways
constexpr float kStartUpLaneSpeed = 0.3f;
constexpr float kRemovedBehind = 30;      // dropping back, removed this far behind
constexpr double kWalkBack = -3;          // dropping back from a character who has lost

}  // namespace

void ChasingEnemyAI::configure(const engine::ComponentConfig& cfg) {
  shadow = cfg.object("shadow", true);
  maxPlayerEnemyDistanceZ = static_cast<float>(cfg.num("maxPlayerEnemyDistanceZ", maxPlayerEnemyDistanceZ));
}

void ChasingEnemyAI::awake() { chasingEnemyAI = this; }

// Clears what start() fills in again; the shadow and the follow distance keep their configured
// values.
bool ChasingEnemyAI::reuse() {
  enabled = true;
  chasingEnemy = nullptr;
  currPlayerEnemyDistance = 0;
  return true;
}

void ChasingEnemyAI::start() {
  GameObject& me = gameObject();
  chasingEnemy = me.animation();
  // The rig's running clip plays from the start; the states only change its speed.
  if (chasingEnemy) chasingEnemy->play("run");
  state = State::Appear;
  currPlayerEnemyDistance = static_cast<float>(PC::playerZ - me.position().z);
  // Kept as the step while the character runs with gameSpeed at 0; otherwise the Appear step
  // replaces it before moving.
  enemyAppearSpeed = static_cast<float>(engine::Time::deltaTime()) * GameScript::maxGameSpeed * kAppearFactor;
  enemyDisappearSpeed = GameScript::gameSpeed * kDisappearFactor;
  if (PC::wasRestarted) {
    state = State::Appear;
    const Vec3 p = me.position();
    me.setPosition(Vec3(PC::laneRightX, p.y, p.z));
  }
  // The capture hides the shadow, so a reused copy has to show it again.
  if (shadow) shadow->setRendererEnabled(true);
}

void ChasingEnemyAI::onDestroy() {
  // A newer chaser may have registered itself already, and its pointer must survive this one's
  // end.
  if (chasingEnemyAI == this) chasingEnemyAI = nullptr;
}

void ChasingEnemyAI::update() {
  GameObject& me = gameObject();

  if (!PC::endCutscene) {
    currPlayerEnemyDistance = static_cast<float>(PC::playerZ - me.position().z);
    // With the default distance of 20, the character looks back from a gap of 270 and sideways
    // following starts at 220. Until the character runs, this branch also keeps a near chaser from
    // entering Follow.
    if (!PC::playerRun && currPlayerEnemyDistance <= maxPlayerEnemyDistanceZ + kLookBackMargin) {
      PC::playerLookBack = true;
      if (currPlayerEnemyDistance <= maxPlayerEnemyDistanceZ + kSidewaysMargin) {
        changeLane = true;
        PC::laneChangingSpeed = kStartUpLaneSpeed;
      }
    } else if (currPlayerEnemyDistance <= maxPlayerEnemyDistanceZ && state != State::Disappear) {
      // Disappear is excluded because a chaser starting to drop back is still within the follow
      // distance and would be caught in Follow again.
      state = State::Follow;
    }
  }

  if (enemyCapture) {
    if (chasingEnemy) chasingEnemy->play("cut_scene_random");
    if (shadow) shadow->setRendererEnabled(false);
    me.setPosition(Vec3(PC::playerX, PC::playerY, PC::playerZ));
    state = State::Capture;
    // Clearing the request makes the grab happen once, so the clip is not restarted every frame;
    // the Capture state keeps the position pinned.
    enemyCapture = false;
  }

  // After a removal the object must not be touched again, so the sideways step is skipped.
  if (!StateStep()) return;
  FollowSideways();
}

bool ChasingEnemyAI::StateStep() {
  GameObject& me = gameObject();
  switch (state) {
    case State::Idle:
      if (PC::playerRun) {
        state = State::Appear;
        return false;
      }
      me.setPosition(Vec3(PC::laneRightX, 0, me.position().z));
      changeLane = false;
      break;
    case State::Appear:
      if (chasingEnemy) chasingEnemy->setSpeed("run", 1.2f);
      // A stopped run leaves the last step in place: the chaser closes in until it follows.
      if (GameScript::gameSpeed != 0) enemyAppearSpeed = GameScript::gameSpeed * kAppearFactor;
      if (!PC::playerRun) enemyAppearSpeed = kStartUpSpeed;
      ObstacleScript::Drive(me, enemyAppearSpeed);
      break;
    case State::Disappear:
      if (PC::playerDied) {
        // From 20 behind a standing character, steps of 3 give 23, 26, 29 and 32, so the fourth
        // passes the limit of 30.
        ObstacleScript::Drive(me, kWalkBack);
      } else {
        enemyDisappearSpeed = GameScript::gameSpeed * kDisappearFactor;
        ObstacleScript::Drive(me, enemyDisappearSpeed);
      }
      if (me.position().z < PC::playerZ - kRemovedBehind) {
        PC::enemyChasing = false;
        // Cleared before the object is destroyed, so nobody finds a dead chaser through it.
        chasingEnemyAI = nullptr;
        me.scene().destroyImmediate(&me);
        return false;
      }
      break;
    case State::Follow:
      if (changeLane) {
        ObstacleScript::Drive(me, GameScript::gameSpeed);
      } else {
        const Vec3 p = me.position();
        // Sets z outright, so no drift builds up: with playerZ 500 and distance 20 the chaser
        // stands at 480.
        me.setPosition(Vec3(p.x, p.y, PC::playerZ - maxPlayerEnemyDistanceZ));
      }
      break;
    case State::Capture:
      me.setPosition(Vec3(PC::playerX, PC::playerY, PC::playerZ));
      break;
  }
  return true;
}

void ChasingEnemyAI::FollowSideways() {
  if (PC::changeLaneToLeft || PC::changeLaneToRight || PC::endCutscene) return;
  if (!changeLane && !CameraScript::cameraSet) return;
  GameObject& me = gameObject();
  const double step = PC::laneChangingSpeed;
  if (PC::playerX > me.position().x) me.translate(Vec3(step, 0, 0), GameObject::Space::Self);
  // Reads the position again after the step above, so an overshoot is undone in the same frame:
  // with step 0.3, x 0.9 and playerX 1, an unturned chaser goes to 1.2 and back to 0.9.
  if (PC::playerX < me.position().x) me.translate(Vec3(-step, 0, 0), GameObject::Space::Self);
}

}  // namespace velmora
