// What `--trace` adds to a frame of steady running: the game level, a run started by the
// play button, five fields traced. "Before" makes each line as the simulator used to (a Json
// object of the fields, each dumped into a new string); "Now" appends it to a kept buffer that
// is written out in large pieces. Lines go to /dev/null.
#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>

#include "AllocCounter.h"
#include "app/App.h"
#include "app/Simulator.h"
#include "engine/Input.h"

namespace {

const char* kRun =
    "at 1 set GameScript.isTutorialOn false\n"
    "at 5 click PlayButton\n"
    "at 100 set PlayerController.reviving true\n";
const std::vector<std::string> kFields = {"PlayerController.playerZ", "GameScript.gameSpeed", "PlayerController.state",
                                          "GameScript.currentCoinsCollected", "PlayerController.lane"};

std::string lineBefore(long frame, const std::vector<std::string>& fields) {
  engine::Json j = engine::Json::object();
  j["frame"] = frame;
  auto& all = engine::Registry::fields();
  for (const auto& f : fields) j[f] = all[f].get();
  std::string s = "{\"frame\":" + std::to_string(frame);
  for (const auto& f : fields) s += ",\"" + f + "\":" + j[f].dump();
  return s + "}";
}

enum class Mode { None, Before, Now };

void run(benchmark::State& state, Mode mode) {
  app::Options o;
  o.memoryProfile = true;
  o.headless = true;
  o.dataDir = VELMORA_DATA_DIR;
  app::Runtime rt;
  std::string err;
  engine::LoadErrors errors;
  if (!rt.init(o, err) || !rt.engine().boot(1, errors)) {
    state.SkipWithError("the game did not start");
    return;
  }
  engine::Input::setScreen(540, 960, 0);
  std::vector<app::ScriptCommand> cmds;
  std::istringstream in(kRun);
  app::parseScript(in, cmds, err);
  app::ScriptPlayer script(std::move(cmds));
  long f = 0;
  auto step = [&] {
    ++f;
    engine::Input::beginFrame();
    script.apply(f, rt.engine(), rt.scriptedClock(), err, nullptr);
    rt.engine().frame();
    rt.scriptedClock()->advance(1.0 / 60.0);
  };
  while (f < 400) step();  // past the countdown: steady running, collisions held off
  std::ofstream out("/dev/null");
  const auto traced = app::traceFields(kFields);
  std::string buf;
  buf.reserve(1 << 17);
  const long long a0 = bench::allocations();
  for (auto _ : state) {
    step();
    if (mode == Mode::Before) {
      out << lineBefore(f, kFields) << "\n";
    } else if (mode == Mode::Now) {
      app::appendTraceLine(buf, f, traced);
      buf += '\n';
      if (buf.size() > (1 << 16)) {
        out.write(buf.data(), static_cast<std::streamsize>(buf.size()));
        buf.clear();
      }
    }
    if (f > 1100) state.SkipWithError("the run went on too long for the measured stretch");
  }
  state.counters["allocs_per_frame"] =
      static_cast<double>(bench::allocations() - a0) / static_cast<double>(state.iterations() ? state.iterations() : 1);
}

void BM_FrameUntraced(benchmark::State& s) { run(s, Mode::None); }
void BM_FrameTracedBefore(benchmark::State& s) { run(s, Mode::Before); }
void BM_FrameTracedNow(benchmark::State& s) { run(s, Mode::Now); }
BENCHMARK(BM_FrameUntraced)->Iterations(600)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameTracedBefore)->Iterations(600)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameTracedNow)->Iterations(600)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
