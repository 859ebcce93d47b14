/*
 * Lends out goons from a list filled once by configuration. A goon's own activateEnemy flag is the
 * sole record of whether it is taken: getEnemy raises it and the goon's BackToPool clears it, so
 * nothing is handed back through this class.
 */
#include "objects/AttackingEnemyList.h"

#include "engine/GameObject.h"
#include "engine/Level.h"
#include "engine/Registry.h"
#include "objects/AttackingEnemyAI.h"

namespace velmora {

VELMORA_COMPONENT(AttackingEnemyList);
VELMORA_STATIC(AttackingEnemyList, attackingEnemyList);

void AttackingEnemyList::configure(const engine::ComponentConfig& cfg) {
  // Configuring again must not list a goon twice.
  enemyList.clear();
  if (cfg.has("enemyList")) {
    for (engine::GameObject* o : cfg.objects("enemyList")) {
      if (!o) continue;
      if (auto* e = o->get<AttackingEnemyAI>()) enemyList.push_back(e);
      else cfg.error("enemyList", "\"" + o->name() + "\" has no AttackingEnemyAI");
    }
  } else {
    for (engine::GameObject* c : cfg.owner().children())
      if (auto* e = c->get<AttackingEnemyAI>()) enemyList.push_back(e);
  }
}

void AttackingEnemyList::awake() { attackingEnemyList = this; }

void AttackingEnemyList::onDestroy() {
  if (attackingEnemyList == this) attackingEnemyList = nullptr;
}

AttackingEnemyAI* AttackingEnemyList::getEnemy() {
  for (AttackingEnemyAI* e : enemyList) {
    if (e->activateEnemy) continue;
    // The flag goes up before the goon is switched on, since its update switches it off again
    // while the flag is down.
    e->activateEnemy = true;
    e->gameObject().setActive(true);
    return e;
  }
  return nullptr;
}

int AttackingEnemyList::freeCount() const {
  int n = 0;
  for (const AttackingEnemyAI* e : enemyList)
    if (!e->activateEnemy) ++n;
  return n;
}

}  // namespace velmora
