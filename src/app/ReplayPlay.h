#pragma once
// Playing a replay again: the game booted as the replay's header says (profile, seed, level,
// screen, wall clock) with no servers, the replay's inputs applied frame by frame. The
// verifier plays it as fast as it can and compares the run's end with what the file claims.
#include <iosfwd>
#include <memory>
#include <string>

#include "app/App.h"
#include "app/ReplayFile.h"

namespace app::replay {

// What decides a session, read from the running game at boot.
Header sessionHeader(const std::string& dataDir, int level, uint64_t seed, float w, float h, float dpi,
                     double wallClockStart);
// The data digest of a folder, worked out once per folder.
uint64_t cachedDigest(const std::string& dataDir);

// A daily session: the next run to start plays the day's street (the program calls this after
// each boot and after each run's start); the seed is also kept as the session's input "seed".
void queueDailyStreet(const Options& o, std::vector<std::string>& lines);

// Where a session keeps its runs: --replays, else replays/ beside the profile file (none for a
// memory profile or while a replay plays).
std::string keptRunsDir(const Options& o);

// Options for a runtime that plays `r` (memory profile, seed, level); call before Runtime::init.
void playbackOptions(const Replay& r, Options& o);
// After Runtime::init, before boot: the profile of the header, the wall clock of the header.
void applyHeader(const Replay& r, Runtime& rt);

// Reads a replay to watch or trace: false with the reason when it cannot be played here (a
// replay cut short by a crash plays up to its last whole second).
bool loadForPlay(const std::string& path, const std::string& dataDir, Replay& r, std::string& err);
// Steps a replay plays: to its run's end, or a second past its last input when it has none.
long framesOf(const Replay& r);

// The street the replay's run was played on: the last "seed" input up to the run's start,
// else the seed of the session's boot.
uint64_t runSeedOf(const Replay& r);

// Commands played and ignored by the score server: they set the game's fields or call its
// operations directly, which no player can.
int toolCommands(const Replay& r);

// A replay played headless in this process, one step at a time (the verifier, the ghost's
// worker). The game must not be running in this process besides.
class Playback {
 public:
  Playback();
  ~Playback();
  // Boots the game as the replay's header says; false with why. `r` must outlive the playback.
  bool start(const Replay& r, const std::string& dataDir, std::string& err);
  // Plays step `f` (1, 2, ...): the replay's inputs of that step, then the game's step; false
  // with why when an input cannot be given.
  bool step(long f, std::string& err);
  Runtime& runtime() { return *rt_; }

 private:
  std::unique_ptr<Runtime> rt_;
  std::unique_ptr<ScriptPlayer> player_;
  const Replay* replay_ = nullptr;
};

struct Verdict {
  bool ok = false;
  std::string verdict;  // verified, left, unfinished, damaged, truncated, version, digest, too_large,
                        // past_end, never_ends, mismatch, unreadable
  std::string reason;
  int32_t score = 0, total = 0, coins = 0, diamonds = 0, distance = 0;
  long frames = 0;  // of the run
  long played = 0;  // steps played since boot
  int tools = 0;
  uint64_t seed = 0;  // the street the run was played on: the seed its road was laid from at its start (0: none)
};

// Plays the replay headless (the game must not be running in this process) and judges it.
Verdict verify(const Replay& r, const std::string& dataDir, const Limits& limits = {});
Verdict verifyBytes(const std::string& bytes, const std::string& dataDir, const Limits& limits = {});
std::string verdictJson(const Verdict& v);

// `velmora replay verify FILE [--data DIR]`
int replayCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace app::replay
