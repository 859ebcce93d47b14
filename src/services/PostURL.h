#pragma once
// The results page's buttons: back to the main menu, to the store, and posting the run's
// score with the player's e-mail address through a small registration form. A valid address
// and a successful post restart the game from its first screen. Also the leaderboard request.
#include <memory>
#include <string>

#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/Routine.h"

namespace engine {
class GameObject;
class UIButton;
class UILabel;
class UITextField;
}  // namespace engine

namespace platform {
class WebRequest;
}

namespace velmora {

class PostURL : public engine::Component {
 public:
  static inline PostURL* postURL = nullptr;   // the live instance, for buttons and scripts
  static inline bool waitingForResponse = false;  // a post is under way
  // The base score of the last post the server took, -1 for none: it outlives the restart that
  // follows a post, so that the game that starts again can say it was posted.
  static inline int postedScore = -1;
  // Said, instead of an error, where there is no score server to talk to.
  static constexpr const char* NO_SERVER_TEXT = "No score server set";
  static bool hasServer();

  // Paths on the score server (a setting of the build gives its base address).
  static constexpr const char* SCORE_POST_PATH = "/games-score-fb/score_post.php";
  static constexpr const char* REPLAY_POST_PATH = "/games-score-fb/replay_post.php";  // the run's replay, beside it
  static constexpr const char* LEADERBOARD_PATH = "/games-score-fb/tarvelo_get_lb.php";
  static constexpr const char* PLATFORM_CODE = "4";

  // ---- Settings -----------------------------------------------------------------------
  engine::GameObject* Registration = nullptr;  // the form
  engine::GameObject* EmailInput = nullptr;
  engine::GameObject* ErrorObject = nullptr;
  engine::GameObject* submitButton = nullptr;
  engine::GameObject* menuButton = nullptr;
  engine::GameObject* okButton = nullptr;
  engine::GameObject* cancelButton = nullptr;
  engine::GameObject* storeButton = nullptr;  // optional; hidden while the game has no store page
  engine::GameObject* playAgainButton = nullptr;  // optional: back to the menu and straight into a run
  // Optional label on the form saying which score is posted: the base score, not the total.
  engine::GameObject* postedScoreNote = nullptr;

  // ---- Found at set-up ------------------------------------------------------------------
  engine::UITextField* EmailLabel = nullptr;
  engine::UILabel* ErrorLabel = nullptr;
  engine::UIButton* submitButtonScript = nullptr;
  engine::UIButton* retryButtonScript = nullptr;  // the main-menu button's
  engine::UIButton* okButtonScript = nullptr;
  engine::UIButton* cancelButtonScript = nullptr;
  engine::UIButton* storeButtonScript = nullptr;
  engine::UIButton* playAgainButtonScript = nullptr;

  // ---- State --------------------------------------------------------------------------
  engine::Vec3 identityVector{0, 0, 0};    // the form in view
  engine::Vec3 outOfScreenVector{0, 0, 0};  // the form parked
  std::string textFieldString;             // the address being posted
  bool submitting = false;                 // the form is open

  // Unloading the level drops components without onDestroy: the live pointer and a post cut
  // short go with them.
  ~PostURL() override {
    if (ownsPost_) waitingForResponse = false;
    if (postURL == this) postURL = nullptr;
  }
  void awake() override;
  void start() override;
  void update() override;
  void onDestroy() override;
  void configure(const engine::ComponentConfig& cfg) override;

  // ---- Button handlers ------------------------------------------------------------------
  void submitButtonClicked();
  void okButtonClicked();
  void cancelButtonClicked();
  void menuButtonClicked();
  void storeButtonClicked();
  // The menu button's way out, then a new run as the menu's play button starts it.
  void playAgainButtonClicked();

  void send();
  void send_leadreboard();
  static bool IsValidEmail(const std::string& email);

 private:
  void moveToIdentity(engine::GameObject* go);
  void moveOutOfScreen(engine::GameObject* go);
  void setFormButtons(bool on);  // ok and cancel
  void setPageButtons(bool on);  // submit, main menu and store
  void postFinished(const platform::WebRequest& request);
  engine::Routine awaitPost(std::shared_ptr<platform::WebRequest> request);
  engine::Routine awaitLeaderboard(std::shared_ptr<platform::WebRequest> request);
  bool ownsPost_ = false;  // this instance started the post under way
};

}  // namespace velmora
