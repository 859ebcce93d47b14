// Replays: a session recorded by the simulator plays again to the same run, verification
// refuses every kind of change with its reason, and the recorder keeps the last runs, the best
// one and a run cut off by a crash.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/ReplayFile.h"
#include "app/ReplayPlay.h"
#include "app/ReplayRecorder.h"
#include "missions/MissionsPack.h"
#include "profile/ResultScreenManager.h"
#include "runner/PlayerController.h"
#include "support/Simulate.h"

namespace fs = std::filesystem;
using namespace testing_support;
namespace replay = app::replay;

namespace {

// A run of player input only: tutorial off, a few moves, a crash, the save-me page running out
// and the results.
const char* const kRun =
    "at 3 click TutOnButton\nat 5 click PlayButton\nat 300 swipe left\nat 340 press Jump\n"
    "at 500 swipe right\nat 700 press Down\n";
const std::string kBase = "--headless --memory-profile --level 1 --seed 7 --frames 2000";
const std::string kFields =
    "GameScript.currentRunningScore,GameScript.currentCoinsCollected,GameScript.currentDiamondsCollected,"
    "GameScript.currentEnemiesHit,GameScript.currentDistanceTravelled,ResultScreenManager.runsFinished,"
    "PlayerController.playerX,PlayerController.playerZ";

struct Recorded {
  std::string trace;
  std::string bytes;
};

const Recorded& recorded() {
  static const Recorded r = [] {
    Recorded out;
    const fs::path script = writeTemp("replay-run.txt", kRun), file = tempPath("replay-run.vrp");
    int st = 0;
    out.trace = runVelmora(kBase + " --script " + script.string() + " --save-replay " + file.string() + " --trace " + kFields, &st);
    EXPECT_EQ(st, 0) << out.trace.substr(0, 2000);
    std::ifstream in(file, std::ios::binary);
    out.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    fs::remove(script);
    fs::remove(file);
    return out;
  }();
  return r;
}

replay::Replay parsed() {
  replay::Replay r;
  const std::string& b = recorded().bytes;
  EXPECT_TRUE(replay::read(reinterpret_cast<const uint8_t*>(b.data()), b.size(), r).ok);
  return r;
}

fs::path writeBytes(const std::string& name, const std::string& bytes) {
  const fs::path p = tempPath(name);
  std::ofstream(p, std::ios::binary) << bytes;
  return p;
}

TEST(Replay, ASimulatedRunVerifiesToTheScoreItsTraceShows) {
  const auto lines = traceLines(recorded().trace);
  ASSERT_FALSE(lines.empty());
  // The frame the results came, and the base score the score post sends for it.
  size_t end = 0;
  while (end < lines.size() && lines[end]["ResultScreenManager.runsFinished"] == 0) ++end;
  ASSERT_LT(end, lines.size()) << "the run never reached its results";
  const auto& at = lines[end];
  const int base = at["GameScript.currentRunningScore"].get<int>() + 10 * at["GameScript.currentCoinsCollected"].get<int>() +
                   10000 * at["GameScript.currentDiamondsCollected"].get<int>() +
                   1000 * at["GameScript.currentEnemiesHit"].get<int>();

  const fs::path file = writeBytes("replay-verify.vrp", recorded().bytes);
  int st = -1;
  const std::string out = runVelmora("replay verify " + file.string(), &st);
  EXPECT_EQ(st, 0) << out;
  const auto v = nlohmann::json::parse(out.substr(0, out.find('\n')));
  EXPECT_EQ(v["verdict"], "verified");
  EXPECT_EQ(v["score"], base);
  EXPECT_EQ(v["distance"], at["GameScript.currentDistanceTravelled"]);
  EXPECT_EQ(v["played"], static_cast<int>(end) + 1);

  // The simulator plays the replay to the same trace, frame for frame.
  const std::string again = runVelmora("--headless --replay " + file.string() + " --trace " + kFields, &st);
  EXPECT_EQ(st, 0);
  const auto replayed = traceLines(again);
  ASSERT_EQ(replayed.size(), end + 1);
  for (size_t i = 0; i <= end; ++i) ASSERT_EQ(replayed[i], lines[i]) << "frame " << i + 1;
  fs::remove(file);
}

TEST(Replay, AReplayOfAFileIsAFewHundredBytes) {
  // Header with the whole profile, a handful of inputs, the end.
  EXPECT_LT(recorded().bytes.size(), 1024u);
  replay::Replay r = parsed();
  EXPECT_EQ(replay::encode(r), recorded().bytes);  // what is read writes back the same
  ASSERT_TRUE(r.end);
  EXPECT_EQ(r.inputs.size(), 6u);
  EXPECT_EQ(r.header.seed, 7u);
  // The profile travels without its private values.
  for (const auto& e : r.header.profile) {
    EXPECT_NE(e.key, "Email");
    EXPECT_NE(e.key, "DeviceId");
  }
}

TEST(Replay, EveryChangeIsRefusedWithItsReason) {
  struct Case {
    const char* what;
    void (*change)(replay::Replay&);
    std::vector<std::string> verdicts;  // any of these
  };
  const Case cases[] = {
      {"one input flipped", [](replay::Replay& r) { r.inputs[2].args[0] = "right"; }, {"mismatch", "past_end", "never_ends"}},
      {"another seed", [](replay::Replay& r) { r.header.seed = 8; }, {"mismatch", "past_end", "never_ends"}},
      {"other data", [](replay::Replay& r) { r.header.dataDigest ^= 1; }, {"digest"}},
      {"another game version", [](replay::Replay& r) { r.header.gameVersion = "0.9"; }, {"version"}},
      {"a claimed score", [](replay::Replay& r) { r.end->score += 1; }, {"mismatch"}},
      {"a claimed distance", [](replay::Replay& r) { r.end->distance += 1; }, {"mismatch"}},
      {"an input past the end",
       [](replay::Replay& r) {
         app::ScriptCommand c = r.inputs.back();
         c.frame = r.end->endFrame + 10;
         r.inputs.push_back(c);
       },
       {"past_end"}},
      {"an end claimed too early", [](replay::Replay& r) { r.end->endFrame -= 50; }, {"mismatch"}},
      {"an end claimed too late", [](replay::Replay& r) { r.end->endFrame += 50; }, {"past_end"}},
      {"no end", [](replay::Replay& r) { r.end.reset(); }, {"unfinished"}},
  };
  for (const Case& c : cases) {
    replay::Replay r = parsed();
    c.change(r);
    const replay::Verdict v = replay::verifyBytes(replay::encode(r), VELMORA_DATA_DIR);
    EXPECT_FALSE(v.ok) << c.what;
    EXPECT_NE(std::find(c.verdicts.begin(), c.verdicts.end(), v.verdict), c.verdicts.end())
        << c.what << ": " << replay::verdictJson(v);
    EXPECT_FALSE(v.reason.empty()) << c.what;
  }
  // And the untouched replay passes in this process too.
  EXPECT_TRUE(replay::verifyBytes(recorded().bytes, VELMORA_DATA_DIR).ok);
}

TEST(Replay, ARunThatNeverEndsIsRefused) {
  // A run that cannot crash, with an end claimed where it is still running.
  const fs::path script = writeTemp("replay-endless.txt",
                                    "at 1 set GameScript.isTutorialOn false\nat 5 click PlayButton\n"
                                    "at 6 set PlayerController.reviving true\n");
  const fs::path file = tempPath("replay-endless.vrp");
  runVelmora("--headless --memory-profile --level 1 --frames 400 --script " + script.string() + " --save-replay " +
             file.string());
  replay::Replay r;
  ASSERT_TRUE(replay::readFile(file.string(), r).ok);
  ASSERT_FALSE(r.end);
  r.end = replay::RunEnd{};
  r.end->runStart = *r.runStart;
  r.end->endFrame = 400;
  const replay::Verdict v = replay::verifyBytes(replay::encode(r), VELMORA_DATA_DIR);
  EXPECT_EQ(v.verdict, "never_ends") << replay::verdictJson(v);
  EXPECT_EQ(v.tools, 2);  // the two `set` lines: no player gives those
  fs::remove(script);
  fs::remove(file);
}

TEST(Replay, DamagedFilesAreNamedErrors) {
  const std::string& good = recorded().bytes;
  struct Case {
    const char* what;
    std::string bytes;
    replay::ReadError error;
  };
  std::string flipped = good;
  flipped[flipped.size() - 12] ^= 0x40;
  std::string version = good;
  version[8] = 9;
  const Case cases[] = {
      {"empty", "", replay::ReadError::NotAReplay},
      {"another file", "at 5 click PlayButton\n", replay::ReadError::NotAReplay},
      {"cut in the version", good.substr(0, 9), replay::ReadError::Truncated},
      {"cut in a piece", good.substr(0, good.size() - 3), replay::ReadError::Truncated},
      {"a byte changed", flipped, replay::ReadError::Damaged},
      {"a newer format", version, replay::ReadError::Version},
  };
  for (const Case& c : cases) {
    replay::Replay r;
    const replay::ReadResult res = replay::read(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size(), r);
    EXPECT_FALSE(res.ok) << c.what;
    EXPECT_EQ(res.error, c.error) << c.what << ": " << res.reason;
    EXPECT_FALSE(res.reason.empty()) << c.what;
  }
  // Too large for the limits given: refused before anything is read.
  replay::Replay r;
  replay::Limits small;
  small.maxBytes = 100;
  EXPECT_EQ(replay::read(reinterpret_cast<const uint8_t*>(good.data()), good.size(), r, small).error,
            replay::ReadError::TooLarge);
  // Through the command line: the reason and a non-zero status.
  const fs::path file = writeBytes("replay-cut.vrp", good.substr(0, good.size() - 3));
  int st = 0;
  const std::string out = runVelmora("replay verify " + file.string(), &st);
  EXPECT_NE(st, 0);
  EXPECT_NE(out.find("\"verdict\":\"truncated\""), std::string::npos) << out;
  fs::remove(file);
}

// The recorder driven by hand: runs start and end as the game's counters say.
struct RecorderFixture : ::testing::Test {
  fs::path dir = tempPath("replays");
  void SetUp() override {
    fs::remove_all(dir);
    velmora::PlayerController::runsStarted = 0;
    velmora::ResultScreenManager::runsFinished = 0;
  }
  void TearDown() override {
    fs::remove_all(dir);
    velmora::PlayerController::runsStarted = 0;
    velmora::ResultScreenManager::runsFinished = 0;
    velmora::MissionsPack::mission3_Score = 0;
  }
  static void input(replay::Recorder& rec, long frame) {
    std::vector<std::string> lines = {"at 0 swipe left"};
    rec.take(lines, frame);
  }
  std::vector<std::string> files() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
};

TEST_F(RecorderFixture, KeepsTheLastTwentyRunsAndTheBest) {
  replay::Recorder rec(dir.string());
  rec.begin(replay::Header{});
  long f = 0;
  for (int run = 0; run < 23; ++run) {
    ++velmora::PlayerController::runsStarted;
    rec.afterFrame(++f);
    input(rec, ++f);
    rec.afterFrame(f);
    velmora::MissionsPack::mission3_Score = run == 1 ? 5000 : run;  // the second run is the best
    ++velmora::ResultScreenManager::runsFinished;
    rec.afterFrame(++f);
  }
  rec.close();
  const auto kept = files();
  ASSERT_EQ(kept.size(), replay::Recorder::kKeep + 1) << ::testing::PrintToString(kept);
  EXPECT_EQ(kept.front(), "best.vrp");
  replay::Replay best;
  ASSERT_TRUE(replay::readFile(rec.bestFile(), best).ok);
  ASSERT_TRUE(best.end);
  EXPECT_EQ(best.end->total, 5000);
  replay::Replay last;
  ASSERT_TRUE(replay::readFile(rec.lastRunFile(), last).ok);
  EXPECT_EQ(last.end->total, 22);
  // The session's replay holds every run's inputs, the kept file of the last run too.
  EXPECT_EQ(last.inputs.size(), 23u);
}

TEST_F(RecorderFixture, TheLastRunEndsWhereItsRunEnded) {
  replay::Recorder rec("");
  rec.begin(replay::Header{});
  input(rec, 1);
  ++velmora::PlayerController::runsStarted;
  rec.afterFrame(2);
  input(rec, 30);
  ++velmora::ResultScreenManager::runsFinished;
  rec.afterFrame(40);
  input(rec, 41);  // the results page's buttons, after the run
  const replay::Replay r = rec.lastRun();
  ASSERT_TRUE(r.end);
  EXPECT_EQ(r.end->endFrame, 40u);
  ASSERT_EQ(r.inputs.size(), 2u);
  EXPECT_EQ(r.inputs.back().frame, 30);
  EXPECT_EQ(rec.session().inputs.size(), 3u);  // the session itself keeps everything
  // A run still going has no end to cut at.
  ++velmora::PlayerController::runsStarted;
  rec.afterFrame(50);
  input(rec, 51);
  EXPECT_FALSE(rec.lastRun().end);
  EXPECT_EQ(rec.lastRun().inputs.size(), 4u);
}

TEST_F(RecorderFixture, ARunCutOffByACrashIsKeptUpToItsLastSecond) {
  std::string part;
  {
    replay::Recorder rec(dir.string());
    rec.begin(replay::Header{});
    ++velmora::PlayerController::runsStarted;
    rec.afterFrame(1);
    for (long f = 2; f <= 150; ++f) {
      if (f % 10 == 0) input(rec, f);
      rec.afterFrame(f);
    }
    // The process dies here: nothing more is written, the file is as the last second left it.
    for (const auto& e : fs::directory_iterator(dir)) part = e.path().string();
    ASSERT_EQ(fs::path(part).extension(), ".part");
    replay::Replay r;
    const replay::ReadResult res = replay::readFile(part, r);
    EXPECT_TRUE(res.ok) << res.reason;
    EXPECT_FALSE(r.end);
    ASSERT_FALSE(r.inputs.empty());
    EXPECT_EQ(r.inputs.back().frame, 120);  // flushed at frame 121; what came after is lost
    fs::copy_file(part, part + ".kept");
  }
  // The next session finds the file of the stopped one and keeps it as a run.
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().extension() != ".kept") fs::remove(e.path());
  fs::rename(part + ".kept", part);
  replay::Recorder::recoverUnfinished(dir.string());
  const auto kept = files();
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(fs::path(kept[0]).extension(), ".vrp");
}

}  // namespace
