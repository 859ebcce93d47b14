#pragma once
// Keeps every run as a replay. The recorder takes the inputs of the session since the game
// booted (the lines the window and the simulator already record), notes where each run begins
// and ends, and writes the run in progress to its file once a second (appended and flushed, so
// that a crash loses at most that second). A finished run is kept among the last 20; the best
// finished run is also kept as best.vrp, and the best daily run of each of the last 30 days as
// daily-YYYY-MM-DD.vrp (the ghost of that day's later runs).
#include <cstdio>
#include <string>
#include <vector>

#include "app/ReplayFile.h"

namespace app::replay {

class Recorder {
 public:
  static constexpr size_t kKeep = 20;
  static constexpr size_t kKeepDays = 30;
  static constexpr long kFlushFrames = 60;

  // `dir` "" keeps no files (the session is still recorded, for --save-replay).
  explicit Recorder(std::string dir) : dir_(std::move(dir)) {}
  ~Recorder();
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;

  // At boot: what decides the session. Inputs so far are dropped (a new boot starts anew).
  void begin(const Header& h);
  // Script lines ("at F verb ...") given before step `frame` of this boot, taken out of `lines`.
  void take(std::vector<std::string>& lines, long frame);
  // After each step: notes runs beginning and ending, writes the file once a second.
  void afterFrame(long frame);
  // At the end of the session: a run still going stays in its file as an unfinished replay.
  void close();

  // After each step: WATCH REPLAY and the replay post find the run kept last; the post's answer
  // is taken when it has come.
  void publish() const;

  const Replay& session() const { return replay_; }
  // The session's replay cut at the end of its last run, as a kept run's file holds it: the
  // clicks that leave the results page come after the end and are not the run's.
  Replay lastRun() const;
  // The file of the run finished last ("" until one is), and of the best run.
  const std::string& lastRunFile() const { return lastRun_; }
  std::string bestFile() const;
  const std::string& problem() const { return problem_; }  // why a file could not be written

  // Files left by a session that stopped without closing (a crash) become kept runs.
  static void recoverUnfinished(const std::string& dir);

 private:
  void startRun(long frame);
  void endRun(long frame, RunEnd::How how);
  void appendPending(long uptoFrame);
  void writeOut(const std::string& bytes);
  void keep(const std::string& file, const RunEnd& e);
  // Copies `file` to `as` unless `as` holds a finished run as high by `figure`.
  void keepIfBetter(const std::string& file, const RunEnd& e, const std::string& as,
                    int32_t RunEnd::*figure);
  void pruneDaily();

  std::string dir_;
  Replay replay_;
  size_t written_ = 0;  // inputs already in the run's file
  long lastWrittenFrame_ = 0;
  long lastFlush_ = 0;
  int seenStarts_ = 0, seenFinishes_ = 0;
  bool inRun_ = false;
  std::FILE* file_ = nullptr;
  std::string partPath_, lastRun_, problem_;
  unsigned counter_ = 0;
};

}  // namespace app::replay
