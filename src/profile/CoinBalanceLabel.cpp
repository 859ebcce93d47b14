/*
 * Copies the profile's coin balance into the object's label whenever the two differ.
 */
#include "profile/CoinBalanceLabel.h"

#include <string>

#include "engine/GameObject.h"
#include "engine/Registry.h"
#include "engine/UI.h"
#include "profile/ProfileValues.h"

namespace velmora {

VELMORA_COMPONENT(CoinBalanceLabel);

void CoinBalanceLabel::start() { update(); }

void CoinBalanceLabel::update() {
  const int coins = profile_values::coins();
  if (coins == shown_) return;
  engine::UILabel* label = gameObject().get<engine::UILabel>();
  if (!label) return;
  // Recorded once a label is found, so a missing one is looked for again next update.
  shown_ = coins;
  label->text = std::to_string(coins);
}

}  // namespace velmora
