// Verifying a ten-minute run: a session of the simulator (a run kept going for ten minutes with
// a move every two seconds, then let crash and end on its results page) is recorded as a
// replay, which is then read and played to its end headless, as `velmora replay verify` does.
// Prints the time of one verification (the goal: 0.5 s on one core), the frames played, and
// the replay's size.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iostream>
#include <sstream>

#include "app/ReplayPlay.h"
#include "app/Simulator.h"

namespace {

constexpr long kRunFrames = 10 * 60 * 60;

const std::string& tenMinuteReplay() {
  static const std::string bytes = [] {
    std::string script = "at 3 click TutOnButton\nat 5 click PlayButton\nat 6 set PlayerController.reviving true\n";
    const char* moves[] = {"swipe left", "swipe right", "press Jump", "press Down", "press Right", "press Left"};
    for (long f = 120, i = 0; f < kRunFrames; f += 120, ++i) script += "at " + std::to_string(f) + " " + moves[i % 6] + "\n";
    script += "at " + std::to_string(kRunFrames) + " set PlayerController.reviving false\n";
    const std::string dir = "/tmp/velmora-replay-bench-" + std::to_string(::getpid());
    const std::string scriptFile = dir + ".txt", replayFile = dir + ".vrp";
    std::ofstream(scriptFile) << script;
    app::Options o;
    o.headless = true;
    o.memoryProfile = true;
    o.level = 1;
    o.frames = kRunFrames + 60 * 60;
    o.scriptFile = scriptFile;
    o.saveReplay = replayFile;
    o.dataDir = VELMORA_DATA_DIR;
    std::ostringstream out, err;
    app::runHeadless(o, out, err);
    std::ifstream in(replayFile, std::ios::binary);
    std::string b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::remove(scriptFile.c_str());
    std::remove(replayFile.c_str());
    return b;
  }();
  return bytes;
}

void BM_VerifyTenMinuteRun(benchmark::State& state) {
  const std::string& bytes = tenMinuteReplay();
  app::replay::Verdict v;
  for (auto _ : state) v = app::replay::verifyBytes(bytes, VELMORA_DATA_DIR);
  if (!v.ok) {
    state.SkipWithError(("the replay did not verify: " + v.verdict + ": " + v.reason).c_str());
    return;
  }
  state.counters["frames"] = static_cast<double>(v.played);
  state.counters["replay_bytes"] = static_cast<double>(bytes.size());
  state.counters["run_seconds"] = static_cast<double>(v.frames) / 60.0;
}

}  // namespace

BENCHMARK(BM_VerifyTenMinuteRun)->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
