/*
 * Ties runs to a calendar day: it picks the day's street as the run seed and keeps the streak and
 * best score in the profile. An empty day means a normal run, and the run hooks then do nothing.
 * runStarting() comes before a run, runStarted() at its start and runFinished() with its score.
 */
#include "services/DailyRun.h"

#include <algorithm>
#include <cmath>

#include "engine/Engine.h"
#include "engine/Registry.h"
#include "platform/Profile.h"
#include "shared/DailyRun.h"

namespace velmora {

VELMORA_STATIC(DailyRun, day);
VELMORA_STATIC(DailyRun, streak);
VELMORA_STATIC(DailyRun, best);
VELMORA_STATIC(DailyRun, streetChosen);
VELMORA_STATIC(DailyRun, chosenStreet);
VELMORA_STATIC_OP(DailyRun, leave);

using platform::Profile;

namespace {

// The profile holds a single day's best, so any other day reads as 0.
int bestOf(int64_t d) { return Profile::GetInt(DailyRun::BEST_DAY_KEY) == d ? Profile::GetInt(DailyRun::BEST_KEY) : 0; }

}  // namespace

void DailyRun::begin(const std::string& d) {
  day = shared::parseDay(d) ? d : std::string();
  streak = Profile::GetInt(STREAK_KEY);
  best = day.empty() ? 0 : bestOf(*shared::parseDay(day));
}

namespace {

int64_t clockDay() {
  // With 90000 seconds, 90000 / 86400 floors to 1, the day after clockDay0. Floor also puts -1
  // second on the day before.
  return DailyRun::clockDay0 + static_cast<int64_t>(std::floor(DailyRun::clockSeconds() / 86400.0));
}

}  // namespace

void DailyRun::followClock() {
  if (wholeSession || !clockSeconds) return;
  calendarDay = shared::dayText(clockDay());
}

bool DailyRun::dayTurned() {
  if (wholeSession || !clockSeconds) return false;
  const auto shown = shared::parseDay(calendarDay);
  // An unreadable calendar day counts as turned.
  return !shown || *shown != clockDay();
}

void DailyRun::playCalendarDay() {
  followClock();
  const auto d = shared::parseDay(calendarDay);
  if (!d) return;
  begin(calendarDay);
  chosenStreet = shared::dailySeed(*d);
  streetChosen = true;
  engine::Engine::queueRunSeed(chosenStreet);
}

bool DailyRun::takeChosenStreet(uint64_t& seed) {
  if (!streetChosen) return false;
  // Cleared on reading, so one choice is handed out once.
  streetChosen = false;
  seed = chosenStreet;
  return true;
}

void DailyRun::leave() {
  if (!wholeSession) day.clear();
}

int DailyRun::bestOfDay(const std::string& d) {
  const auto n = shared::parseDay(d);
  return n ? bestOf(*n) : 0;
}

void DailyRun::runStarting() {
  const auto d = shared::parseDay(day);
  // A seed already queued wins and is not overwritten.
  if (!d || engine::Engine::runSeedQueued()) return;
  chosenStreet = shared::dailySeed(*d);
  streetChosen = true;
  engine::Engine::queueRunSeed(chosenStreet);
}

void DailyRun::runStarted() {
  const auto d = shared::parseDay(day);
  if (!d) return;
  const bool played = Profile::HasKey(LAST_DAY_KEY);
  const int64_t last = Profile::GetInt(LAST_DAY_KEY);
  if (played && *d <= last) {  // the same day again, or a clock set back
    streak = Profile::GetInt(STREAK_KEY);
    return;
  }
  // With last day 100 and a streak of 4, day 101 gives 5 and day 103 gives 1. A first daily run
  // also gives 1.
  streak = played && *d == last + 1 ? Profile::GetInt(STREAK_KEY) + 1 : 1;
  Profile::Batch batch;
  Profile::SetInt(STREAK_KEY, streak);
  Profile::SetInt(LAST_DAY_KEY, static_cast<int>(*d));
}

void DailyRun::runFinished(int32_t score) {
  const auto d = shared::parseDay(day);
  if (!d) return;
  // On a new day bestOf() is 0, so yesterday's best cannot carry over.
  best = std::max(bestOf(*d), score);
  Profile::Batch batch;
  Profile::SetInt(BEST_DAY_KEY, static_cast<int>(*d));
  Profile::SetInt(BEST_KEY, best);
}

}  // namespace velmora
