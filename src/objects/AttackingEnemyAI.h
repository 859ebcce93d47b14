#pragma once
// A goon: stands on its track piece (ground goon) or drops from a helicopter (copter goon,
// from the pool of AttackingEnemyList), swings at the character when it comes close in its
// lane, goes down when punched, and dances once the character has lost. Whether the swing
// hurts is judged at the contact by AnimTriggers.
#include <cstdint>

#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/Registry.h"
#include "runner/PlayerController.h"

namespace engine {
class AnimationPlayer;
struct BoxCollider;
}  // namespace engine

namespace velmora {

class PathObject;

class AttackingEnemyAI : public engine::Component {
 public:
  enum class AttackingEnemyState : int32_t { Fall = 0, Land = 1, Idle = 2, Attack = 3, Die = 4, Dance = 5, Background = 6 };

  // Where pooled goons wait out of play.
  static inline const engine::Vec3 parkingPoint{0, 0, -4000};

  // Raised by the collision reactions when the character knocks a goon down; the goon that
  // is swinging takes it.
  static inline bool enemyDie = false;

  AttackingEnemyState state = AttackingEnemyState::Idle;
  engine::AnimationPlayer* enemy = nullptr;
  float landHeight = 10;             // a falling goon starts its landing below this height
  float enemyAttackDistance = 84.5f;  // swing once the character is this close (or past)
  Lane lane = Lane::Center;
  PathObject* nextPointObject = nullptr;  // ground goons: their piece
  bool stateReset = false;
  engine::Vec3 localPositionOnStart{0, 0, 0};
  bool activateEnemy = false;  // copter goons: taken from the pool
  bool isCopterEnemy = false;
  engine::BoxCollider* collider = nullptr;

  void configure(const engine::ComponentConfig& cfg) override;
  void start() override;
  void update() override;

  // Copter goons: out of play at the parking point, ready to be taken again.
  void BackToPool();

 private:
  void StateStep();
  void SetColliderEnabled(bool on);
};

}  // namespace velmora

VELMORA_ENUM_NAMES(velmora::AttackingEnemyAI::AttackingEnemyState, "Fall", "Land", "Idle", "Attack", "Die", "Dance",
                   "Background");
