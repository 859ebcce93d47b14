/*
 * Marks the leaderboard rows that have a replay on the score server and downloads it when WATCH is
 * pressed. update compares LeaderboardManager's records with those last seen and, on a change,
 * asks for the verified board; mark then matches its entries to the rows and leaves a replay id
 * for each row. A press goes from watchRow through fetchReplay to a routine that writes the replay
 * to a file and hands over its path.
 */
#include "services/LeaderboardReplays.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/GameObject.h"
#include "engine/Level.h"
#include "engine/Log.h"
#include "engine/Registry.h"
#include "engine/UI.h"
#include "platform/Platform.h"
#include "services/LeaderboardManager.h"
#include "services/ReplayViewer.h"

namespace velmora {

VELMORA_COMPONENT(LeaderboardReplays);
VELMORA_STATIC(LeaderboardReplays, leaderboardReplays);
VELMORA_LIVE(LeaderboardReplays, leaderboardReplays, verifiedRowsShown);
VELMORA_LIVE(LeaderboardReplays, leaderboardReplays, watchStatus);

namespace {

constexpr size_t kMaxReplayBytes = 1u << 20;

// WATCH on row N presses this.
const bool kWatchOps = [] {
  for (int i = 0; i < 100; ++i)
    engine::Registry::registerOp("LeaderboardReplays.watch" + std::to_string(i), [i] {
      if (LeaderboardReplays::leaderboardReplays) LeaderboardReplays::leaderboardReplays->watchRow(i);
    });
  return true;
}();

// A text that changes when a rank, name or score does, such as "1~Ann~500~" for one record. A
// change of date or own mark alone does not count.
std::string recordsKey(const std::vector<LeaderboardManager::Record>& rs) {
  std::string k;
  for (const auto& r : rs) k += std::to_string(r.rank) + "~" + r.name + "~" + std::to_string(r.score) + "~";
  return k;
}

}  // namespace

void LeaderboardReplays::configure(const engine::ComponentConfig& cfg) {
  verifiedMarks = cfg.objects("verifiedMarks");
  watchButtons = cfg.objects("watchButtons");
  if (verifiedMarks.size() != watchButtons.size())
    cfg.error("verifiedMarks", "verifiedMarks and watchButtons must have one entry a row");
}

void LeaderboardReplays::awake() { leaderboardReplays = this; }

void LeaderboardReplays::onDestroy() {
  if (leaderboardReplays == this) leaderboardReplays = nullptr;
}

void LeaderboardReplays::start() {
  leaderboardReplays = this;
  replayIds.assign(watchButtons.size(), 0);
  mark();
}

void LeaderboardReplays::update() {
  const LeaderboardManager* lb = LeaderboardManager::leaderboardManager;
  if (!lb) return;
  const std::string key = recordsKey(lb->records);
  // seen_ starts empty, as does the key of an empty list, so nothing is asked before the first
  // records arrive.
  if (key == seen_) return;
  // Noted before the request is made: a failed one is not repeated each frame, but waits for the
  // records to change.
  seen_ = key;
  ++ask_;
  // The old marks go at once, since they belong to rows that may now show other scores.
  verified_.clear();
  mark();
  const std::string base = LeaderboardManager::serverBase();
  platform::Http* http = platform::Services::http;
  if (lb->records.empty() || base.empty() || !http) return;
  // Three entries asked for each row, at most 100: 10 rows ask for 30, 40 rows for 100.
  const std::string url = base + BOARD_PATH + "?start_limit=0&end_limit=" + std::to_string(std::min<size_t>(100, watchButtons.size() * 3));
  engine::Routines::start(this, awaitBoard(http->get(url), ask_));
}

engine::Routine LeaderboardReplays::awaitBoard(std::shared_ptr<platform::WebRequest> request, unsigned ask) {
  while (!request->isDone()) co_await engine::NextFrame{};
  // The rows have changed since this was asked; the newer request will mark them.
  if (ask != ask_) co_return;
  if (!request->error().empty()) {
    // A server without replays answers 404: its board simply has no verified rows.
    engine::Log::line("verified board: " + request->error());
    co_return;
  }
  // Six "~" fields a record: rank, name, score, date, own, replay id; then the end record.
  std::vector<std::string> f;
  std::stringstream in(request->text());
  // Stops at 600 fields, which is 100 records, however long the answer is.
  for (std::string x; std::getline(in, x, '~') && f.size() < 6 * 100;) f.push_back(x);
  for (size_t i = 0; i + 6 <= f.size(); i += 6) {
    if (f[i].rfind("No_Records", 0) == 0) break;
    char* end = nullptr;
    const long long score = std::strtoll(f[i + 2].c_str(), &end, 10);
    const long long id = std::strtoll(f[i + 5].c_str(), nullptr, 10);
    // strtoll gives 0 for text that is no number, so an entry without a usable id is left out
    // here.
    if (id > 0) verified_.push_back({f[i + 1], score, id});
  }
  mark();
}

// Works from the current records and verified_ alone, so it can be called at any time. A row needs
// the same name and score as an entry: Ann with 500 in row 2 and an entry {Ann, 500, 77} give
// replayIds[2] = 77. If several entries match, the last one counts.
void LeaderboardReplays::mark() {
  const LeaderboardManager* lb = LeaderboardManager::leaderboardManager;
  verifiedRowsShown = 0;
  replayIds.assign(watchButtons.size(), 0);
  for (size_t i = 0; i < watchButtons.size(); ++i) {
    long long id = 0;
    if (lb && i < lb->records.size())
      for (const Verified& v : verified_)
        if (v.name == lb->records[i].name && v.score == lb->records[i].score) id = v.id;
    replayIds[i] = id;
    if (id) ++verifiedRowsShown;
    engine::setActive(verifiedMarks[i], id != 0);
    engine::setActive(watchButtons[i], id != 0);
  }
}

void LeaderboardReplays::watchRow(int row) {
  // There are operations for 100 rows whatever the page has, so the row is checked against the
  // list; an id of 0 means no replay to fetch.
  if (row < 0 || static_cast<size_t>(row) >= replayIds.size() || !replayIds[static_cast<size_t>(row)]) return;
  watchReplay(replayIds[static_cast<size_t>(row)]);
}

void LeaderboardReplays::watchReplay(long long id) {
  fetchReplay(id, [](const std::string& file) {
    if (leaderboardReplays) leaderboardReplays->watchStatus = "watching";
    ReplayViewer::watch(file);
  });
}

// Returns without calling then or changing watchStatus when there is no server or the id is not
// positive. Otherwise then runs in a later step of the routine, after the file is written.
void LeaderboardReplays::fetchReplay(long long id, std::function<void(const std::string&)> then) {
  platform::Http* http = platform::Services::http;
  const std::string base = LeaderboardManager::serverBase();
  if (!http || base.empty() || id <= 0) return;
  watchStatus = "loading";
  engine::Routines::start(this, awaitReplay(http->get(base + GET_PATH + "?id=" + std::to_string(id)), id, std::move(then)));
}

engine::Routine LeaderboardReplays::awaitReplay(std::shared_ptr<platform::WebRequest> request, long long id,
                                                std::function<void(const std::string&)> then) {
  while (!request->isDone()) co_await engine::NextFrame{};
  // An empty answer counts as a failure, as does one over 1048576 bytes; exactly that size is
  // still taken.
  if (!request->error().empty() || request->text().empty() || request->text().size() > kMaxReplayBytes) {
    engine::Log::line("replay " + std::to_string(id) + " could not be downloaded: " + request->error());
    watchStatus = "failed";
    co_return;
  }
  // Kept where temporary files go: the viewer reads it and checks it as any replay.
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("velmora-board-replay-" + std::to_string(id) + ".vrp");
  // The name depends on the id alone, so fetching the same replay again overwrites its file.
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(request->text().data(), static_cast<std::streamsize>(request->text().size()));
  if (!out) {
    watchStatus = "failed";
    co_return;
  }
  // Closed before then runs, so that a reader does not miss bytes still in the stream's buffer.
  out.close();
  // Set before the call, because then may put its own status in place, as watchReplay does with
  // "watching".
  watchStatus = "loaded";
  then(file.string());
}

}  // namespace velmora
