/*
 * Gives a run its ghost: picks a replay when the run starts, has a worker play it through the
 * link, and copies the sample of each run step into the static fields of Ghost. booted and
 * queueStreet queue the replay's seed ahead of a run, so that the run is laid on the same street;
 * startGhost then refuses a replay whose seed differs. afterFrame drives the rest, from requests
 * to the end of the run. Trouble with a chosen replay or its worker ends in noGhost, and the run
 * goes on alone.
 */
#include "app/GhostRace.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "app/ReplayPlay.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "services/DailyRun.h"
#include "services/Ghost.h"
#include "shared/DailyRun.h"
#include "runner/PlayerController.h"

namespace app::ghost {

using velmora::Ghost;

// Empty without a runs folder or when the day does not parse, so callers must test for "" before
// using the path.
std::string dailyFile(const std::string& runsDir, const std::string& day) {
  if (runsDir.empty() || !shared::parseDay(day)) return "";
  return (std::filesystem::path(runsDir) / ("daily-" + day + ".vrp")).string();
}

// Race copies this when it is built, so it has to be set before then; a Race that copied an empty
// one refuses every replay it would play.
std::string workerProgram;

namespace {

double playerZ() {
  const engine::GameObject* m = runnerModel();
  return m ? m->position().z : velmora::PlayerController::playerZ;
}

}  // namespace

std::string ownProgram() {
  char exe[4096];
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) return "";
  exe[n] = 0;
  return exe;
}

// The hook captures its own copy of the folder and nothing of the Race. It answers "" with a score
// of 0 when the day's file cannot be read or holds no end.
Race::Race(const Options& o, double waitSeconds, std::string runsDir)
    : o_(o), program_(workerProgram), runsDir_(std::move(runsDir)), wait_(waitSeconds) {
  const std::string dir = runsDir_;
  Ghost::dailyGhost = [dir](const std::string& day, int& score) -> std::string {
    score = 0;
    const std::string f = dailyFile(dir, day);
    replay::Replay r;
    if (f.empty() || !replay::readFile(f, r).ok || !r.end) return "";
    score = r.end->score;  // what the day's best and board show
    return f;
  };
}

Race::~Race() {
  stop();
  Ghost::dailyGhost = nullptr;
}

void Race::stop() {
  link_.close();
  Ghost::running = false;
  Ghost::hide();
}

// The full reason goes to the log and the status, the short one to the notice. stop leaves both
// texts in place, so they remain after the ghost is gone.
void Race::noGhost(const std::string& why, const char* notice) {
  engine::Log::line("no ghost: " + why);
  Ghost::status = "no ghost: " + why;
  Ghost::notice = std::string("No ghost: ") + notice;
  stop();
}

void Race::queueStreet(const std::string& file) {
  replay::Replay r;
  std::string err;
  if (!replay::loadForPlay(file, o_.dataDir, r, err) || !r.runStart) return;  // said again at the run's start
  const uint64_t seed = replay::runSeedOf(r);
  engine::Engine::queueRunSeed(seed);
  lines_.push_back("seed " + std::to_string(seed));
}

void Race::booted() {
  steps_.reset();
  Ghost::status.clear();
  Ghost::notice.clear();
  // The session's ghost lays its street for every run, unless every run is a day's street.
  if (!raceNext_.empty()) queueStreet(raceNext_);
  else if (!o_.ghostFile.empty() && o_.daily.empty()) queueStreet(o_.ghostFile);
}

// A requested race comes first, then the session's ghost file, then the day's best run. raceNext_
// is emptied before anything can fail, so a request serves one run only. A day without a best run
// yet sets just a status, with no notice or log line.
void Race::startGhost() {
  stop();
  Ghost::notice.clear();
  std::string file = raceNext_;
  const bool raced = !file.empty();
  raceNext_.clear();
  const std::string day = velmora::DailyRun::day;
  if (file.empty()) file = o_.ghostFile;
  if (file.empty() && !day.empty()) {
    file = dailyFile(runsDir_, day);
    std::error_code ec;
    if (file.empty() || !std::filesystem::exists(file, ec)) {
      Ghost::status = "no ghost yet: your best daily run of " + day + " becomes it";
      return;
    }
  }
  if (file.empty()) return;
  replay::Replay r;
  std::string err;
  // The notice is picked by words inside the error text, so rewording those messages in
  // loadForPlay would turn their notices into "replay unreadable".
  if (!replay::loadForPlay(file, o_.dataDir, r, err))
    return noGhost(err, err.find("game version") != std::string::npos ? "another game version"
                        : err.find("other game data") != std::string::npos ? "other game data"
                                                                            : "replay unreadable");
  if (!r.runStart) return noGhost(file + ": the replay holds no run", "replay holds no run");
  runSeed_ = engine::Engine::current() ? engine::Engine::current()->seed() : 0;
  if (replay::runSeedOf(r) != runSeed_)
    return noGhost(file + ": its run was on another street" + (day.empty() ? "" : " than the day's"), "another street");
  if (program_.empty()) return noGhost("this program's own file cannot be found to play it", "cannot be played");
  if (!link_.open(program_, file, o_.dataDir, err)) return noGhost(err, "cannot be played");
  seedChecked_ = false;
  missingSince_.reset();
  playerZ_ = playerZ();
  Ghost::running = true;
  Ghost::status = std::string(raced ? "racing " : "ghost ") + file;
  engine::Log::line("ghost: " + file);
}

// The silence is counted from before the first unanswered wait, so the time spent waiting is part
// of it. Until the limit is reached the link stays open and a later frame asks again.
void Race::missing(Clock::time_point asked) {
  if (link_.broken()) return noGhost(link_.problem(), "its world stopped");
  // Not come yet: no ghost this step. A worker that stays silent this long is given up on.
  if (!missingSince_) missingSince_ = asked;
  if (Clock::now() - *missingSince_ >= std::chrono::duration<double>(kGiveUpSeconds))
    return noGhost("the ghost's worker did not answer for " + std::to_string(static_cast<int>(kGiveUpSeconds)) + " s",
                   "its world stopped");
  Ghost::hide();
}

void Race::takeRequest() {
  // RACE THIS RUN: the next run plays the replay's street, as a normal run.
  if (!Ghost::raceRequested) return;
  Ghost::raceRequested = false;
  raceNext_ = Ghost::raceFile;
  velmora::DailyRun::leave();
  queueStreet(raceNext_);
}

void Race::afterFrame() {
  takeRequest();
  const bool runStep = steps_.afterFrame();
  if (steps_.started()) {
    startGhost();
    // The session's ghost lays the street of its next run too.
    if (raceNext_.empty() && !o_.ghostFile.empty() && o_.daily.empty()) queueStreet(o_.ghostFile);
  } else if (!steps_.inRun()) {
    if (link_.isOpen() || Ghost::running) stop();
    return;
  }
  if (!link_.isOpen()) return;
  // No sample is asked for until the worker has named its street, which must match the run's even
  // though the file's seed already did. Clearing missingSince_ gives the samples a full waiting
  // time of their own.
  if (!seedChecked_) {
    const auto asked = Clock::now();
    const auto seed = link_.seed(wait_);
    if (!seed) return missing(asked);
    seedChecked_ = true;
    missingSince_.reset();
    if (*seed != runSeed_) return noGhost("its run was played on street " + std::to_string(*seed), "another street");
  }
  if (!runStep) return;  // paused or deciding: the ghost waits where it is
  const auto asked = Clock::now();
  // A missed step is not made up later: if 40 has not come in time and 41 is asked for next, the
  // link drops 40 when it arrives and the ghost rejoins at 41.
  const Sample* s = link_.sampleFor(steps_.step(), wait_);
  if (!s) return missing(asked);
  missingSince_.reset();
  Ghost::position = s->position;
  Ghost::rotation = s->rotation;
  Ghost::model = s->model;
  Ghost::clip = s->clip;
  Ghost::clipTime = s->clipTime;
  Ghost::clipLength = s->clipLength;
  Ghost::colour = engine::Vec3(s->r, s->g, s->b);
  // The player's place along the street as the ghost's: its runner model's, the furthest it has
  // been this run (the capture cut-scene's stage lies behind).
  playerZ_ = std::max(playerZ_, playerZ());
  // With a model that went from 120 back to 95, playerZ_ stays 120. Hiding comes after showStep,
  // so a sample marked as not shown ends hidden.
  Ghost::showStep(playerZ_, s->position.z);
  if (!s->shown) Ghost::hide();
}

}  // namespace app::ghost
