#include "objects/ChasingEnemyAI.h"

namespace velmora {

VELMORA_COMPONENT(ChasingEnemyAI);
VELMORA_STATIC(ChasingEnemyAI, state);
VELMORA_STATIC(ChasingEnemyAI, enemyCapture);
VELMORA_STATIC(ChasingEnemyAI, changeLane);
VELMORA_STATIC(ChasingEnemyAI, chasingEnemyAI);

void ChasingEnemyAI::awake() { chasingEnemyAI = this; }

void ChasingEnemyAI::onDestroy() {
  if (chasingEnemyAI == this) chasingEnemyAI = nullptr;
}

// The chaser's movement comes with the enemies work.
void ChasingEnemyAI::update() {}

}  // namespace velmora
