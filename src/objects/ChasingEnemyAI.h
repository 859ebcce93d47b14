#pragma once
// The chasing enemy: runs up behind the character at the start of a run and after a stumble,
// follows it, drops back, and grabs the character in the capture cutscene.
#include <cstdint>

#include "engine/Component.h"
#include "engine/Registry.h"

namespace velmora {

class ChasingEnemyAI : public engine::Component {
 public:
  enum class ChasingEnemyState : int32_t { Idle = 0, Appear = 1, Disappear = 2, Follow = 3, Capture = 4 };

  static inline ChasingEnemyState state = ChasingEnemyState::Idle;
  static inline bool enemyCapture = false;  // request from the capture cutscene to grab the character
  static inline bool changeLane = false;
  static inline ChasingEnemyAI* chasingEnemyAI = nullptr;

  void awake() override;
  void onDestroy() override;
  void update() override;
};

}  // namespace velmora

VELMORA_ENUM_NAMES(velmora::ChasingEnemyAI::ChasingEnemyState, "Idle", "Appear", "Disappear", "Follow", "Capture");
