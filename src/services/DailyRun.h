#pragma once
// The daily run: the street of a UTC date (shared/DailyRun.h), played as a normal run with the
// same rules, upgrades and items. The profile counts the days in a row with a daily run played
// ("DailyStreak", the last such day in "DailyLastDay"), missing a day starts it again at one,
// and a day before the last one (a clock set back) changes nothing; the best base score of the
// day (the figure its board ranks) is kept ("DailyBest" for the day "DailyBestDay").
#include <cstdint>
#include <functional>
#include <string>

namespace velmora {

class DailyRun {
 public:
  static constexpr const char* STREAK_KEY = "DailyStreak";
  static constexpr const char* LAST_DAY_KEY = "DailyLastDay";
  static constexpr const char* BEST_KEY = "DailyBest";
  static constexpr const char* BEST_DAY_KEY = "DailyBestDay";

  static inline std::string day;  // "YYYY-MM-DD" while that day's street is played; "" otherwise
  // Set by the program once, kept across boots: the day the daily page offers (the UTC date,
  // or the day of --daily), and whether every run of the session is that day's.
  static inline std::string calendarDay;
  static inline bool wholeSession = false;
  // The game's wall clock, in seconds from the start of the UTC day `clockDay0`: a session left
  // open past midnight UTC offers the new day's street (the simulator's moves with `wallclock`).
  static inline std::function<double()> clockSeconds;
  static inline int64_t clockDay0 = 0;
  // The calendar day as the clock reads it now (none given: the day stays as it was set).
  static void followClock();
  // Whether followClock() would move the calendar day (read every frame: no text is made).
  static bool dayTurned();
  static inline int streak = 0;   // as the profile counts it
  static inline int best = 0;     // the best base score of `day`

  // The program plays the street of `day` from now on (after each boot).
  static void begin(const std::string& day);
  // The daily page's PLAY: the next run plays the street of `calendarDay`.
  static void playCalendarDay();
  // The street the daily page's PLAY chose, once, for the program to keep as the replay's
  // `seed` input: a replay then plays it whatever day it is played on.
  static bool takeChosenStreet(uint64_t& seed);
  static inline bool streetChosen = false;
  static inline uint64_t chosenStreet = 0;
  // The main menu's PLAY: the next run is a normal one (unless the whole session is daily).
  static void leave();
  // The best base score the profile keeps for `d` ("YYYY-MM-DD"), 0 for none.
  static int bestOfDay(const std::string& d);
  // Just before a run starts: a run of the day (PLAY AGAIN, a restart from the pause page)
  // starts on the day's street unless a seed is already given for it (a replay's input, the
  // daily page's PLAY); the street is then chosen, for the program to keep as an input.
  static void runStarting();
  // From the run's start and its results.
  static void runStarted();
  static void runFinished(int32_t score);
};

}  // namespace velmora
