#pragma once
// The daily page, between the main menu's DAILY button and the day's run: the UTC date, the
// player's best of the day and streak, today's top ten of the score server's board of daily
// runs with the player's rank on it, and yesterday's winner with WATCH. PLAY starts the run on
// the street of the day, a normal run in every other way.
#include <memory>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Routine.h"
#include "services/LeaderboardManager.h"

namespace engine {
class GameObject;
class UILabel;
}  // namespace engine

namespace platform {
class WebRequest;
}

namespace velmora {

class DailyPageManager : public engine::Component {
 public:
  static inline DailyPageManager* dailyPage = nullptr;
  static constexpr const char* EMPTY_TEXT = "No daily runs posted today";
  static constexpr int ROWS_TO_ASK = 100;  // the player's rank is looked for this far down

  // ---- Settings -----------------------------------------------------------------------
  engine::UILabel *dateLabel = nullptr, *bestLabel = nullptr, *streakLabel = nullptr, *statusLabel = nullptr,
                  *rankLabel = nullptr, *winnerLabel = nullptr, *ghostLabel = nullptr;
  std::vector<engine::UILabel*> rankLabels, nameLabels, scoreLabels;  // one of each a row
  std::vector<engine::GameObject*> ownMarks;
  engine::GameObject* watchButton = nullptr;  // yesterday's winner's replay
  engine::GameObject* raceButton = nullptr;   // optional: race yesterday's winner

  // ---- State --------------------------------------------------------------------------
  std::string status;     // the board's status: loading, empty, no server, error, "" for rows
  int rowsShown = 0;
  int ownRank = 0;        // the player's best rank on today's board, 0 when not on it
  std::string winner;     // yesterday's winner's line, "" for none
  std::string ghost;      // which ghost the day's run races, as the page says it
  long long winnerReplay = 0;
  int returnPage = -1;

  void awake() override;
  void start() override;
  void update() override;
  void onDestroy() override;
  void configure(const engine::ComponentConfig& cfg) override;

  void callEveryFirstTime();
  void openDailyPage();  // from the main menu's DAILY button
  void playButtonClicked();
  void backButtonClicked();
  void watchButtonClicked();
  // RACE: yesterday's winning run downloaded, then a normal run on its street with it as the ghost.
  void raceButtonClicked();

 private:
  void showBoard(const std::vector<LeaderboardManager::Record>& records, bool complete);
  void setStatus(const std::string& text);
  engine::Routine awaitToday(std::shared_ptr<platform::WebRequest> request, unsigned ask);
  engine::Routine awaitYesterday(std::shared_ptr<platform::WebRequest> request, unsigned ask);
  unsigned ask_ = 0;
};

}  // namespace velmora
