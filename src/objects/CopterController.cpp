#include "objects/CopterController.h"

#include "engine/Animation.h"
#include "engine/GameObject.h"
#include "engine/Level.h"
#include "engine/Random.h"
#include "engine/Registry.h"
#include "objects/AttackingEnemyAI.h"
#include "objects/AttackingEnemyList.h"
#include "runner/PlayerController.h"
#include "screens/GuiButtonManager.h"
#include "track/PathObject.h"

namespace velmora {

using engine::GameObject;
using engine::Vec3;
using PC = PlayerController;

VELMORA_COMPONENT(CopterController);

namespace {

constexpr double kDescent = 10;     // units a frame on the way down
constexpr double kClimb = 1;        // units a frame on the way up
constexpr double kParkBehind = 20;  // parked once this far behind the character

struct LaneDraw {
  Lane first, second;
};
// Each draw puts the two goons in different lanes, one of them always at the side.
constexpr LaneDraw kDraws[3] = {
    {Lane::Left, Lane::Center},
    {Lane::Right, Lane::Center},
    {Lane::Left, Lane::Right},
};

float laneX(Lane l) {
  switch (l) {
    case Lane::Left: return PC::laneLeftX;
    case Lane::Right: return PC::laneRightX;
    case Lane::Center: break;
  }
  return PC::laneCenterX;
}

}  // namespace

void CopterController::configure(const engine::ComponentConfig& cfg) {
  copterMinimumDistance = static_cast<float>(cfg.num("copterMinimumDistance", copterMinimumDistance));
  copterMinHeight = static_cast<float>(cfg.num("copterMinHeight", copterMinHeight));
}

void CopterController::start() {
  GameObject& me = gameObject();
  copter = me.animation();
  if (copter) copter->play("move");
  addEnemies = true;
  if (me.parent()) nextPointObject = me.parent()->getInParent<PathObject>();
  stateReset = true;
  localPositionOnStart = me.localPosition();
}

void CopterController::update() {
  if (GuiButtonManager::pauseEnabled) return;
  GameObject& me = gameObject();

  // Off the road: put back and reloaded once, then wait for the piece's next use.
  if (nextPointObject && !nextPointObject->activated) {
    if (!stateReset) {
      stateReset = true;
      addEnemies = true;
      me.setLocalPosition(localPositionOnStart);
    }
    return;
  }
  stateReset = false;

  if (copter && !copter->isPlaying("move")) copter->play("move");
  if (PC::gliderActivated) me.setPosition(AttackingEnemyAI::parkingPoint);

  const Vec3 p = me.position();
  const double d = p.z - PC::playerZ;
  if (addEnemies) {
    if (d > copterMinimumDistance) {
      if (p.y >= copterMinHeight) me.translate(Vec3(0, -kDescent, 0), GameObject::Space::World);
    } else {
      DropEnemies();
    }
    return;
  }
  me.translate(Vec3(0, kClimb, 0), GameObject::Space::World);
  if (me.position().z < PC::playerZ - kParkBehind) me.setPosition(AttackingEnemyAI::parkingPoint);
}

void CopterController::DropEnemies() {
  AttackingEnemyList* pool = AttackingEnemyList::attackingEnemyList;
  AttackingEnemyAI* goons[2] = {pool ? pool->getEnemy() : nullptr, pool ? pool->getEnemy() : nullptr};
  const LaneDraw& draw = kDraws[engine::Random::range(0, 3)];
  const Lane lanes[2] = {draw.first, draw.second};
  const Vec3 at = gameObject().position();
  // A pool short of goons drops what it has.
  for (int i = 0; i < 2; ++i) {
    if (!goons[i]) continue;
    goons[i]->gameObject().setPosition(Vec3(laneX(lanes[i]), at.y, at.z));
    goons[i]->lane = lanes[i];
    goons[i]->state = AttackingEnemyAI::AttackingEnemyState::Fall;
  }
  addEnemies = false;
}

}  // namespace velmora
