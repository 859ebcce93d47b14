#pragma once
// The daily run: the street of a UTC date (shared/DailyRun.h), played as a normal run with the
// same rules, upgrades and items. The profile counts the days in a row with a daily run played
// ("DailyStreak", the last such day in "DailyLastDay"), missing a day starts it again at one,
// and a day before the last one (a clock set back) changes nothing; the best total of the day
// is kept ("DailyBest" for the day "DailyBestDay").
#include <cstdint>
#include <string>

namespace velmora {

class DailyRun {
 public:
  static constexpr const char* STREAK_KEY = "DailyStreak";
  static constexpr const char* LAST_DAY_KEY = "DailyLastDay";
  static constexpr const char* BEST_KEY = "DailyBest";
  static constexpr const char* BEST_DAY_KEY = "DailyBestDay";

  static inline std::string day;  // "YYYY-MM-DD" while that day's street is played; "" otherwise
  static inline int streak = 0;   // as the profile counts it
  static inline int best = 0;     // the best total of `day`

  // The program plays the street of `day` from now on (after each boot).
  static void begin(const std::string& day);
  // From the run's start and its results.
  static void runStarted();
  static void runFinished(int32_t total);
};

}  // namespace velmora
