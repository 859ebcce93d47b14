#include "objects/AttackingEnemyAI.h"

#include "engine/Animation.h"
#include "engine/Collider.h"
#include "engine/GameObject.h"
#include "engine/Level.h"
#include "objects/ObstacleScript.h"
#include "screens/GuiButtonManager.h"
#include "track/GameScript.h"
#include "track/PathObject.h"

namespace velmora {

using engine::GameObject;
using engine::Vec3;
using PC = PlayerController;
using State = AttackingEnemyAI::AttackingEnemyState;

VELMORA_COMPONENT(AttackingEnemyAI);
VELMORA_STATIC(AttackingEnemyAI, enemyDie);

namespace {

constexpr double kFallStep = 1;     // units a frame while falling and landing
constexpr double kKnockedAway = 4.5;  // units a frame ahead of the character while "hurt" plays
constexpr double kLeftBehind = 100;   // copter goons this far behind go back to the pool

}  // namespace

void AttackingEnemyAI::configure(const engine::ComponentConfig& cfg) {
  isCopterEnemy = cfg.flag("isCopterEnemy", isCopterEnemy);
  landHeight = static_cast<float>(cfg.num("landHeight", landHeight));
  enemyAttackDistance = static_cast<float>(cfg.num("enemyAttackDistance", enemyAttackDistance));
}

void AttackingEnemyAI::SetColliderEnabled(bool on) {
  if (collider) collider->enabled = on;
}

void AttackingEnemyAI::start() {
  GameObject& me = gameObject();
  enemy = me.animation();
  collider = me.collider();
  stateReset = true;
  if (isCopterEnemy) {
    activateEnemy = false;
    me.setPosition(parkingPoint);
    state = State::Fall;
    SetColliderEnabled(true);
    me.setActive(false);
  } else {
    if (me.parent()) nextPointObject = me.parent()->getInParent<PathObject>();
    localPositionOnStart = me.localPosition();
    state = State::Idle;
    Vec3 p = me.position();
    me.setPosition(Vec3(p.x, 0, p.z));
    SetColliderEnabled(true);
  }
}

void AttackingEnemyAI::BackToPool() {
  activateEnemy = false;
  stateReset = true;
  gameObject().setPosition(parkingPoint);
  state = State::Fall;
  SetColliderEnabled(true);
  if (enemy) enemy->stop();  // a goon knocked down earlier gets up again
}

void AttackingEnemyAI::update() {
  if (GuiButtonManager::pauseEnabled) return;
  GameObject& me = gameObject();

  if (isCopterEnemy) {
    if (!activateEnemy) {
      me.setActive(false);
      return;
    }
  } else if (nextPointObject && !nextPointObject->activated) {
    // Put back once; then wait, off the road, until the piece is used again.
    if (!stateReset) {
      stateReset = true;
      me.setLocalPosition(localPositionOnStart);
      state = State::Idle;
      SetColliderEnabled(true);
      if (enemy) enemy->stop();  // a goon knocked down earlier gets up again
    }
    return;
  }

  stateReset = false;
  const Vec3 p = me.position();

  if (!isCopterEnemy) {
    if (p.x == PC::laneCenterX) lane = Lane::Center;
    else if (p.x == PC::laneLeftX) lane = Lane::Left;
    else if (p.x == PC::laneRightX) lane = Lane::Right;
  } else if (p.z < PC::playerZ - kLeftBehind) {
    BackToPool();  // switched off by the next frame's step
    return;
  }

  StateStep();
}

void AttackingEnemyAI::StateStep() {
  GameObject& me = gameObject();
  switch (state) {
    case State::Fall:
      me.translate(Vec3(0, -kFallStep, 0), GameObject::Space::World);
      if (me.position().y <= landHeight) {
        if (enemy) enemy->play("jump_pose");
        state = State::Land;
      }
      break;
    case State::Land:
      me.translate(Vec3(0, -kFallStep, 0), GameObject::Space::World);
      if (me.position().y <= 0) {
        if (enemy) enemy->play("alert");
        state = State::Idle;
      }
      break;
    case State::Idle: {
      const Vec3 p = me.position();
      // No lower bound: a goon the character has already passed still swings.
      if (lane == PC::lane && p.z - PC::playerZ <= enemyAttackDistance && !PC::gliderActivated) {
        if (enemy) enemy->play("hit");
        state = State::Attack;
      } else if (PC::playerDied) {
        if (enemy) enemy->play("dance");
        state = State::Dance;
      }
      const Vec3 q = me.position();
      me.setPosition(Vec3(q.x, 0, q.z));
      break;
    }
    case State::Attack:
      if (enemyDie) {
        SetColliderEnabled(false);  // down: it cannot be hit twice
        enemyDie = false;
        if (enemy) enemy->play("hurt");
        state = State::Die;
      } else if (!enemy || !enemy->isPlaying("hit")) {
        if (enemy) enemy->play("dance");
        state = State::Dance;
      }
      break;
    case State::Die:
      // The flight is measured from the running character: at the run's own speed the goon
      // would stay inside the character for the whole clip. Once down it stays down.
      if (enemy && enemy->isPlaying("hurt")) ObstacleScript::Drive(me, kKnockedAway + GameScript::gameSpeed);
      else if (enemy && !enemy->isPlaying("down")) enemy->play("down");
      break;
    case State::Dance:
    case State::Background:
      break;
  }
}

}  // namespace velmora
