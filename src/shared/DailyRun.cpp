/*
 * Converts between dates, day numbers counted from 1970-01-01 and Unix seconds, and derives a seed
 * from a day number. The calendar sums use 400-year eras of 146097 days.
 */
#include "shared/DailyRun.h"

#include <cstdio>

namespace shared {

namespace {

// Days from the civil date (proleptic Gregorian), after H. Hinnant's algorithm.
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
  // Years are counted from March, so a leap day falls at the year's end. 1970-01-01 belongs to
  // 1969: era 4, day 135080 of it, and 584388 + 135080 - 719468 = 0.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

bool digits(std::string_view s) {
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace

std::optional<int64_t> parseDay(std::string_view t) {
  // The length is tested first, because the indexing and substr calls after it rely on ten
  // characters.
  if (t.size() != 10 || t[4] != '-' || t[7] != '-' || !digits(t.substr(0, 4)) || !digits(t.substr(5, 2)) ||
      !digits(t.substr(8, 2)))
    return std::nullopt;
  const int y = (t[0] - '0') * 1000 + (t[1] - '0') * 100 + (t[2] - '0') * 10 + (t[3] - '0');
  const unsigned m = static_cast<unsigned>((t[5] - '0') * 10 + (t[6] - '0'));
  const unsigned d = static_cast<unsigned>((t[8] - '0') * 10 + (t[9] - '0'));
  if (y < 2000 || y > 2999 || m < 1 || m > 12 || d < 1) return std::nullopt;
  static const unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  // The month was checked above, so the table index is in range.
  if (d > kDays[m - 1] + (m == 2 && leap ? 1 : 0)) return std::nullopt;
  return daysFromCivil(y, m, d);
}

std::string dayText(int64_t z) {
  // Undoes daysFromCivil: day 0 gives era 4, year 369, day 306, hence "1970-01-01".
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  const int64_t y = static_cast<int64_t>(yoe) + era * 400 + (m <= 2);
  char b[40];
  std::snprintf(b, sizeof b, "%04lld-%02u-%02u", static_cast<long long>(y), m, d);
  return b;
}

// Division truncates towards zero, so negative times are shifted first: second -1 belongs to day
// -1, not 0.
int64_t dayOf(int64_t unixSeconds) { return (unixSeconds >= 0 ? unixSeconds : unixSeconds - 86399) / 86400; }

uint64_t dailySeed(int64_t day) {
  // A fixed mix of the day number (splitmix64): neighbouring days get unrelated streets.
  uint64_t z = static_cast<uint64_t>(day) + 0x9E3779B97F4A7C15ull * 0x5641ull;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  // Clearing the top bit keeps the seed within a signed 64-bit number.
  return (z ^ (z >> 31)) & 0x7fffffffffffffffull;
}

}  // namespace shared
