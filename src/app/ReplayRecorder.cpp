/*
 * Turns a session's inputs into one replay file per run. The caller begins a session after boot,
 * then after a step hands over that step's lines with take and calls afterFrame, which compares
 * the game's start and finish counters with the last seen ones to open or end a run. All inputs
 * since boot stay in replay_, and written_ marks how many the open file already has. A run is
 * written under a .part name and renamed once its end is in it; keep then updates the best files
 * and prunes old ones. File trouble goes to problem_ and does not stop the session.
 */
#include "app/ReplayRecorder.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <sstream>

#include "app/GhostRace.h"
#include "missions/MissionsPack.h"
#include "services/DailyRun.h"
#include "profile/ResultScreenManager.h"
#include "runner/PlayerController.h"
#include "services/ReplayViewer.h"
#include "track/GameScript.h"

namespace fs = std::filesystem;

namespace app::replay {

namespace {

constexpr const char* kPart = ".part";

// UTC, so that names still sort by time when the local zone or daylight saving changes.
std::string stamp() {
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char b[32];
  std::strftime(b, sizeof b, "%Y%m%d-%H%M%S", &tm);
  return b;
}

// Leaves out best.vrp and the daily files, which pruning by count must not touch, and names still
// ending in .part.
bool isKeptRun(const fs::path& p) {
  const std::string n = p.filename().string();
  return n.rfind("run-", 0) == 0 && p.extension() == ".vrp";
}

}  // namespace

Recorder::~Recorder() { close(); }

// counter_ is not reset here, so runs of a later boot in the same process still get new file
// names.
void Recorder::begin(const Header& h) {
  if (file_) {  // a reboot in a run: the run is left where it was
    std::fclose(file_);
    file_ = nullptr;
  }
  replay_ = Replay{};
  replay_.header = h;
  written_ = 0;
  lastWrittenFrame_ = lastFlush_ = 0;
  seenStarts_ = seenFinishes_ = 0;
  inRun_ = false;
}

// The lines are removed before they are parsed, so a batch that does not parse is dropped whole
// and only problem_ tells of it.
void Recorder::take(std::vector<std::string>& lines, long frame) {
  if (lines.empty()) return;
  std::string text;
  for (const auto& l : lines) text += l + "\n";
  lines.clear();
  std::istringstream in(text);
  std::vector<ScriptCommand> cmds;
  std::string err;
  if (!parseScript(in, cmds, err)) {
    problem_ = "an input could not be kept: " + err;
    return;
  }
  for (auto& c : cmds) {
    // The step given by the caller replaces the frame in the line. With steps passed in rising
    // order the inputs stay sorted by frame, which appendPending relies on.
    c.frame = frame;
    replay_.inputs.push_back(std::move(c));
  }
}

void Recorder::afterFrame(long frame) {
  using velmora::PlayerController;
  using velmora::ResultScreenManager;
  // Finishes are looked at before starts: when both counters moved in one step, the old run ends
  // as Results, and the start below finds inRun_ false and does not end it again as Left.
  if (ResultScreenManager::runsFinished != seenFinishes_) {
    seenFinishes_ = ResultScreenManager::runsFinished;
    if (inRun_) endRun(frame, RunEnd::How::Results);
  }
  if (PlayerController::runsStarted != seenStarts_) {
    seenStarts_ = PlayerController::runsStarted;
    if (inRun_) endRun(frame, RunEnd::How::Left);
    startRun(frame);
  }
  if (inRun_ && frame - lastFlush_ >= kFlushFrames) {
    lastFlush_ = frame;
    appendPending(frame);
    if (file_) std::fflush(file_);
  }
}

// A short write closes the file and clears file_, so later writes of this run do nothing while the
// inputs are still gathered in memory.
void Recorder::writeOut(const std::string& bytes) {
  if (file_ && std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) {
    problem_ = "cannot write " + partPath_;
    std::fclose(file_);
    file_ = nullptr;
  }
}

void Recorder::appendPending(long uptoFrame) {
  std::vector<ScriptCommand> fresh;
  // Stops at the first input past uptoFrame; written_ remembers the place for the next call.
  while (written_ < replay_.inputs.size() && replay_.inputs[written_].frame <= uptoFrame)
    fresh.push_back(replay_.inputs[written_++]);
  if (!fresh.empty()) writeOut(encodeInputs(fresh, lastWrittenFrame_));
}

// The file repeats the session from boot, since playback starts there too. For a run starting at
// step 300 it holds the header, the inputs up to 299, the run start, then those of step 300.
void Recorder::startRun(long frame) {
  inRun_ = true;
  lastFlush_ = frame;
  replay_.runStart = static_cast<uint32_t>(frame);
  replay_.end.reset();
  if (dir_.empty()) return;
  std::error_code ec;
  fs::create_directories(dir_, ec);
  char n[24];
  std::snprintf(n, sizeof n, "%06u", ++counter_);  // names sort in the order the runs began
  partPath_ = (fs::path(dir_) / ("run-" + stamp() + "-" + std::to_string(getpid()) + "-" + n + ".vrp" + kPart)).string();
  file_ = std::fopen(partPath_.c_str(), "wb");
  if (!file_) {
    problem_ = "cannot write " + partPath_;
    return;
  }
  written_ = 0;
  lastWrittenFrame_ = 0;
  writeOut(encodeStart(replay_.header));
  appendPending(frame - 1);
  writeOut(encodeRunStart(static_cast<uint32_t>(frame)));
  appendPending(frame);
  if (file_) std::fflush(file_);
}

// The end is stored in replay_ even when no file is kept. A run that was left gets total 0, so
// only the results page gives one.
void Recorder::endRun(long frame, RunEnd::How how) {
  using velmora::GameScript;
  inRun_ = false;
  RunEnd e;
  e.runStart = replay_.runStart.value_or(0);
  e.endFrame = static_cast<uint32_t>(frame);
  e.how = how;
  e.score = velmora::ResultScreenManager::runBaseScore();
  e.total = how == RunEnd::How::Results ? velmora::MissionsPack::mission3_Score : 0;
  e.coins = GameScript::currentCoinsCollected;
  e.diamonds = GameScript::currentDiamondsCollected;
  e.distance = GameScript::currentDistanceTravelled;
  replay_.end = e;
  if (!file_) return;
  appendPending(frame);
  writeOut(encodeEnd(e));
  // Checked again because a failed write above clears file_; the .part file then keeps its name.
  if (!file_) return;
  std::fclose(file_);
  file_ = nullptr;
  const std::string kept = partPath_.substr(0, partPath_.size() - std::string(kPart).size());
  std::error_code ec;
  fs::rename(partPath_, kept, ec);
  if (ec) {
    problem_ = "cannot keep " + kept + ": " + ec.message();
    return;
  }
  keep(kept, e);
}

Replay Recorder::lastRun() const {
  // With an end at step 900, inputs of step 900 stay and those from 901 on go. Without an end the
  // copy is whole.
  Replay r = replay_;
  if (r.end)
    r.inputs.erase(std::remove_if(r.inputs.begin(), r.inputs.end(),
                                  [end = static_cast<long>(r.end->endFrame)](const ScriptCommand& c) { return c.frame > end; }),
                   r.inputs.end());
  return r;
}

void Recorder::publish() const {
  if (velmora::ReplayViewer::lastRun != lastRun_) velmora::ReplayViewer::lastRun = lastRun_;
  velmora::ReplayViewer::poll();
}

std::string Recorder::bestFile() const { return dir_.empty() ? std::string() : (fs::path(dir_) / "best.vrp").string(); }

void Recorder::keepIfBetter(const std::string& file, const RunEnd& e, const std::string& as,
                            int32_t RunEnd::*figure) {
  Replay best;
  const bool haveBest = readFile(as, best).ok && best.end;
  // A tie keeps the older file. A best file that cannot be read or has no end counts as none and
  // is replaced.
  if (haveBest && e.*figure <= (*best.end).*figure) return;
  std::error_code ec;
  // Copied beside the target and then renamed, so a copy that fails midway leaves the former best
  // in place.
  const std::string tmp = as + kPart;
  fs::copy_file(file, tmp, fs::copy_options::overwrite_existing, ec);
  if (!ec) fs::rename(tmp, as, ec);
}

void Recorder::keep(const std::string& file, const RunEnd& e) {
  lastRun_ = file;
  std::error_code ec;
  // The best finished run by total (the figure the results page compares with the high score),
  // and the best of a day's street by base score (the figure the day's board ranks): the ghost
  // its next daily runs race.
  if (e.how == RunEnd::How::Results) {
    keepIfBetter(file, e, bestFile(), &RunEnd::total);
    if (const std::string daily = ghost::dailyFile(dir_, velmora::DailyRun::day); !daily.empty()) {
      keepIfBetter(file, e, daily, &RunEnd::score);
      pruneDaily();
    }
  }
  std::vector<fs::path> runs;
  for (const auto& d : fs::directory_iterator(dir_, ec))
    if (isKeptRun(d.path())) runs.push_back(d.path());
  std::sort(runs.begin(), runs.end());  // the names begin with the time
  // Written as i + kKeep because size() - kKeep would wrap around below 20 files. With 23 runs, i
  // is 0, 1 and 2, the oldest three.
  for (size_t i = 0; i + kKeep < runs.size(); ++i) fs::remove(runs[i], ec);
}

void Recorder::pruneDaily() {
  std::vector<fs::path> days;
  std::error_code ec;
  for (const auto& d : fs::directory_iterator(dir_, ec)) {
    const std::string n = d.path().filename().string();
    if (n.rfind("daily-", 0) == 0 && d.path().extension() == ".vrp") days.push_back(d.path());
  }
  std::sort(days.begin(), days.end());  // daily-YYYY-MM-DD sorts by day
  for (size_t i = 0; i + kKeepDays < days.size(); ++i) fs::remove(days[i], ec);
}

// Writes the inputs gathered since the last flush. A second call, such as the destructor's after
// an explicit close, finds file_ null and does nothing.
void Recorder::close() {
  if (inRun_ && file_) {
    appendPending(replay_.inputs.empty() ? 0 : replay_.inputs.back().frame);
    std::fclose(file_);
    file_ = nullptr;
    std::error_code ec;
    // Kept as it is: a replay without its end, to watch; verification says it is unfinished.
    fs::rename(partPath_, partPath_.substr(0, partPath_.size() - std::string(kPart).size()), ec);
  }
  inRun_ = false;
}

// Call it before this process records into dir: files bearing its own pid are not skipped, so a
// run being written would be renamed.
void Recorder::recoverUnfinished(const std::string& dir) {
  std::error_code ec;
  for (const auto& d : fs::directory_iterator(dir, ec)) {
    const fs::path p = d.path();
    if (p.extension() != kPart || !isKeptRun(p.stem())) continue;
    // run-DATE-TIME-PID-N.vrp.part: a process still alive is still writing it.
    const std::string n = p.stem().stem().string();
    // Searching from 4 skips "run-". In run-20300102-030405-77-000001 the dashes found are at 12
    // and 19, and strtol reads 77 up to the next dash.
    const auto dash = n.find('-', n.find('-', 4) + 1);
    const long pid = dash == std::string::npos ? 0 : std::strtol(n.c_str() + dash + 1, nullptr, 10);
    // Signal 0 delivers nothing; kill only reports whether the process can be signalled.
    if (pid > 0 && pid != getpid() && ::kill(static_cast<pid_t>(pid), 0) == 0) continue;
    fs::rename(p, p.parent_path() / p.stem(), ec);
  }
}

}  // namespace app::replay
