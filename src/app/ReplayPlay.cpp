/*
 * Turns a recorded session back into a running game and judges whether the run it claims is the
 * run that comes out. A header captured at boot carries the seed, screen, clock and profile;
 * playback puts them back before booting, then feeds the recorded inputs one fixed frame at a
 * time. The verifier drives that playback, watches the game's counters of runs started and
 * finished, and compares its figures with the claimed ones at the claimed end frame. Version and
 * data digest are checked before a game is booted, since other rules or data would play another
 * run.
 */
#include "app/ReplayPlay.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <limits>
#include <map>
#include <mutex>
#include <sstream>

#include "engine/Input.h"
#include "engine/Log.h"
#include "missions/MissionsPack.h"
#include "platform/sqlite/SqliteProfileStore.h"
#include "profile/ResultScreenManager.h"
#include "runner/PlayerController.h"
#include "services/DailyRun.h"
#include "track/GameScript.h"

namespace app::replay {

namespace {

// How long past the claimed end a run is played to tell a run that ends late from one that never ends.
constexpr long kGraceFrames = 60 * 60;

// Private values a replay never carries.
bool privateKey(const std::string& k) { return k == "Email" || k == "DeviceId"; }

// The verdict comes in by value, so whatever the caller has filled in so far (tools, frames
// played, figures) stays in the refusal it returns.
Verdict refuse(Verdict v, const char* verdict, std::string reason) {
  v.ok = false;
  v.verdict = verdict;
  v.reason = std::move(reason);
  return v;
}

void jsonString(std::string& out, const std::string& s) {
  out += '"';
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') out += '\\', out += static_cast<char>(c);
    else if (c < 0x20) {
      char b[8];
      std::snprintf(b, sizeof b, "\\u%04x", c);
      out += b;
    } else out += static_cast<char>(c);
  }
  out += '"';
}

}  // namespace

// The digest is worked out once per path text and kept for the life of the process, so data
// changed on disk meanwhile goes unnoticed. The lock is held during the work: a second thread
// asking for the same folder waits instead of repeating it.
uint64_t cachedDigest(const std::string& dataDir) {
  static std::mutex m;
  static std::map<std::string, uint64_t> known;
  std::lock_guard<std::mutex> lock(m);
  auto it = known.find(dataDir);
  if (it == known.end()) it = known.emplace(dataDir, dataDigest(dataDir)).first;
  return it->second;
}

Header sessionHeader(const std::string& dataDir, int level, uint64_t seed, float w, float h, float dpi,
                     double wallClockStart) {
  Header hd;
  hd.dataDigest = cachedDigest(dataDir);
  hd.bootLevel = static_cast<uint8_t>(level);
  hd.seed = seed;
  // Clamping comes before the cast because converting a float outside the range of uint16_t is
  // undefined.
  hd.screenWidth = static_cast<uint16_t>(std::clamp(w, 64.0f, 8192.0f));
  hd.screenHeight = static_cast<uint16_t>(std::clamp(h, 64.0f, 8192.0f));
  hd.dpi = std::clamp(dpi, 0.0f, 10000.0f);
  // Brings the start into one day: 90000 seconds becomes 3600, and a negative start becomes 0.
  hd.wallClockStart = std::fmod(std::max(0.0, wallClockStart), 86400.0);
  if (platform::Services::profile)
    for (auto& e : platform::Services::profile->all())
      if (!privateKey(e.key)) hd.profile.push_back(std::move(e));
  return hd;
}

// The seed goes both to the engine's queue and into the script lines as a command at frame 0, the
// form runSeedOf looks for among a replay's inputs.
void queueDailyStreet(const Options& o, std::vector<std::string>& lines) {
  if (o.daily.empty()) return;
  velmora::DailyRun::begin(o.daily);
  engine::Engine::queueRunSeed(o.seed);
  lines.push_back("at 0 seed " + std::to_string(o.seed));
}

// An empty result means there is no folder to keep runs in. A folder given outright wins even with
// a memory profile; otherwise the runs go beside the profile file, so /a/b/profile.db gives
// /a/b/replays.
std::string keptRunsDir(const Options& o) {
  if (!o.replaysDir.empty()) return o.replaysDir;
  if (o.memoryProfile || !o.replayFile.empty()) return "";
  std::string why;
  const std::string profile = o.profilePath.empty() ? platform::defaultProfilePath(why) : o.profilePath;
  if (profile.empty()) return "";
  return (std::filesystem::path(profile).parent_path() / "replays").string();
}

void playbackOptions(const Replay& r, Options& o) {
  o.headless = true;
  o.memoryProfile = true;
  o.playback = true;
  o.seed = r.header.seed;
  o.seedGiven = true;
  o.level = r.header.bootLevel;
}

void applyHeader(const Replay& r, Runtime& rt) {
  if (platform::ProfileStore* p = platform::Services::profile)
    for (const auto& e : r.header.profile) {
      // Skipped here as well as when recording, because a file from elsewhere may still carry
      // these keys.
      if (privateKey(e.key)) continue;
      if (e.isInt) p->setInt(e.key, e.intValue);
      else p->setString(e.key, e.stringValue);
    }
  // The clock is moved by a difference, so it lands on the recorded time wherever it stood: from
  // 43200 to a start of 50000 it advances 6800.
  if (auto* clock = rt.scriptedClock()) clock->advance(r.header.wallClockStart - clock->total());
}

bool loadForPlay(const std::string& path, const std::string& dataDir, Replay& r, std::string& err) {
  const ReadResult res = readFile(path, r);
  // A replay cut off by a crash still plays up to its last whole second.
  if (!res.ok && !(res.error == ReadError::Truncated && res.header)) {
    err = path + ": " + errorName(res.error) + ": " + res.reason;
    return false;
  }
  // Checked ahead of the digest, so a replay that differs in both is reported as made by another
  // version.
  if (r.header.gameVersion != kGameVersion) {
    err = path + ": made by game version " + r.header.gameVersion + ", this is " + kGameVersion;
    return false;
  }
  if (r.header.dataDigest != cachedDigest(dataDir)) {
    err = path + ": made on other game data";
    return false;
  }
  return true;
}

// Without a recorded end, playback runs 60 frames past the last input: a last input at frame 500
// gives 560, and no inputs at all gives 60.
long framesOf(const Replay& r) {
  if (r.end) return r.end->endFrame;
  return (r.inputs.empty() ? 0 : r.inputs.back().frame) + 60;
}

// The last seed command up to the run's start wins. With header seed 1, seed 7 at frame 0, seed 9
// at frame 400 and a run begun at frame 300, the answer is 7. With no run start recorded, every
// seed command counts.
uint64_t runSeedOf(const Replay& r) {
  uint64_t seed = r.header.seed;
  const long start = r.runStart ? static_cast<long>(*r.runStart) : std::numeric_limits<long>::max();
  for (const ScriptCommand& c : r.inputs)
    if (c.frame <= start && c.verb == "seed" && c.args.size() == 1) seed = std::strtoull(c.args[0].c_str(), nullptr, 10);
  return seed;
}

// Verification reports this count but does not refuse a replay for it.
int toolCommands(const Replay& r) {
  return static_cast<int>(
      std::count_if(r.inputs.begin(), r.inputs.end(), [](const ScriptCommand& c) { return c.verb == "set" || c.verb == "call"; }));
}

Playback::Playback() = default;
Playback::~Playback() = default;

// Keeps a pointer to the replay, so the caller's object must outlive the playback. The header is
// applied after init, which the runtime's clock needs, and before boot, so that the game boots on
// the recorded profile and time.
bool Playback::start(const Replay& r, const std::string& dataDir, std::string& err) {
  replay_ = &r;
  Options o;
  o.dataDir = dataDir;
  playbackOptions(r, o);
  engine::Log::clear();
  rt_ = std::make_unique<Runtime>();
  if (!rt_->init(o, err)) return false;
  applyHeader(r, *rt_);
  engine::LoadErrors errors;
  if (!rt_->engine().boot(o.level, errors)) {
    err = "the game data has problems: " + errors.joined();
    return false;
  }
  engine::Input::setScreen(r.header.screenWidth, r.header.screenHeight, r.header.dpi);
  player_ = std::make_unique<ScriptPlayer>(r.inputs);
  return true;
}

// Call with 1, 2, 3 and so on, without gaps. Commands recorded at frame 0 have no step of their
// own and are given just before those of frame 1. The clock moves after the frame, and a failed
// command returns before either happens.
bool Playback::step(long f, std::string& err) {
  engine::Input::beginFrame();
  if ((f == 1 && !player_->apply(0, rt_->engine(), rt_->scriptedClock(), err, nullptr)) ||
      !player_->apply(f, rt_->engine(), rt_->scriptedClock(), err, nullptr))
    return false;
  rt_->engine().frame();
  rt_->scriptedClock()->advance(1.0 / 60.0);
  return true;
}

Verdict verify(const Replay& r, const std::string& dataDir, const Limits& limits) {
  using velmora::GameScript;
  using velmora::PlayerController;
  using velmora::ResultScreenManager;
  Verdict v;
  v.tools = toolCommands(r);
  if (r.header.gameVersion != kGameVersion)
    return refuse(v, "version", "made by game version " + r.header.gameVersion + ", this is " + kGameVersion);
  if (r.header.dataDigest != cachedDigest(dataDir)) return refuse(v, "digest", "made on other game data");
  const long lastInput = r.inputs.empty() ? 0 : r.inputs.back().frame;
  if (!r.end)
    return refuse(v, "unfinished", "the run's end is missing: the file stops at frame " + std::to_string(lastInput));
  const RunEnd& want = *r.end;
  const long E = want.endFrame;
  if (lastInput > E)
    return refuse(v, "past_end", "an input at frame " + std::to_string(lastInput) + ", after the run's end at frame " +
                                     std::to_string(E));

  Playback play;
  std::string err;
  if (!play.start(r, dataDir, err)) return refuse(v, "unreadable", err);
  Runtime& rt = play.runtime();
  // An end at frame 6000 is played up to 9600 at most; one at 431000 stops at the default limit of
  // 432000.
  const long cap = std::min<long>(E + kGraceFrames, limits.maxFrames);
  int starts = 0, finishes = 0;
  long lastStart = -1, lastFinish = -1;
  // Reads the game's live globals, so it must be called on the frame being judged, before another
  // step changes them.
  auto figures = [&v, &rt] {
    v.seed = GameScript::streetSeed;  // a run on a road its seed did not lay is on no seed's street
    v.score = ResultScreenManager::runBaseScore();
    v.total = velmora::MissionsPack::mission3_Score;
    v.coins = GameScript::currentCoinsCollected;
    v.diamonds = GameScript::currentDiamondsCollected;
    v.distance = GameScript::currentDistanceTravelled;
  };
  for (long f = 1; f <= cap; ++f) {
    if (!play.step(f, err)) return refuse(v, "mismatch", "an input cannot be given: " + err);
    v.played = f;
    // A finish or start is seen as a change in the game's counter, compared with a count from 0,
    // and dated to the current frame.
    if (ResultScreenManager::runsFinished != finishes) {
      finishes = ResultScreenManager::runsFinished;
      lastFinish = f;
    }
    if (PlayerController::runsStarted != starts) {
      starts = PlayerController::runsStarted;
      lastStart = f;
    }
    if (rt.engine().quitRequested()) return refuse(v, "mismatch", "the game stopped at frame " + std::to_string(f));
    const bool inRun = lastStart > lastFinish;
    if (f < E) continue;
    // A run that was left has no results, so the total is reported as 0 and the start frame is
    // what gets compared.
    if (f == E && want.how == RunEnd::How::Left) {
      figures();
      v.total = 0;
      v.frames = E - want.runStart;
      if (lastStart != static_cast<long>(want.runStart))
        return refuse(v, "mismatch", "the run began at frame " + std::to_string(lastStart) + ", the replay says " +
                                         std::to_string(want.runStart));
      v.ok = true;
      v.verdict = "left";
      v.reason = "the run was left before its end";
      return v;
    }
    if (f == E && lastFinish == E) {
      figures();
      v.frames = E - want.runStart;
      if (lastStart != static_cast<long>(want.runStart))
        return refuse(v, "mismatch", "the run began at frame " + std::to_string(lastStart) + ", the replay says " +
                                         std::to_string(want.runStart));
      std::string diff;
      // Gathers each difference before refusing, giving for example "score 900 played, 950
      // claimed, coins 3 played, 5 claimed".
      auto cmp = [&diff](const char* name, int32_t got, int32_t claimed) {
        if (got != claimed)
          diff += std::string(diff.empty() ? "" : ", ") + name + " " + std::to_string(got) + " played, " +
                  std::to_string(claimed) + " claimed";
      };
      cmp("score", v.score, want.score);
      cmp("total", v.total, want.total);
      cmp("coins", v.coins, want.coins);
      cmp("diamonds", v.diamonds, want.diamonds);
      cmp("distance", v.distance, want.distance);
      if (!diff.empty()) return refuse(v, "mismatch", diff);
      v.ok = true;
      v.verdict = "verified";
      return v;
    }
    // A run that finished at 4000 under a claimed end of 4300 stops here, unless another has begun
    // since; that one plays on into the grace frames.
    if (f == E && !inRun && lastFinish > 0)
      return refuse(v, "past_end", "the run ended at frame " + std::to_string(lastFinish) +
                                       "; the replay goes on to frame " + std::to_string(E));
    if (f > E && lastFinish == f) {
      figures();
      return refuse(v, "mismatch", "the run ends at frame " + std::to_string(f) + ", the replay says " + std::to_string(E));
    }
  }
  return refuse(v, "never_ends", "the run is still going at frame " + std::to_string(cap) + " (the replay ends at " +
                                     std::to_string(E) + ")");
}

namespace {

Verdict unreadable(const ReadResult& res) {
  Verdict v;
  v.verdict = res.error == ReadError::TooLarge    ? "too_large"
              : res.error == ReadError::Truncated  ? "truncated"
              : res.error == ReadError::Version    ? "version"
              : res.error == ReadError::NotAReplay ? "unreadable"
                                                   : "damaged";
  v.reason = res.reason;
  return v;
}

}  // namespace

// Unlike loadForPlay, a truncated file is refused here even when its header is whole.
Verdict verifyBytes(const std::string& bytes, const std::string& dataDir, const Limits& limits) {
  Replay r;
  const ReadResult res = read(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), r, limits);
  return res.ok ? verify(r, dataDir, limits) : unreadable(res);
}

std::string verdictJson(const Verdict& v) {
  std::string s = "{\"verdict\":";
  jsonString(s, v.verdict);
  s += ",\"score\":" + std::to_string(v.score) + ",\"total\":" + std::to_string(v.total) +
       ",\"coins\":" + std::to_string(v.coins) + ",\"diamonds\":" + std::to_string(v.diamonds) +
       ",\"distance\":" + std::to_string(v.distance) + ",\"frames\":" + std::to_string(v.frames) +
       ",\"played\":" + std::to_string(v.played) + ",\"tools\":" + std::to_string(v.tools) + ",\"seed\":" + std::to_string(v.seed) + ",\"reason\":";
  jsonString(s, v.reason);
  return s + "}";
}

// Exits with 0 for an accepted run, 1 for a refused or unreadable one and 2 for wrong usage. Once
// a file is named, the JSON goes to the output whatever the verdict, and a refusal adds a plain
// line to the error stream.
int replayCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  std::string file, dataDir = VELMORA_DATA_DIR;
  if (args.empty() || args[0] != "verify") {
    err << "usage: velmora replay verify FILE [--data DIR]\n";
    return 2;
  }
  for (size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--data" && i + 1 < args.size()) dataDir = args[++i];
    else if (file.empty()) file = args[i];
    else {
      err << "usage: velmora replay verify FILE [--data DIR]\n";
      return 2;
    }
  }
  if (file.empty()) {
    err << "usage: velmora replay verify FILE [--data DIR]\n";
    return 2;
  }
  Replay r;
  const ReadResult res = readFile(file, r);
  const Verdict v = res.ok ? verify(r, dataDir) : unreadable(res);
  out << verdictJson(v) << "\n";
  if (!v.ok) err << "velmora: " << file << ": " << v.verdict << ": " << v.reason << "\n";
  return v.ok ? 0 : 1;
}

}  // namespace app::replay
