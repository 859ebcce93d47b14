#pragma once
// The street of the day: one seed for each UTC date, the same for every player that day, so
// that the game lays the day's street and the score server can tell a replay of it. Pure.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace shared {

// Days since 1970-01-01 of a "YYYY-MM-DD" date (years 2000 to 2999), or nothing for any other text.
std::optional<int64_t> parseDay(std::string_view text);
std::string dayText(int64_t day);
int64_t dayOf(int64_t unixSeconds);  // the UTC date of a moment
// The seed of a day's street (below 2^63, as every seed).
uint64_t dailySeed(int64_t day);

}  // namespace shared
