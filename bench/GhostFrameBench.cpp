// What a ghost costs a frame: the same street in the middle of a run drawn offscreen at
// 540x960, frame after frame (a game step, the program's ghost step, the whole scene drawn and
// finished), once without a ghost and once racing one — the ghost's worker running beside it
// as a process of its own, read without waiting, exactly as in the window. Reported: the mean,
// 99th percentile and worst frame in milliseconds (the frame's see-through draws, the ghost's
// among them, finished on their own: see_through_ms), the program's own ghost step in it (reading
// the pipe, the lead) in microseconds, and for the ghost run the share of frames it was drawn in
// and the steps at the run's start it had not come in yet (its worker starting). Run it pinned as the goal's machine: taskset -c 0,1 with LP_NUM_THREADS=2.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <fstream>
#include <sstream>
#include <thread>

#include "app/App.h"
#include "app/GhostRace.h"
#include "app/Simulator.h"
#include "engine/Input.h"
#include "platform/desktop/DesktopApp.h"
#include "platform/desktop/DesktopWindow.h"
#include "services/Ghost.h"

namespace {

namespace fs = std::filesystem;

// Tutorial off, the play button, the turn; the ghost's run changes lane so that it is seen
// beside the player. The countdown is over by step 400; the measured steps end before the crash.
const char* kPlayer =
    "at 3 click TutOnButton\n"
    "at 5 click PlayButton\n"
    "at 6 set PlayerController.playerLookBack true\n";
const char* kGhost =
    "at 3 click TutOnButton\n"
    "at 5 click PlayButton\n"
    "at 6 set PlayerController.playerLookBack true\n"
    "at 300 swipe left\n";
constexpr long kRunUp = 400, kFrames = 600;

fs::path g_dir, g_ghost;

// The see-through draws of a frame timed on their own (finished before and after): where the
// ghost's own drawing goes, with the street's glows and shadows.
class SeeThroughTimer : public desktop::Renderer::Probe {
 public:
  double ms = 0;
  void begin(Group g) override {
    if (g != SeeThrough) return;
    glFinish();
    t0_ = std::chrono::steady_clock::now();
  }
  void end(Group g) override {
    if (g != SeeThrough) return;
    glFinish();
    ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0_).count();
  }

 private:
  std::chrono::steady_clock::time_point t0_;
};

void measure(benchmark::State& state, bool withGhost) {
  app::ghost::workerProgram = VELMORA_EXE;
  double meanMs = 0, p99Ms = 0, worstMs = 0, shownShare = 0, ghostStepUs = 0, ghostStepWorstUs = 0;
  int startMissing = 0;
  double seeThroughMs = 0;
  for (auto _ : state) {
    app::Options o;
    o.memoryProfile = true;
    o.headless = true;  // the scripted wall clock: the same run every time
    o.dataDir = VELMORA_DATA_DIR;
    if (withGhost) o.ghostFile = g_ghost.string();
    std::string err;
    auto rt = std::make_unique<app::Runtime>();
    auto win = std::make_unique<desktop::DesktopWindow>();
    desktop::WindowConfig cfg;
    engine::LoadErrors errors;
    if (!rt->init(o, err) || !win->create(cfg, err) || !rt->engine().boot(1, errors)) {
      state.SkipWithError((err + errors.joined()).c_str());
      return;
    }
    win->publishScreen();
    std::vector<app::ScriptCommand> cmds;
    std::istringstream in(kPlayer);
    app::parseScript(in, cmds, err);
    app::ScriptPlayer script(std::move(cmds));
    app::ghost::Race race(o, 0.0, "");
    race.booted();
    long frame = 0;
    std::vector<double> ghostUs;  // the program's ghost step: reading the pipe, the lead
    auto step = [&] {
      ++frame;
      engine::Input::beginFrame();
      if (frame == 1) script.apply(0, rt->engine(), rt->scriptedClock(), err, nullptr);
      script.apply(frame, rt->engine(), rt->scriptedClock(), err, nullptr);
      rt->engine().frame();
      rt->scriptedClock()->advance(1.0 / 60.0);
      const auto g0 = std::chrono::steady_clock::now();
      race.afterFrame();
      const double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - g0).count();
      if (frame > kRunUp) ghostUs.push_back(us);
      desktop::showGhost(win->renderer());
      win->draw(rt->engine().scene(), 0);
      glFinish();
      win->present();
    };
    // The run-up is drawn too, at the pace of a window: the worker has the time it has there.
    const auto pace = std::chrono::microseconds(16667);
    int waited = 0;  // steps of the run whose ghost had not come yet (its world still starting)
    for (auto due = std::chrono::steady_clock::now(); frame < kRunUp; due += pace) {
      step();
      waited += velmora::Ghost::running && !velmora::Ghost::shown;
      std::this_thread::sleep_until(due + pace);
    }
    startMissing = waited;
    std::vector<double> ms;
    int shown = 0;
    SeeThroughTimer seeThrough;
    win->renderer().setProbe(&seeThrough);
    for (long i = 0; i < kFrames; ++i) {
      const auto t0 = std::chrono::steady_clock::now();
      step();
      ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
      shown += velmora::Ghost::shown && velmora::Ghost::running;
    }
    win->renderer().setProbe(nullptr);
    seeThroughMs = seeThrough.ms / kFrames;
    if (withGhost && !race.link().isOpen()) {
      state.SkipWithError(("no ghost raced: " + velmora::Ghost::status).c_str());
      return;
    }
    std::sort(ms.begin(), ms.end());
    double sum = 0;
    for (double m : ms) sum += m;
    meanMs = sum / static_cast<double>(ms.size());
    p99Ms = ms[ms.size() * 99 / 100];
    worstMs = ms.back();
    shownShare = static_cast<double>(shown) / kFrames;
    std::sort(ghostUs.begin(), ghostUs.end());
    double ghostSum = 0;
    for (double u : ghostUs) ghostSum += u;
    ghostStepUs = ghostUs.empty() ? 0 : ghostSum / static_cast<double>(ghostUs.size());
    ghostStepWorstUs = ghostUs.empty() ? 0 : ghostUs.back();
    state.SetIterationTime(sum / 1000);
    race.stop();
  }
  state.counters["frame_ms_mean"] = meanMs;
  state.counters["frame_ms_p99"] = p99Ms;
  state.counters["frame_ms_worst"] = worstMs;
  state.counters["see_through_ms"] = seeThroughMs;
  state.counters["ghost_step_us_mean"] = ghostStepUs;
  state.counters["ghost_step_us_worst"] = ghostStepWorstUs;
  if (withGhost) state.counters["ghost_shown_share"] = shownShare;
  if (withGhost) state.counters["ghost_missing_at_start"] = startMissing;
}

void BM_FrameWithoutGhost(benchmark::State& state) { measure(state, false); }
void BM_FrameWithGhost(benchmark::State& state) { measure(state, true); }
BENCHMARK(BM_FrameWithoutGhost)->UseManualTime()->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameWithGhost)->UseManualTime()->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  setenv("LP_NUM_THREADS", "2", 0);
  char tmpl[] = "/tmp/velmora-ghost-bench-XXXXXX";
  if (!mkdtemp(tmpl)) return 1;
  g_dir = tmpl;
  setenv("XDG_CACHE_HOME", tmpl, 1);
  setenv("XDG_CONFIG_HOME", tmpl, 1);
  // The ghost: the same street's run, played by the program itself and kept as a replay.
  const fs::path script = g_dir / "ghost.txt";
  g_ghost = g_dir / "ghost.vrp";
  { std::ofstream(script) << kGhost; }
  const std::string make = std::string(VELMORA_EXE) + " --headless --memory-profile --level 1 --frames 1100 --script " +
                           script.string() + " --save-replay " + g_ghost.string() + " >/dev/null";
  if (std::system(make.c_str()) != 0) {
    std::fprintf(stderr, "the ghost's replay could not be made\n");
    return 1;
  }
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  SDL_Quit();
  std::error_code ec;
  fs::remove_all(g_dir, ec);
  return 0;
}
