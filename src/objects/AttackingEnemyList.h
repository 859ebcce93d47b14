#pragma once
// The pool of copter goons that the helicopters take from.
#include <vector>

#include "engine/Component.h"

namespace velmora {

class AttackingEnemyAI;

class AttackingEnemyList : public engine::Component {
 public:
  static inline AttackingEnemyList* attackingEnemyList = nullptr;

  // The copter goons; by default every goon among this object's children.
  std::vector<AttackingEnemyAI*> enemyList;

  void configure(const engine::ComponentConfig& cfg) override;
  void awake() override;
  void onDestroy() override;

  // The first goon not in play, marked as taken and switched on with its children; null when
  // every goon is in play.
  AttackingEnemyAI* getEnemy();
  int freeCount() const;
};

}  // namespace velmora
