#pragma once
// The rules every reader and writer of the profile's coins, levels and item counts shares:
// the balance never goes below zero and never wraps past the largest 32-bit value, and a
// level or count read from a damaged profile is held to its range before anything indexes a
// table with it.
#include <cstdint>
#include <string>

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

}  // namespace velmora::profile_values
