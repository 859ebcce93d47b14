#pragma once
// The leaderboard page's verified runs: beside the leaderboard's own request the page asks the
// score server for its verified board (replay_board.php), marks each row whose score a replay
// the server played backs, and offers WATCH on it, which downloads that replay
// (replay_get.php) and opens it in the replay window.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Routine.h"

namespace engine {
class GameObject;
}

namespace platform {
class WebRequest;
}

namespace velmora {

class LeaderboardReplays : public engine::Component {
 public:
  static inline LeaderboardReplays* leaderboardReplays = nullptr;
  static constexpr const char* BOARD_PATH = "/games-score-fb/replay_board.php";
  static constexpr const char* GET_PATH = "/games-score-fb/replay_get.php";

  // ---- Settings -----------------------------------------------------------------------
  std::vector<engine::GameObject*> verifiedMarks, watchButtons;  // one of each a row

  // ---- State --------------------------------------------------------------------------
  std::vector<long long> replayIds;  // the replay behind each row, 0 for none
  int verifiedRowsShown = 0;
  std::string watchStatus;  // "", "loading", "watching", "failed"

  ~LeaderboardReplays() override {
    if (leaderboardReplays == this) leaderboardReplays = nullptr;
  }
  void awake() override;
  void start() override;
  void update() override;
  void onDestroy() override;
  void configure(const engine::ComponentConfig& cfg) override;

  void watchRow(int row);  // WATCH on a row
  // Downloads replay `id` of the score server and opens it in the replay window.
  void watchReplay(long long id);
  // Downloads replay `id` and hands its file to `then` (nothing when the download fails).
  void fetchReplay(long long id, std::function<void(const std::string& file)> then);

 private:
  void mark();
  engine::Routine awaitBoard(std::shared_ptr<platform::WebRequest> request, unsigned ask);
  engine::Routine awaitReplay(std::shared_ptr<platform::WebRequest> request, long long id,
                              std::function<void(const std::string&)> then);
  std::string seen_;  // the leaderboard's records this was last asked for
  unsigned ask_ = 0;
  struct Verified {
    std::string name;
    long long score, id;
  };
  std::vector<Verified> verified_;
};

}  // namespace velmora
