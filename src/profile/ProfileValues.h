#pragma once
// The rules every reader and writer of the profile's coins, levels and item counts shares:
// the balance never goes below zero and never wraps past the largest 32-bit value, and a
// level or count read from a damaged profile is held to its range before anything indexes a
// table with it. A spend and what it buys are one transaction: the coins go only with the
// goods, so a crash or a failing disk can never keep one without the other.
#include <cstdint>
#include <string>

#include "platform/Profile.h"

namespace velmora::profile_values {

inline constexpr int MAX_LEVEL = 5;  // upgrade levels run 0..5

// An upgrade level held to 0..MAX_LEVEL.
int level(const std::string& key);
// An owned item count, never below 0.
int count(const std::string& key);
// The coin balance, never below 0.
int coins();
// The chosen runner ("Me"): 0 Tovan, 1 Lisel; a damaged value reads as the nearest of them, so
// that every page and the run show the same one.
int runner();

// a + b held to 0..INT32_MAX instead of wrapping.
int32_t saturatingAdd(int32_t a, int64_t b);
// Adds coins to the balance (saturating) and writes it; returns the new balance.
int bankCoins(int64_t amount);
// Takes cost coins off the balance and writes it, only when the balance covers it: a spend
// that would leave it below zero writes nothing and returns false. A negative cost is refused.
bool spendCoins(int cost);

// Spends cost coins and, in the same transaction, lets `deliver` write what they buy; when the
// balance does not cover the cost nothing is written and `deliver` is not called.
template <class Deliver>
bool buy(int cost, Deliver&& deliver) {
  platform::Profile::Batch batch;
  if (!spendCoins(cost)) return false;
  deliver();
  return true;
}
// The common case: the coins buy the value `value` of one key (an item count, a level).
bool buy(int cost, const std::string& key, int value);

}  // namespace velmora::profile_values
