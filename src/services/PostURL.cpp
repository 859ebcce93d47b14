/*
 * Runs the results page's buttons and its score form. Submit opens the form, ok checks the address
 * and posts the run's base score, and a routine waits for the answer and passes it to
 * postFinished. Success stores the address and loads level 0; failure leaves the form open for
 * another try. Two flags guard this path: submitting while the form is open, waitingForResponse
 * while a post is under way. Page buttons are off during the first, form buttons during the
 * second.
 */
#include "services/PostURL.h"

#include <charconv>
#include <string>

#include "engine/Audio.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Level.h"
#include "engine/Log.h"
#include "engine/Registry.h"
#include "engine/Settings.h"
#include "engine/UI.h"
#include "engine/UITextField.h"
#include "platform/Platform.h"
#include "platform/Profile.h"
#include "missions/MissionsPack.h"
#include "presentation/CameraScript.h"
#include "profile/ResultScreenManager.h"
#include "screens/MainMenuButtonsManager.h"
#include "services/LeaderboardManager.h"
#include "services/ReplayViewer.h"
#include "screens/UIManagerScript.h"
#include "services/Admob_Manager.h"
#include "shared/EmailRule.h"
#include "track/GameScript.h"

namespace velmora {

using engine::GameObject;

VELMORA_COMPONENT(PostURL);
VELMORA_STATIC(PostURL, postURL);
VELMORA_STATIC(PostURL, waitingForResponse);
VELMORA_STATIC(PostURL, postedScore);
VELMORA_LIVE(PostURL, postURL, submitting);
VELMORA_OP(PostURL, postURL, submitButtonClicked);
VELMORA_OP(PostURL, postURL, okButtonClicked);
VELMORA_OP(PostURL, postURL, cancelButtonClicked);
VELMORA_OP(PostURL, postURL, menuButtonClicked);
VELMORA_OP(PostURL, postURL, storeButtonClicked);
VELMORA_OP(PostURL, postURL, playAgainButtonClicked);
VELMORA_OP(PostURL, postURL, send_leadreboard);

namespace {

const char* const kWrongEmail = "EmailID is wrong";
// The profile's first-run address (written by the player's set-up).
const char* const kFirstRunEmail = "You can type here";
const char* const kConnectionError = "Connection Error";

// Takes null, so that the button groups below can list buttons the page may lack.
void setButton(engine::UIButton* b, bool on) {
  if (b) b->isEnabled = on;
}

// A missing object gives null without an error here; an object that is there but has no button is
// a configuration error.
engine::UIButton* buttonOn(const engine::ComponentConfig& cfg, GameObject* o, const char* key) {
  if (!o) return nullptr;
  auto* b = o->get<engine::UIButton>();
  if (!b) cfg.error(key, "object \"" + o->name() + "\" has no UIButton");
  return b;
}

// The server's base address with a path after it; empty when no server is set.
std::string serverUrl(const char* path) {
  const std::string base = LeaderboardManager::serverBase();
  return base.empty() ? std::string() : base + path;
}

}  // namespace

// An empty path leaves just the base address, which is empty when no server is set.
bool PostURL::hasServer() { return !serverUrl("").empty(); }

bool PostURL::IsValidEmail(const std::string& email) {
  return shared::isValidEmail(email);
}

void PostURL::configure(const engine::ComponentConfig& cfg) {
  Registration = cfg.object("Registration");
  EmailInput = cfg.object("EmailInput");
  ErrorObject = cfg.object("ErrorObject");
  submitButton = cfg.object("submitButton");
  menuButton = cfg.object("menuButton");
  okButton = cfg.object("okButton");
  cancelButton = cfg.object("cancelButton");
  storeButton = cfg.object("storeButton", true);
  playAgainButton = cfg.object("playAgainButton", true);
  postedScoreNote = cfg.object("postedScoreNote", true);
  if (postedScoreNote && !postedScoreNote->get<engine::UILabel>())
    cfg.error("postedScoreNote", "object \"" + postedScoreNote->name() + "\" has no UILabel");

  if (EmailInput) {
    EmailLabel = EmailInput->get<engine::UITextField>();
    if (!EmailLabel) cfg.error("EmailInput", "object \"" + EmailInput->name() + "\" has no UITextField");
  }
  if (ErrorObject) {
    // The label may sit on a child of the error object, so the search goes down into its children.
    ErrorLabel = ErrorObject->getInChildren<engine::UILabel>();
    if (!ErrorLabel) cfg.error("ErrorObject", "object \"" + ErrorObject->name() + "\" carries no UILabel");
  }
  submitButtonScript = buttonOn(cfg, submitButton, "submitButton");
  retryButtonScript = buttonOn(cfg, menuButton, "menuButton");
  okButtonScript = buttonOn(cfg, okButton, "okButton");
  cancelButtonScript = buttonOn(cfg, cancelButton, "cancelButton");
  storeButtonScript = buttonOn(cfg, storeButton, "storeButton");
  playAgainButtonScript = buttonOn(cfg, playAgainButton, "playAgainButton");
  if (EmailLabel) {
    // Enter in the field is the ok button, Escape the cancel button (a post under way keeps the
    // form open, as the buttons do).
    EmailLabel->onSubmit.push_back([this] { okButtonClicked(); });
    // The test is made here because cancelButtonClicked has none of its own for a post under way;
    // okButtonClicked does.
    EmailLabel->onCancel.push_back([this] {
      if (!waitingForResponse) cancelButtonClicked();
    });
  }
}

void PostURL::awake() { postURL = this; }

void PostURL::onDestroy() {
  if (EmailLabel) EmailLabel->setFocused(false);
  // A post cut short by the level going away must not lock the form of the next results page.
  if (ownsPost_) waitingForResponse = false;
  if (postURL == this) postURL = nullptr;
}

void PostURL::start() {
  postURL = this;
  identityVector = engine::Vec3(0, 0, 0);
  // Worked out from the form's place in the level, so it must come before the form is parked: a
  // form at z = 5 is parked at z = 1005. Opened, it stands at its parent's origin, not back at
  // that first place.
  if (Registration) outOfScreenVector = Registration->localPosition() + engine::Vec3(0, 0, 1000);
  moveOutOfScreen(Registration);
  // No way into a page the game does not have yet.
  UIManagerScript* pages = UIManagerScript::uiManagerScript;
  if (storeButton && (!pages || !pages->storeScreenTemplate)) storeButton->setActive(false);
}

void PostURL::update() {
  if (UIManagerScript::currentPage != UIManagerScript::PAGE_RESULT) return;
  // With the form open this does nothing, as menuButtonClicked returns while submitting is set.
  if (UIManagerScript::backKeyReleased()) menuButtonClicked();
}

// The widget kit draws the form wherever it stands, so parking it also switches it off.
void PostURL::moveToIdentity(GameObject* go) {
  if (!go) return;
  go->setLocalPosition(identityVector);
  go->setActive(true);
}

void PostURL::moveOutOfScreen(GameObject* go) {
  if (!go) return;
  go->setLocalPosition(outOfScreenVector);
  go->setActive(false);
}

void PostURL::setFormButtons(bool on) {
  setButton(okButtonScript, on);
  setButton(cancelButtonScript, on);
}

// Switched off while the form is open, so that a press cannot leave the page or open the form
// again beneath it.
void PostURL::setPageButtons(bool on) {
  setButton(submitButtonScript, on);
  setButton(retryButtonScript, on);
  setButton(storeButtonScript, on);
  setButton(playAgainButtonScript, on);
}

void PostURL::submitButtonClicked() {
  // A second press would put the stored address back over what the player has typed.
  if (submitting) return;
  if (EmailLabel) {
    // The first-run value is a hint, not an address: it shows greyed in an empty field.
    const bool hint = GameScript::emailString == kFirstRunEmail;
    // Assigned, not built as temporaries: the field's strings keep their room.
    EmailLabel->text.assign(hint ? std::string_view() : std::string_view(GameScript::emailString));
    EmailLabel->placeholder.assign(hint ? std::string_view(GameScript::emailString) : std::string_view());
    EmailLabel->setFocused(true);
    // All selected, so that typing replaces the stored address.
    EmailLabel->selectAll();
  }
  submitting = true;
  moveToIdentity(Registration);
  setPageButtons(false);
  // The server takes the base score; the results page shows it times the pack.
  // Put together in the label's own string: opening the form allocates nothing.
  if (engine::UILabel* note = postedScoreNote ? postedScoreNote->get<engine::UILabel>() : nullptr) {
    const auto number = [&](long long n) {
      // Enough for any long long, which takes at most 20 characters with its sign. to_chars writes
      // no end mark, so the length is taken from the pointer it returns: 12345 gives 5.
      char digits[24];
      note->text.append(digits, static_cast<size_t>(std::to_chars(digits, digits + sizeof digits, n).ptr - digits));
    };
    note->text.assign("Sends your base score ");
    number(ResultScreenManager::runBaseScore());
    note->text.append(" (TOTAL = base score x mission pack ");
    number(MissionsPack::currMission);
    note->text.append(")");
  }
  // The missing server is told as soon as the form opens, before the player types an address;
  // otherwise an old error is wiped.
  if (ErrorLabel) ErrorLabel->text = hasServer() ? "" : NO_SERVER_TEXT;
}

void PostURL::okButtonClicked() {
  if (waitingForResponse) return;
  setFormButtons(false);
  // A copy of the field as it was when ok was pressed. send posts it and postFinished stores it,
  // so later typing does not change which address is kept.
  textFieldString = EmailLabel ? EmailLabel->text : std::string();
  if (!IsValidEmail(textFieldString)) {
    if (ErrorLabel) ErrorLabel->text = kWrongEmail;
    setFormButtons(true);  // the player corrects the address or cancels
    return;
  }
  // Set before send, which clears it again when there is no server; the other way round the form
  // would stay locked.
  waitingForResponse = true;
  send();
}

void PostURL::send() {
  const std::string url = serverUrl(SCORE_POST_PATH);
  platform::Http* http = platform::Services::http;
  if (url.empty() || !http) {
    engine::Log::line("score post: no score server set");
    // Undoes what okButtonClicked locked, since no routine will run to do it.
    waitingForResponse = false;
    setFormButtons(true);
    if (ErrorLabel) ErrorLabel->text = NO_SERVER_TEXT;
    return;
  }
  // The order matters: the replay call below takes the address from fields[0] and the device id
  // from fields[2].
  const platform::FormFields fields{
      {"email", textFieldString},
      {"score", std::to_string(ResultScreenManager::runBaseScore())},
      {"imei", platform::Services::device ? platform::Services::device->id() : std::string()},
      {"platform", PLATFORM_CODE},
  };
  // Set before the routine starts, because postFinished clears it when the answer comes.
  ownsPost_ = true;
  engine::Routines::start(this, awaitPost(http->postForm(url, fields)));
  // Goes out beside the score with the same address, score and device id. awaitPost does not wait
  // for it, so its outcome does not change what the form shows.
  ReplayViewer::sendLastRun(serverUrl(REPLAY_POST_PATH), fields[0].second, ResultScreenManager::runBaseScore(),
                            fields[2].second);
}

engine::Routine PostURL::awaitPost(std::shared_ptr<platform::WebRequest> request) {
  while (!request->isDone()) co_await engine::NextFrame{};
  postFinished(*request);
}

// Unlocks the form first, whatever the outcome. After an error submitting stays set and the form
// stays open with its text, so that ok can be pressed again.
void PostURL::postFinished(const platform::WebRequest& request) {
  ownsPost_ = false;
  waitingForResponse = false;
  setFormButtons(true);
  if (!request.error().empty()) {
    engine::Log::line("score post failed: " + request.error());
    if (ErrorLabel) ErrorLabel->text = kConnectionError;
    return;
  }
  engine::Log::line("score posted");
  postedScore = ResultScreenManager::runBaseScore();
  // The address is kept only once a post has gone through, both for this session and in the
  // profile, and before the level is loaded anew.
  GameScript::emailString = textFieldString;
  platform::Profile::SetString("Email", textFieldString);
  engine::Engine::LoadLevel(0);  // the game starts again from its first screen
}

// Undoes submitButtonClicked step by step. The stored address is not touched, so what was typed is
// gone at the next opening.
void PostURL::cancelButtonClicked() {
  if (ErrorLabel) ErrorLabel->text.clear();
  if (EmailLabel) EmailLabel->setFocused(false);
  moveOutOfScreen(Registration);
  setPageButtons(true);
  submitting = false;
}

void PostURL::menuButtonClicked() {
  if (submitting) return;
  submitting = false;
  if (engine::AudioSource* music = CameraScript::audioSource) music->stop();
  // Asks for a reset of the game by a flag; the pages are swapped here without waiting for it.
  GameScript::resetEntireGame = true;
  if (UIManagerScript* pages = UIManagerScript::uiManagerScript) {
    UIManagerScript::twinPositionToOutOFScreen(pages->resultScreenTemplate);
    UIManagerScript::twinPositionToCenterOFScreen(pages->mainMaenuTemplate);
  }
  if (Admob_Manager* ads = Admob_Manager::SharedInstance()) ads->Show_InterstitialAds("mainmenu");
}

// Without a store page nothing moves, so the player is not left with the results page gone and
// none in its place.
void PostURL::storeButtonClicked() {
  UIManagerScript* pages = UIManagerScript::uiManagerScript;
  if (!pages || !pages->storeScreenTemplate) return;
  UIManagerScript::twinPositionToOutOFScreen(pages->resultScreenTemplate);
  UIManagerScript::twinPositionToCenterOFScreen(pages->storeScreenTemplate);
}

void PostURL::playAgainButtonClicked() {
  // Tested here as well: menuButtonClicked would return quietly with the form open, and the line
  // below would still ask for a new run.
  if (submitting) return;
  menuButtonClicked();
  // The menu presses play itself once the reset has gone through.
  MainMenuButtonsManager::playWhenReady = true;
}

// Without a server it returns quietly, where send puts a message in the form.
void PostURL::send_leadreboard() {
  const std::string base = serverUrl(LEADERBOARD_PATH);
  platform::Http* http = platform::Services::http;
  if (base.empty() || !http) return;
  const std::string url = base + "?start_limit=0&end_limit=10&device_imei=123456";
  engine::Routines::start(this, awaitLeaderboard(http->get(url)));
}

engine::Routine PostURL::awaitLeaderboard(std::shared_ptr<platform::WebRequest> request) {
  while (!request->isDone()) co_await engine::NextFrame{};
  if (!request->error().empty()) engine::Log::line("leaderboard request failed: " + request->error());
}

}  // namespace velmora
