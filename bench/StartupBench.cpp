// Start-up as a fresh program makes it: each measurement runs in a child process of its own
// (fork), so that nothing the program keeps for its lifetime is already warm.
//   Headless: settings, memory profile, services, the game level loaded (`--level 1`) and its
//             first step.
//   Desktop:  the same with SDL, an offscreen 540x960 window and the first frame presented.
//   OkClick:  the start level running, the time the disclaimer's OK takes to bring in the game
//             level (its load and the step that makes it).
// "cold": the first start on a machine (no piece file checked before: the whole search runs);
// "warm": every later start (the piece files' digests were remembered by an earlier start).
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/App.h"
#include "engine/Engine.h"
#include "engine/Input.h"
#include "platform/desktop/DesktopWindow.h"
#include "platform/desktop/SdlAudio.h"
#include "platform/desktop/SoundSynth.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

enum class What { Headless, Desktop, DesktopSoundsFirst, OkClick, BareWindow };

fs::path g_cache;

double seconds(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// What the driver alone costs: SDL, a window with the same OpenGL context, one clear, the
// swap. The program's first frame cannot start sooner than this.
double bareWindow() {
  auto t0 = Clock::now();
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return -1;
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  SDL_Window* w = SDL_CreateWindow("bare", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 540, 960, SDL_WINDOW_OPENGL);
  if (!w || !SDL_GL_CreateContext(w)) return -1;
  SDL_GL_SetSwapInterval(1);
  glClearColor(0.3f, 0.5f, 0.8f, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glFlush();
  SDL_GL_SwapWindow(w);
  glFinish();
  return seconds(t0);
}

// In the child: one start, timed from before the settings are read.
double startOnce(What what) {
  if (what == What::BareWindow) return bareWindow();
  auto t0 = Clock::now();
  app::Options o;
  o.memoryProfile = true;
  const bool windowed = what == What::Desktop || what == What::DesktopSoundsFirst;
  o.headless = !windowed;
  o.dataDir = VELMORA_DATA_DIR;
  desktop::SdlAudio audio;  // as the program: it outlives the runtime
  app::Runtime rt;
  std::string err;
  if (!rt.init(o, err)) return -1;
  engine::LoadErrors errors;
  if (windowed) {
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return -1;
    // The program makes its sounds between the first frames (and reads their names then);
    // made first, they delay it.
    audio.open(what == What::Desktop ? std::vector<std::string>() : desktop::soundNamesInData(o.dataDir), 1.0f,
               what == What::Desktop);
    rt.setAudio(&audio);
    desktop::DesktopWindow win;
    desktop::WindowConfig cfg;
    if (!win.create(cfg, err)) return -1;
    if (!rt.engine().boot(0, errors)) return -1;
    win.publishScreen();
    engine::Input::beginFrame();
    win.pumpEvents();
    rt.engine().frame();
    win.draw(rt.engine().scene(), 0);
    win.present();
    glFinish();
    return seconds(t0);  // the child ends with _exit: nothing is torn down
  }
  engine::Input::setScreen(540, 960, 0);
  if (!rt.engine().boot(what == What::Headless ? 1 : 0, errors)) return -1;
  engine::Input::beginFrame();
  rt.engine().frame();
  if (what == What::Headless) return seconds(t0);
  auto t1 = Clock::now();
  engine::Engine::LoadLevel(1);
  engine::Input::beginFrame();
  rt.engine().frame();
  if (rt.engine().level() != 1) return -1;
  return seconds(t1);
}

double inChild(What what) {
  int fd[2];
  if (pipe(fd) != 0) return -1;
  pid_t pid = fork();
  if (pid == 0) {
    close(fd[0]);
    double s = startOnce(what);
    if (write(fd[1], &s, sizeof s) != sizeof s) _exit(1);
    _exit(0);
  }
  close(fd[1]);
  double s = -1;
  if (read(fd[0], &s, sizeof s) != sizeof s) s = -1;
  close(fd[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return s;
}

void run(benchmark::State& state, What what, bool warm) {
  const fs::path file = g_cache / "velmora" / "checked-pieces";
  if (warm && inChild(What::Headless) < 0) {  // a first start remembers what passed
    state.SkipWithError("the program did not start");
    return;
  }
  for (auto _ : state) {
    if (!warm) fs::remove(file);
    const double s = inChild(what);
    if (s < 0) {
      state.SkipWithError("the program did not start");
      return;
    }
    state.SetIterationTime(s);
  }
}

void BM_HeadlessBoot_Cold(benchmark::State& s) { run(s, What::Headless, false); }
void BM_HeadlessBoot_Warm(benchmark::State& s) { run(s, What::Headless, true); }
void BM_DesktopFirstFrame_Cold(benchmark::State& s) { run(s, What::Desktop, false); }
void BM_DesktopFirstFrame_Warm(benchmark::State& s) { run(s, What::Desktop, true); }
// As the program started before: every sound made before the first frame, every piece searched.
void BM_DesktopFirstFrame_SoundsFirst_Cold(benchmark::State& s) { run(s, What::DesktopSoundsFirst, false); }
void BM_BareWindowFirstFrame(benchmark::State& s) { run(s, What::BareWindow, false); }
void BM_DisclaimerOk_Cold(benchmark::State& s) { run(s, What::OkClick, false); }
void BM_DisclaimerOk_Warm(benchmark::State& s) { run(s, What::OkClick, true); }

#ifdef VELMORA_BARE_WINDOW_EXE
// From launch, as a player starts them: the program (its own libraries loaded, the start level,
// its first frame presented, then it ends: `--frames 1`) against a bare SDL program that shows
// one cleared frame and ends, launched one after the other in the same iteration. Each tells
// when its first frame is on screen (a byte on the descriptor VELMORA_FIRST_FRAME_FD names,
// written after the driver finished the frame): that is the figure. Until the exit (shutdown
// included) is reported beside it.
struct Launch {
  double firstFrame = -1, exit = -1;
};

Launch launchAndWait(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  int fd[2];
  if (pipe(fd) != 0) return {};
  const std::string fdText = std::to_string(fd[1]);
  const auto t0 = Clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    close(fd[0]);
    setenv("VELMORA_FIRST_FRAME_FD", fdText.c_str(), 1);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(fd[1]);
  Launch l;
  char byte = 0;
  if (pid > 0 && read(fd[0], &byte, 1) == 1) l.firstFrame = seconds(t0);
  close(fd[0]);
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
  l.exit = seconds(t0);
  return l;
}

void BM_LaunchToFirstFrame(benchmark::State& state) {
  const std::vector<std::string> bare = {VELMORA_BARE_WINDOW_EXE};
  const std::vector<std::string> game = {VELMORA_EXE, "--memory-profile", "--size", "540x960", "--frames", "1"};
  // As a player's later starts: the first start remembers which piece files passed and keeps
  // the shader programs; the GL driver writes its own shader cache behind the program, so a
  // one-frame launch leaves it complete only after the third start or so.
  for (int i = 0; i < 3; ++i)
    if (launchAndWait(game).firstFrame < 0) {
      state.SkipWithError("the program did not start");
      return;
    }
  double bareSum = 0, gameSum = 0, bareExit = 0, gameExit = 0;
  for (auto _ : state) {
    const Launch b = launchAndWait(bare), g = launchAndWait(game);
    if (b.firstFrame < 0 || g.firstFrame < 0) {
      state.SkipWithError("a program did not start or did not tell its first frame");
      return;
    }
    bareSum += b.firstFrame;
    gameSum += g.firstFrame;
    bareExit += b.exit;
    gameExit += g.exit;
    state.SetIterationTime(g.firstFrame);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["bare_ms"] = bareSum / n * 1000;
  state.counters["game_ms"] = gameSum / n * 1000;
  state.counters["ratio_to_bare"] = gameSum / bareSum;
  state.counters["bare_exit_ms"] = bareExit / n * 1000;
  state.counters["game_exit_ms"] = gameExit / n * 1000;
  state.counters["exit_ratio"] = gameExit / bareExit;
}
BENCHMARK(BM_LaunchToFirstFrame)->UseManualTime()->Iterations(8)->Repetitions(3)->Unit(benchmark::kMillisecond);
#endif

#define START_BENCH(fn) \
  BENCHMARK(fn)->UseManualTime()->Iterations(5)->Repetitions(3)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond)
START_BENCH(BM_HeadlessBoot_Cold);
START_BENCH(BM_HeadlessBoot_Warm);
START_BENCH(BM_DesktopFirstFrame_Cold);
START_BENCH(BM_DesktopFirstFrame_Warm);
START_BENCH(BM_DesktopFirstFrame_SoundsFirst_Cold);
START_BENCH(BM_BareWindowFirstFrame);
START_BENCH(BM_DisclaimerOk_Cold);
START_BENCH(BM_DisclaimerOk_Warm);

}  // namespace

int main(int argc, char** argv) {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  setenv("LP_NUM_THREADS", "2", 0);
  // A cache of its own, so that the player's is neither used nor touched.
  char tmpl[] = "/tmp/velmora-startup-XXXXXX";
  if (!mkdtemp(tmpl)) return 1;
  g_cache = tmpl;
  setenv("XDG_CACHE_HOME", tmpl, 1);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  fs::remove_all(g_cache, ec);
  return 0;
}
