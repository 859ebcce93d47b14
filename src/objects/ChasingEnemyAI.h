#pragma once
// The chasing enemy: runs up behind the character at the start of a run and after a stumble,
// follows it, drops back, and grabs the character in the capture cutscene.
#include <cstdint>

#include "engine/Component.h"
#include "engine/Registry.h"

namespace engine {
class AnimationPlayer;
class GameObject;
}  // namespace engine

namespace velmora {

class ChasingEnemyAI : public engine::Component {
 public:
  enum class ChasingEnemyState : int32_t { Idle = 0, Appear = 1, Disappear = 2, Follow = 3, Capture = 4 };

  static inline ChasingEnemyState state = ChasingEnemyState::Idle;
  static inline float enemyAppearSpeed = 0;     // forward step per frame while appearing
  static inline float enemyDisappearSpeed = 0;  // forward step per frame while dropping back
  static inline bool enemyCapture = false;  // request from the capture cutscene to grab the character
  // May follow the character sideways; while following it then keeps pace instead of holding
  // its distance.
  static inline bool changeLane = false;
  static inline ChasingEnemyAI* chasingEnemyAI = nullptr;

  engine::AnimationPlayer* chasingEnemy = nullptr;
  engine::GameObject* shadow = nullptr;  // blob shadow, shown by its renderer
  float maxPlayerEnemyDistanceZ = 20;    // how far behind the character it follows
  float currPlayerEnemyDistance = 0;     // playerZ minus its z

  void configure(const engine::ComponentConfig& cfg) override;
  void awake() override;
  void start() override;
  void onDestroy() override;
  void update() override;
  // Back to how it was built: the chaser's copies are used again, run after run.
  bool reuse() override;

 private:
  // Returns false when the chaser has removed itself.
  bool StateStep();
  void FollowSideways();
};

}  // namespace velmora

VELMORA_ENUM_NAMES(velmora::ChasingEnemyAI::ChasingEnemyState, "Idle", "Appear", "Disappear", "Follow", "Capture");
