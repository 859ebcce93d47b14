#pragma once
// The rules for request fields, pure so that they can be checked on their own. Each returns ""
// when the value is acceptable, or the reason it is not (sent back with the 400).
#include <cstdint>
#include <string>

namespace server {

constexpr size_t kMaxEmail = 254;
constexpr size_t kMaxImei = 64;
constexpr size_t kMaxUnit = 128;
constexpr size_t kMaxVersion = 32;
constexpr int64_t kMaxScore = 2147483647;  // the game counts scores in a signed 32-bit integer
constexpr int64_t kMaxLeaderboardSpan = 100;

// A decimal integer of digits only, 0..max; no sign, no spaces.
std::string checkDecimal(const std::string& text, int64_t max, int64_t& value);
// 1..maxLen bytes of printable ASCII (device ids, ad unit ids).
std::string checkToken(const std::string& text, size_t maxLen);
// The game's address rule, and no control characters even where the rule would take them.
std::string checkEmail(const std::string& text);
std::string checkVersion(const std::string& text);

// What the leaderboard shows for an address: the first half (at most 8 characters) of the part
// before "@" and "***"; never the whole address, its domain or a "~".
std::string displayName(const std::string& email);

// "YYYY-MM-DD" in UTC.
std::string isoDate(int64_t unixSeconds);

}  // namespace server
