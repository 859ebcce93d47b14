#pragma once
// The leaderboard page: the top scores of the score server, best first, with this device's
// own entries marked. Reached from the main menu and the results page; back returns there.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Component.h"
#include "engine/Routine.h"

namespace engine {
class GameObject;
class UILabel;
}  // namespace engine

namespace platform {
class WebRequest;
}

namespace velmora {

class LeaderboardManager : public engine::Component {
 public:
  static inline LeaderboardManager* leaderboardManager = nullptr;

  static constexpr const char* LOADING_TEXT = "Loading\xe2\x80\xa6";  // with the ellipsis character
  static constexpr const char* EMPTY_TEXT = "No scores yet";
  static constexpr const char* ERROR_TEXT = "Connection Error";
  static constexpr const char* NO_SERVER_TEXT = "No score server set";  // nothing to ask: no error
  static constexpr int MAX_NAME_CHARS = 24;  // a longer name from the server is cut

  // One line of the server's answer: five "~" fields.
  struct Record {
    int rank = 0;
    std::string name;
    long long score = 0;
    std::string date;
    bool own = false;
    long long replayId = 0;  // the verified boards' sixth field
  };
  // The records of an answer up to its end record; false (and why) when it is not an answer.
  // The verified boards' records have a sixth field, the replay's id.
  static bool parseAnswer(const std::string& text, std::vector<Record>& out, std::string& why, size_t fieldsPerRecord = 5);

  static std::string encode(const std::string& s);  // for a query string's value
  static std::string serverBase();                  // score_server without a trailing slash
  // The UILabel of each object listed under `key`, a configuration error for one without.
  static void labelsOf(const engine::ComponentConfig& cfg, const char* key, std::vector<engine::UILabel*>& out);

  // ---- Settings -----------------------------------------------------------------------
  engine::UILabel* statusLabel = nullptr;  // "Loading…", "No scores yet", "Connection Error"
  std::vector<engine::UILabel*> rankLabels, nameLabels, scoreLabels;  // one of each a row
  std::vector<engine::GameObject*> ownMarks;  // shown behind this device's rows
  int rowsToAsk = 10;

  // ---- State --------------------------------------------------------------------------
  std::string status;      // what the status label shows
  int rowsShown = 0;       // records on the page
  int ownRowsShown = 0;    // of them, this device's
  int returnPage = -1;     // the page that opened this one
  std::vector<Record> records;

  void awake() override;
  void start() override;
  void update() override;
  void onDestroy() override;
  void configure(const engine::ComponentConfig& cfg) override;

  // Leaderboard refresh: empties the rows and asks the server again.
  void callEveryFirstTime();
  // From the main menu's or the results page's button: the page that is up now is left for
  // this one and comes back with the back button or key.
  void openLeaderboard();
  void backButtonClicked();

 private:
  void show(std::string_view text);
  void fill();
  engine::Routine awaitAnswer(std::shared_ptr<platform::WebRequest> request, unsigned ask);
  unsigned ask_ = 0;  // answers to an older ask are dropped
};

}  // namespace velmora
