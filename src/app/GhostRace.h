#pragma once
// The program's side of the ghost (services/Ghost.h), the same in the simulator and the
// window: after every step it counts the player's run steps, starts the chosen ghost's
// worker when a run begins, shows the ghost's sample of the same run step and ends the
// worker with the run. The ghost of a run is, first to last: the replay RACE THIS RUN asked
// for (that run only; its street is queued before the run), the session's --ghost FILE, or
// in a daily run the player's best run of that day. A ghost on another street than the run,
// or a replay that cannot be played here, gives a log line and the run goes on without it.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/App.h"
#include "app/GhostLink.h"
#include "app/GhostStream.h"

namespace app::ghost {

// The player's best daily run of a day, kept beside the session's runs.
std::string dailyFile(const std::string& runsDir, const std::string& day);

class Race {
 public:
  // How long a ghost's step may be missing before its worker is given up on.
  static constexpr double kGiveUpSeconds = 5;

  // `waitSeconds` is how long a step waits for the ghost's
  // sample (the simulator waits, so that its traces do not depend on speed; the window never).
  Race(const Options& o, double waitSeconds, std::string runsDir);
  ~Race();

  // Inputs that the session must keep (the street queued for a ghost's run), as script lines
  // without their frame.
  std::vector<std::string>& lines() { return lines_; }
  // At the session's start and after each boot of the game.
  void booted();
  // After every step of the game.
  void afterFrame();
  // Takes RACE THIS RUN's request from the game (afterFrame does; a program that boots the game
  // again within a step, which restores the game's fields, takes it before).
  void takeRequest();
  // The game is quitting: the worker goes.
  void stop();

  const Link& link() const { return link_; }

 private:
  void startGhost();
  void queueStreet(const std::string& file);
  // No ghost this run: `why` to the log and Ghost.status, the player told `notice` in the HUD.
  void noGhost(const std::string& why, const char* notice);
  using Clock = std::chrono::steady_clock;
  // The ghost's step has not come (asked for at `asked`).
  void missing(Clock::time_point asked);

  Options o_;
  std::string program_, runsDir_;
  double wait_;
  RunSteps steps_;
  Link link_;
  std::string raceNext_;  // RACE THIS RUN's replay, for the next run
  bool seedChecked_ = false;
  uint64_t runSeed_ = 0;
  double playerZ_ = 0;
  std::optional<Clock::time_point> missingSince_;
  std::vector<std::string> lines_;
};

// This program's own file ("" when it cannot be told).
std::string ownProgram();
// The program started as the ghost's worker: the game sets its own file at start; a program
// that cannot be a worker (a test binary) leaves it "" or names the game's.
extern std::string workerProgram;

}  // namespace app::ghost
