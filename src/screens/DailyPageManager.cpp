/*
 * Fills the page of the daily run and starts runs from it. callEveryFirstTime writes what is known
 * locally at once (day, own best, ghost, streak), clears the board and sends two requests to the
 * score server. Two coroutines wait for the answers: one fills today's rows and the player's rank,
 * the other yesterday's winner. Both carry the number of the refresh that sent them and give up
 * once ask_ has moved on. The winner's replay number then decides whether the watch and race
 * buttons show and do anything.
 */
#include "screens/DailyPageManager.h"

#include "engine/GameObject.h"
#include "engine/Level.h"
#include "engine/Log.h"
#include "engine/Registry.h"
#include "engine/Settings.h"
#include "engine/UI.h"
#include "platform/Platform.h"
#include "platform/Profile.h"
#include "screens/MainMenuButtonsManager.h"
#include "screens/UIManagerScript.h"
#include "services/DailyRun.h"
#include "services/Ghost.h"
#include "services/LeaderboardReplays.h"
#include "shared/DailyRun.h"

namespace velmora {

VELMORA_COMPONENT(DailyPageManager);
VELMORA_STATIC(DailyPageManager, dailyPage);
VELMORA_LIVE(DailyPageManager, dailyPage, status);
VELMORA_LIVE(DailyPageManager, dailyPage, rowsShown);
VELMORA_LIVE(DailyPageManager, dailyPage, ownRank);
VELMORA_LIVE(DailyPageManager, dailyPage, winner);
VELMORA_LIVE(DailyPageManager, dailyPage, ghost);
VELMORA_OP(DailyPageManager, dailyPage, openDailyPage);
VELMORA_OP(DailyPageManager, dailyPage, playButtonClicked);
VELMORA_OP(DailyPageManager, dailyPage, backButtonClicked);
VELMORA_OP(DailyPageManager, dailyPage, watchButtonClicked);
VELMORA_OP(DailyPageManager, dailyPage, raceButtonClicked);

namespace {

engine::UILabel* labelOf(const engine::ComponentConfig& cfg, const char* key) {
  engine::GameObject* o = cfg.object(key);
  engine::UILabel* l = o ? o->get<engine::UILabel>() : nullptr;
  // Only an object that exists without a label is reported here; for an absent one the result is
  // just null, which setText skips.
  if (o && !l) cfg.error(key, "object \"" + o->name() + "\" has no UILabel");
  return l;
}

void setText(engine::UILabel* l, const std::string& text) {
  if (l) l->text = text;
}

// The streak as it stands today: a day missed since the last daily run has ended it.
int streakToday(int64_t today) {
  using platform::Profile;
  if (!Profile::HasKey(DailyRun::LAST_DAY_KEY)) return 0;
  const int64_t last = Profile::GetInt(DailyRun::LAST_DAY_KEY);
  // With today = 100, a last run on day 99 or 100 keeps the stored streak, since today's run may
  // still come; day 98 gives 0. The stored value itself is not changed.
  return last >= today - 1 ? Profile::GetInt(DailyRun::STREAK_KEY) : 0;
}

}  // namespace

void DailyPageManager::configure(const engine::ComponentConfig& cfg) {
  dateLabel = labelOf(cfg, "dateLabel");
  bestLabel = labelOf(cfg, "bestLabel");
  streakLabel = labelOf(cfg, "streakLabel");
  statusLabel = labelOf(cfg, "statusLabel");
  rankLabel = labelOf(cfg, "rankLabel");
  winnerLabel = labelOf(cfg, "winnerLabel");
  // The object is looked up first because labelOf has no way to pass the extra flag. Without it
  // ghostLabel is left alone.
  if (cfg.object("ghostLabel", true)) ghostLabel = labelOf(cfg, "ghostLabel");
  LeaderboardManager::labelsOf(cfg, "rankLabels", rankLabels);
  LeaderboardManager::labelsOf(cfg, "nameLabels", nameLabels);
  LeaderboardManager::labelsOf(cfg, "scoreLabels", scoreLabels);
  ownMarks = cfg.objects("ownMarks");
  // showBoard walks all four lists with one index bounded by rankLabels alone, so a shorter list
  // would be read past its end.
  if (nameLabels.size() != rankLabels.size() || scoreLabels.size() != rankLabels.size() ||
      ownMarks.size() != rankLabels.size())
    cfg.error("rankLabels", "rankLabels, nameLabels, scoreLabels and ownMarks must have one entry a row");
  watchButton = cfg.object("watchButton");
  raceButton = cfg.object("raceButton", true);
}

void DailyPageManager::awake() { dailyPage = this; }

void DailyPageManager::onDestroy() {
  // Another instance may have taken over the pointer by now; only the current holder clears it.
  if (dailyPage == this) dailyPage = nullptr;
}

void DailyPageManager::start() {
  dailyPage = this;
  showBoard({}, true);
  engine::setActive(watchButton, false);
  engine::setActive(raceButton, false);
}

void DailyPageManager::update() {
  if (UIManagerScript::currentPage != UIManagerScript::PAGE_DAILY) return;
  if (DailyRun::dayTurned()) callEveryFirstTime();  // midnight UTC with the page open: it shows the new day
  if (UIManagerScript::backKeyReleased()) backButtonClicked();
}

void DailyPageManager::setStatus(const std::string& text) {
  status = text;
  setText(statusLabel, text);
}

// Writes every row on each call: 3 records on a board of 10 rows fill three and blank seven, so
// nothing of an earlier board stays. `complete` says whether the records are a final answer that
// the rank line may be drawn from.
void DailyPageManager::showBoard(const std::vector<LeaderboardManager::Record>& records, bool complete) {
  rowsShown = 0;
  ownRank = 0;
  // Searches all the records, not just those with a row on the page, so a rank below the last
  // visible row is still found. 0 stands for not found.
  for (const auto& r : records)
    if (r.own) {
      ownRank = r.rank;
      break;
    }
  for (size_t i = 0; i < rankLabels.size(); ++i) {
    const LeaderboardManager::Record* r = i < records.size() ? &records[i] : nullptr;
    setText(rankLabels[i], r ? std::to_string(r->rank) : "");
    setText(nameLabels[i], r ? r->name : "");
    setText(scoreLabels[i], r ? std::to_string(r->score) : "");
    engine::setActive(ownMarks[i], r && r->own);
    if (r) ++rowsShown;
  }
  if (!complete) return;
  // Without an own record, a full answer of ROWS_TO_ASK records only proves that the player is not
  // among them, so the text says "below". A shorter one shows the whole board, and the player is
  // not on it.
  if (ownRank) setText(rankLabel, "Your rank today: " + std::to_string(ownRank));
  else if (records.size() >= static_cast<size_t>(ROWS_TO_ASK))
    setText(rankLabel, "Your rank today: below " + std::to_string(ROWS_TO_ASK));
  else setText(rankLabel, "Not on today's board yet");
}

void DailyPageManager::callEveryFirstTime() {
  // Raised before anything else, so that answers still on their way from an earlier refresh are
  // out of date even if this one sends no request.
  ++ask_;
  DailyRun::followClock();
  // Empty when the day's text cannot be parsed: the page then shows "no date" and a streak of 0,
  // and asks the server nothing, as yesterday is worked out from this value.
  const auto today = shared::parseDay(DailyRun::calendarDay);
  setText(dateLabel, today ? DailyRun::calendarDay + " (UTC)" : "no date");
  const int best = DailyRun::bestOfDay(DailyRun::calendarDay);
  setText(bestLabel, best > 0 ? "Your best today: " + std::to_string(best) : "Your best today: no run yet");
  int ghostScore = 0;
  // dailyGhost may be unset, which counts as no ghost. It fills in ghostScore, used only when a
  // file name comes back.
  const std::string ghostFile = Ghost::dailyGhost ? Ghost::dailyGhost(DailyRun::calendarDay, ghostScore) : std::string();
  ghost = !ghostFile.empty() ? "Ghost: your best today, " + std::to_string(ghostScore)
                             : "Ghost: none yet (your best run today will be)";
  setText(ghostLabel, ghost);
  const int streak = today ? streakToday(*today) : 0;
  setText(streakLabel, "Streak: " + std::to_string(streak) + (streak == 1 ? " day" : " days"));
  showBoard({}, false);
  winner.clear();
  // Forgotten before the new request goes out, so the buttons cannot act on the winner of an
  // earlier refresh.
  winnerReplay = 0;
  setText(winnerLabel, "");
  engine::setActive(watchButton, false);
  engine::setActive(raceButton, false);

  const std::string base = LeaderboardManager::serverBase();
  platform::Http* http = platform::Services::http;
  if (base.empty() || !http || !today) {
    setStatus(LeaderboardManager::NO_SERVER_TEXT);
    setText(rankLabel, "Ranks come from a score server");
    return;
  }
  setStatus(LeaderboardManager::LOADING_TEXT);
  setText(rankLabel, "");
  const std::string device = platform::Services::device ? platform::Services::device->id() : std::string();
  // Ends at the open limit so that each request adds its own: ROWS_TO_ASK for today, 1 for
  // yesterday, where only the winner is needed.
  const std::string board = base + LeaderboardReplays::BOARD_PATH + "?start_limit=0&end_limit=";
  const std::string me = "&device_imei=" + LeaderboardManager::encode(device);
  engine::Routines::start(this, awaitToday(http->get(board + std::to_string(ROWS_TO_ASK) + me + "&day=" +
                                                     DailyRun::calendarDay), ask_));
  engine::Routines::start(this, awaitYesterday(http->get(board + "1" + me + "&day=" + shared::dayText(*today - 1)),
                                               ask_));
}

namespace {

// A board's records, or why there are none to show (logged under `what`).
bool readBoard(const platform::WebRequest& request, std::vector<LeaderboardManager::Record>& got, const char* what) {
  std::string why = request.error();
  // `why` carries the result: a request error skips the parsing, and the prefix keeps it non-empty
  // when parsing fails without a reason. Empty at the end means success.
  if (why.empty() && !LeaderboardManager::parseAnswer(request.text(), got, why, 6)) why = "not understood: " + why;
  if (!why.empty()) engine::Log::line(std::string(what) + ": " + why);
  return why.empty();
}

}  // namespace

// The request is held by value, so it stays alive across the frames this coroutine waits.
engine::Routine DailyPageManager::awaitToday(std::shared_ptr<platform::WebRequest> request, unsigned ask) {
  while (!request->isDone()) co_await engine::NextFrame{};
  // If refresh 3 sent this and the page has since begun refresh 4, the answer is dropped before it
  // touches a label.
  if (ask != ask_) co_return;
  std::vector<LeaderboardManager::Record> got;
  if (!readBoard(*request, got, "daily board")) {
    // The rows need no clearing: the refresh blanked them before the request was sent.
    setStatus(LeaderboardManager::ERROR_TEXT);
    setText(rankLabel, "");
    co_return;
  }
  showBoard(got, true);
  setStatus(got.empty() ? EMPTY_TEXT : "");
}

engine::Routine DailyPageManager::awaitYesterday(std::shared_ptr<platform::WebRequest> request, unsigned ask) {
  while (!request->isDone()) co_await engine::NextFrame{};
  if (ask != ask_) co_return;
  std::vector<LeaderboardManager::Record> got;
  if (!readBoard(*request, got, "yesterday's daily board")) co_return;  // today's says whether the server answers
  if (got.empty()) {
    setText(winnerLabel, "Yesterday: no runs");
    co_return;
  }
  winner = got[0].name + "  " + std::to_string(got[0].score);
  winnerReplay = got[0].replayId;
  setText(winnerLabel, "Yesterday's best: " + winner);
  // A winner without a replay is still named, but there is nothing to watch or race.
  engine::setActive(watchButton, winnerReplay > 0);
  engine::setActive(raceButton, winnerReplay > 0);
}

void DailyPageManager::openDailyPage() {
  // PAGE_NONE leaves returnPage as it was, so the back button keeps the page noted earlier.
  if (const int came = UIManagerScript::openOver(UIManagerScript::PAGE_DAILY); came != UIManagerScript::PAGE_NONE)
    returnPage = came;
}

void DailyPageManager::backButtonClicked() { UIManagerScript::leaveTo(UIManagerScript::PAGE_DAILY, returnPage); }

void DailyPageManager::playButtonClicked() {
  UIManagerScript* pages = UIManagerScript::uiManagerScript;
  MainMenuButtonsManager* menu = MainMenuButtonsManager::mainMennuButtonMangerObject;
  // Everything is checked before the day is chosen or the page moved, so a refused tap changes
  // nothing.
  if (!pages || !menu || UIManagerScript::currentPage != UIManagerScript::PAGE_DAILY) return;
  if (!shared::parseDay(DailyRun::calendarDay)) return;
  DailyRun::playCalendarDay();
  UIManagerScript::twinPositionToOutOFScreen(pages->pageObject(UIManagerScript::PAGE_DAILY));
  // The menu's own start of a run: the same rules, upgrades and items.
  menu->tapToPlayButtonClicked();
}

void DailyPageManager::raceButtonClicked() {
  // The replay number is handed over at the tap, so a refresh during the fetch does not change
  // which replay arrives. The callback captures nothing of this page and looks up the page manager
  // and menu afresh.
  if (winnerReplay <= 0 || !LeaderboardReplays::leaderboardReplays) return;
  LeaderboardReplays::leaderboardReplays->fetchReplay(winnerReplay, [](const std::string& file) {
    UIManagerScript* pages = UIManagerScript::uiManagerScript;
    MainMenuButtonsManager* menu = MainMenuButtonsManager::mainMennuButtonMangerObject;
    // The player may have left the page while it came.
    if (!pages || !menu || UIManagerScript::currentPage != UIManagerScript::PAGE_DAILY) return;
    // The ghost and the kind of run are settled before the menu starts the run.
    Ghost::race(file);
    DailyRun::leave();  // a normal run, on yesterday's street
    UIManagerScript::twinPositionToOutOFScreen(pages->pageObject(UIManagerScript::PAGE_DAILY));
    menu->tapToPlayButtonClicked();
  });
}

void DailyPageManager::watchButtonClicked() {
  // The number is 0 until yesterday's answer has come, and stays so if that fails or the board is
  // empty.
  if (winnerReplay > 0 && LeaderboardReplays::leaderboardReplays)
    LeaderboardReplays::leaderboardReplays->watchReplay(winnerReplay);
}

}  // namespace velmora
