#include "services/Ghost.h"

#include <cmath>

#include "engine/Log.h"
#include "engine/Registry.h"
#include "screens/UIManagerScript.h"
#include "services/PostURL.h"
#include "services/ReplayViewer.h"

namespace velmora {

VELMORA_STATIC(Ghost, running);
VELMORA_STATIC(Ghost, shown);
VELMORA_STATIC(Ghost, lead);
VELMORA_STATIC(Ghost, leadText);
VELMORA_STATIC(Ghost, status);
VELMORA_STATIC(Ghost, notice);
VELMORA_STATIC(Ghost, position);
VELMORA_STATIC(Ghost, raceRequested);
VELMORA_STATIC(Ghost, raceFile);
VELMORA_STATIC_OP(Ghost, raceLastRun);

std::string Ghost::formatLead(int metres) {
  if (metres > 0) return "+" + std::to_string(metres) + " m";
  if (metres < 0) return "\u2212" + std::to_string(-static_cast<long long>(metres)) + " m";
  return "0 m";
}

void Ghost::showStep(double playerZ, double ghostZ) {
  shown = true;
  // Whole metres towards zero, so that a hair's breadth either way reads "0 m".
  const int now = static_cast<int>(std::trunc((playerZ - ghostZ) / UNITS_A_METRE));
  if (now != lead || leadText.empty()) leadText = formatLead(now);
  lead = now;
}

void Ghost::hide() { shown = false; }

void Ghost::race(const std::string& file) {
  raceFile = file;
  raceRequested = !file.empty();
  engine::Log::line(file.empty() ? "no replay of this run is kept to race" : "race replay " + file);
  // Back to the menu and straight into a run, as PLAY AGAIN does, whether or not a ghost can
  // come: the player's run must be the same when its replay is played where no file is kept.
  if (PostURL::postURL && UIManagerScript::currentPage == UIManagerScript::PAGE_RESULT) PostURL::postURL->playAgainButtonClicked();
}

void Ghost::raceLastRun() { race(ReplayViewer::lastRun); }

}  // namespace velmora
