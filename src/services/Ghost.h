#pragma once
// The ghost: a replay's runner running beside the player, played by the game's own simulation
// in a world of its own (a worker process the program keeps, see app/GhostRace.h). The game
// side only holds what is shown of it — where to draw it, the lead in metres — and the
// requests of the pages: RACE THIS RUN on the results page and the daily page. Nothing here
// changes the player's run: the ghost is drawn and its lead is shown, no more.
#include <functional>
#include <string>

#include "engine/Math.h"

namespace velmora {

class Ghost {
 public:
  // ---- What is shown (set by the program after every step) ---------------------------------
  static inline bool running = false;  // a ghost races this run
  static inline bool shown = false;    // drawn this step (its step has come from its world)
  // Metres the player is ahead of it (+) or behind (−): the gap between the two runners along
  // the street (a metre of distance is 10 units run), so that it does not depend on when each
  // run's distance counter starts.
  static inline int lead = 0;
  static inline std::string leadText;  // as the HUD shows it: "+12 m", "−5 m"
  static inline std::string status;    // which ghost races, or why none does ("" before any run)
  static inline std::string notice;    // shown in the HUD for a run whose ghost cannot race: "No ghost: ..."
  // Where and how it is drawn: its runner model's place, clip and colour.
  static inline engine::Vec3 position{0, 0, 0};
  static inline engine::Quat rotation{1, 0, 0, 0};
  static inline std::string model, clip;
  static inline float clipTime = 0, clipLength = 0;
  static inline engine::Vec3 colour{1, 1, 1};

  // ---- Requests -------------------------------------------------------------------------
  // RACE THIS RUN: a normal run on the replay's street with its runner as the ghost. The
  // program takes the request (and clears it) before the run starts.
  static inline bool raceRequested = false;
  static inline std::string raceFile;
  static void race(const std::string& file);
  static void raceLastRun();  // the results page: the run just played

  // The replay a daily run of `day` races by default (the player's best of that day) and its
  // base score; "" when there is none yet. Installed by the program (none in tests).
  static inline std::function<std::string(const std::string& day, int& score)> dailyGhost;

  // "+12 m", "−5 m" (with a minus sign), "0 m".
  static std::string formatLead(int metres);
  static constexpr double UNITS_A_METRE = 10;
  // After a step of the player's run with the ghost's step of the same number (z along the street).
  static void showStep(double playerZ, double ghostZ);
  static void hide();  // no ghost (or none this step)
};

}  // namespace velmora
