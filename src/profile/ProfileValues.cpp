/*
 * Keeps stored numbers within bounds on both sides: reads are clamped after loading, and balance
 * changes start from the clamped balance, so a damaged negative value counts as 0 and is replaced
 * at the next write.
 */
#include "profile/ProfileValues.h"

#include <algorithm>
#include <limits>

#include "platform/Profile.h"

namespace velmora::profile_values {

using platform::Profile;

int level(const std::string& key) { return std::clamp(Profile::GetInt(key), 0, MAX_LEVEL); }

int count(const std::string& key) { return std::max(Profile::GetInt(key), 0); }

int runner() { return std::clamp(platform::Profile::GetInt("Me"), 0, 1); }

int coins() { return std::max(Profile::GetInt("Coins"), 0); }

// The sum is made in 64 bits and then clamped: 2147483647 + 1 stays 2147483647, and 50 + (-80)
// gives 0.
int32_t saturatingAdd(int32_t a, int64_t b) {
  const int64_t sum = static_cast<int64_t>(a) + b;
  return static_cast<int32_t>(std::clamp<int64_t>(sum, 0, std::numeric_limits<int32_t>::max()));
}

int bankCoins(int64_t amount) {
  const int32_t balance = saturatingAdd(coins(), amount);
  Profile::SetInt("Coins", balance);
  return balance;
}

bool spendCoins(int cost) {
  const int balance = coins();
  if (cost < 0 || balance < cost) return false;
  Profile::SetInt("Coins", balance - cost);
  return true;
}

bool buy(int cost, const std::string& key, int value) {
  return buy(cost, [&] { Profile::SetInt(key, value); });
}

}  // namespace velmora::profile_values
