// Frames drawn per second of a street in the middle of a run, offscreen (EGL, llvmpipe unless
// a GPU driver is there). LP_NUM_THREADS defaults to 2 here, the goal's machine. Each size
// writes a screenshot of the benchmarked street and prints its path.
#include <SDL.h>
#include <sys/resource.h>
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>

#include "app/App.h"
#include "app/Simulator.h"
#include "engine/Input.h"
#include "engine/UI.h"
#include "screens/UIManagerScript.h"
#include "platform/desktop/DesktopWindow.h"

namespace {

// Processor seconds used so far by every thread of this process (the driver's rasteriser
// threads included): on a shared host a steadier figure of a frame's cost than wall time.
double processCpuSeconds() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
         static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

// The start of a run as the player would make it: tutorial off, the play button, the turn.
// Without steering the runner crashes near step 1150; the measured steps end before that.
const char* kRun =
    "at 3 click TutOnButton\n"
    "at 5 click PlayButton\n"
    "at 6 set PlayerController.playerLookBack true\n";
constexpr long kRunUp = 400;  // steps before measuring: the countdown is over, the street streams

struct Session {
  int w = 0, h = 0;
  std::unique_ptr<app::Runtime> rt;
  std::unique_ptr<desktop::DesktopWindow> win;
  std::unique_ptr<app::ScriptPlayer> script;
  long frame = 0;
  std::string error;

  void step() {
    std::string err;
    ++frame;
    engine::Input::beginFrame();
    if (frame == 1) script->apply(0, rt->engine(), rt->scriptedClock(), err, nullptr);
    script->apply(frame, rt->engine(), rt->scriptedClock(), err, nullptr);
    rt->engine().frame();
    rt->scriptedClock()->advance(1.0 / 60.0);
  }
};

std::unique_ptr<Session> g_session;
const char* g_sessionScript = nullptr;

Session* sessionFor(int w, int h, const char* script = kRun) {
  if (g_session && g_session->w == w && g_session->h == h && g_sessionScript == script) return g_session.get();
  g_sessionScript = script;
  g_session.reset();  // one game at a time: the engine and services are process-wide
  auto s = std::make_unique<Session>();
  s->w = w;
  s->h = h;
  app::Options o;
  o.memoryProfile = true;
  o.headless = true;  // the scripted wall clock: the same run every time
  o.dataDir = VELMORA_DATA_DIR;
  s->rt = std::make_unique<app::Runtime>();
  if (!s->rt->init(o, s->error)) return (g_session = std::move(s)).get();
  s->win = std::make_unique<desktop::DesktopWindow>();
  desktop::WindowConfig cfg;
  cfg.width = w;
  cfg.height = h;
  if (!s->win->create(cfg, s->error)) return (g_session = std::move(s)).get();
  engine::LoadErrors errors;
  if (!s->rt->engine().boot(1, errors)) {
    s->error = errors.joined();
    return (g_session = std::move(s)).get();
  }
  s->win->publishScreen();
  std::vector<app::ScriptCommand> cmds;
  std::istringstream in(script);
  app::parseScript(in, cmds, s->error);
  s->script = std::make_unique<app::ScriptPlayer>(std::move(cmds));
  while (s->frame < kRunUp) s->step();
  // Warm the mesh and text caches, then keep a picture of what is measured.
  for (int i = 0; i < 30; ++i) {
    s->step();
    s->win->draw(s->rt->engine().scene(), 0);
    s->win->present();
  }
  s->win->draw(s->rt->engine().scene(), 0);
  std::string png = (std::filesystem::temp_directory_path() /
                     ("velmora-render-bench-" + std::to_string(w) + "x" + std::to_string(h) + ".png"))
                        .string();
  if (s->win->saveScreenshot(png)) std::fprintf(stderr, "render bench: street at %dx%d written to %s\n", w, h, png.c_str());
  s->win->present();
  return (g_session = std::move(s)).get();
}

// Where a frame's time goes: each group of draws finished on its own (glFinish before and
// after), in milliseconds per frame. The waits make the frame slower than it is; the shares hold.
class GroupTimer : public desktop::Renderer::Probe {
 public:
  double ms[Count] = {};
  void begin(Group) override {
    glFinish();
    t0_ = std::chrono::steady_clock::now();
  }
  void end(Group g) override {
    glFinish();
    ms[g] += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0_).count();
  }

 private:
  std::chrono::steady_clock::time_point t0_;
};

const char* const kGroupNames[] = {"level", "backdrop", "see_through", "ui"};

// `frames` frames of what the session shows, each group of draws timed: counters
// <prefix>ms_<group>, and <prefix>ms_rest for the rest of the frame (clear, culling, uploads).
void timeGroups(Session* s, benchmark::State& state, const std::string& prefix, int frames) {
  GroupTimer timer;
  s->win->renderer().setProbe(&timer);
  double wholeMs = 0;
  for (int i = 0; i < frames; ++i) {
    s->step();
    glFinish();
    auto t0 = std::chrono::steady_clock::now();
    s->win->draw(s->rt->engine().scene(), 0);
    glFinish();
    wholeMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    s->win->present();
  }
  s->win->renderer().setProbe(nullptr);
  double inGroups = 0;
  for (int g = 0; g < desktop::Renderer::Probe::Count; ++g) {
    state.counters[prefix + "ms_" + kGroupNames[g]] = timer.ms[g] / frames;
    inGroups += timer.ms[g];
  }
  state.counters[prefix + "ms_rest"] = (wholeMs - inGroups) / frames;
}

// One frame: a game step, the whole scene drawn, and the picture finished (glFinish), so that
// the time is the renderer's and the driver's, not a queue filling up. "ratio_to_bare" compares
// a whole frame with a bare clear and swap of the same window, measured just before;
// "cpu_ms" is the processor time of all the program's threads per frame.
void BM_StreetFrame(benchmark::State& state) {
  Session* s = sessionFor(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  if (!s->error.empty()) {
    state.SkipWithError(s->error.c_str());
    return;
  }
  s->win->makeCurrent();
  // What the window costs with nothing in it, in the same run: a clear and a swap per frame.
  double bareSeconds = 0;
  constexpr int kBare = 100;
  for (int i = 0; i < kBare; ++i) {
    auto t0 = std::chrono::steady_clock::now();
    glClearColor(0.3f, 0.5f, 0.8f, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    s->win->present();
    glFinish();
    bareSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  double drawSeconds = 0;
  const double cpu0 = processCpuSeconds();
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    s->step();
    auto t0 = std::chrono::steady_clock::now();
    s->win->draw(s->rt->engine().scene(), 0);
    glFinish();
    drawSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    s->win->present();
  }
  const double frameSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
                              static_cast<double>(state.iterations());
  state.counters["cpu_ms"] = (processCpuSeconds() - cpu0) * 1000 / static_cast<double>(state.iterations());
  state.counters["bare_fps"] = kBare / bareSeconds;
  state.counters["ratio_to_bare"] = frameSeconds / (bareSeconds / kBare);
  const auto& st = s->win->renderer().stats();
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["draw_fps"] = static_cast<double>(state.iterations()) / drawSeconds;
  state.counters["objects"] = st.objects;
  state.counters["vertices"] = st.vertices;
  state.counters["widgets"] = st.widgets;
  timeGroups(s, state, "", 60);  // the same street once more, each group of draws on its own
}
BENCHMARK(BM_StreetFrame)
    ->Args({540, 960})
    ->Args({1280, 720})
    ->Iterations(200)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Fragments each group of draws rasterises, counted with occlusion queries. Counting every
// fragment a draw covers, not only those in front, takes the depth test out of the count: the
// frame is drawn with every depth test passing (a picture nobody sees), and again as the game
// draws it, to tell how many of them the depth test then throws away.
class FragmentCounter : public desktop::Renderer::Probe {
 public:
  FragmentCounter() { glGenQueries(Count, queries_); }
  ~FragmentCounter() override { glDeleteQueries(Count, queries_); }
  bool everything = true;  // false: only the fragments that pass the depth test
  double total[2][Count] = {};  // [everything][group], summed over frames
  int frames[2] = {};

  void begin(Group g) override {
    if (everything && g != Ui) glDepthFunc(GL_ALWAYS);
    glBeginQuery(GL_SAMPLES_PASSED, queries_[g]);
  }
  void end(Group g) override {
    glEndQuery(GL_SAMPLES_PASSED);
    if (everything && g != Ui) glDepthFunc(GL_LEQUAL);
    GLuint64 n = 0;
    glGetQueryObjectui64v(queries_[g], GL_QUERY_RESULT, &n);
    total[everything][g] += static_cast<double>(n);
  }

 private:
  GLuint queries_[Count] = {};
};

// Fragments per pixel of the screen over `frames` frames of what the session shows now, as
// counters named after `page`: the whole frame, each group, and the share the depth test throws away.
void countFragments(Session* s, benchmark::State& state, const std::string& page, int frames) {
  FragmentCounter counter;
  s->win->renderer().setProbe(&counter);
  for (int i = 0; i < frames; ++i) {
    counter.everything = i % 2 == 0;
    s->step();
    s->win->draw(s->rt->engine().scene(), 0);
    ++counter.frames[counter.everything];
    s->win->present();
  }
  s->win->renderer().setProbe(nullptr);
  const double pixels = static_cast<double>(s->w) * s->h;
  double all = 0, passed = 0;
  for (int g = 0; g < FragmentCounter::Count; ++g) {
    // The widgets' own depth test (solid quads hide what lies under them) is part of how they
    // are drawn: they are counted as drawn, not over a world whose depth test passed everything.
    const int mode = g == FragmentCounter::Ui ? 0 : 1;
    const double perPixel = counter.total[mode][g] / counter.frames[mode] / pixels;
    state.counters[page + "_" + kGroupNames[g]] = perPixel;
    all += perPixel;
    passed += counter.total[0][g] / counter.frames[0] / pixels;
  }
  // What is shaded: the fragments that pass the depth test.
  state.counters[page + "_shaded"] = passed;
  state.counters["fragments_per_pixel_" + page] = all;
  state.counters[page + "_depth_failed"] = all - passed;
  timeGroups(s, state, page + "_", frames);
}

bool stepUntilPage(Session* s, int page, int limit) {
  for (int i = 0; i < limit; ++i) {
    if (velmora::UIManagerScript::currentPage == page) return true;
    s->step();
  }
  return false;
}

// The street of BM_StreetFrame, then a crash through the save-me page to the results, then the
// main menu the results lead back to.
const char* kRunAndCrash =
    "at 3 click TutOnButton\n"
    "at 5 click PlayButton\n"
    "at 6 set PlayerController.playerLookBack true\n"
    "at 460 set PlayerController.vehicleHit true\n";

void BM_Fragments(benchmark::State& state) {
  g_session.reset();  // a session of its own: it leaves the street
  Session* s = sessionFor(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), kRunAndCrash);
  if (!s->error.empty()) {
    state.SkipWithError(s->error.c_str());
    return;
  }
  s->win->makeCurrent();
  for (auto _ : state) {
    countFragments(s, state, "run", 20);
    if (!stepUntilPage(s, velmora::UIManagerScript::PAGE_RESULT, 3000)) {
      state.SkipWithError("no results page after the crash");
      break;
    }
    for (int i = 0; i < 60; ++i) s->step();  // the page's tweens settle
    countFragments(s, state, "results", 20);
    std::string why;
    if (!engine::UI::clickByName(s->rt->engine().scene(), "ResultMenuButton", why)) {
      state.SkipWithError(why.c_str());
      break;
    }
    if (!stepUntilPage(s, velmora::UIManagerScript::PAGE_MAIN_MENU, 600)) {
      state.SkipWithError("no main menu after the results");
      break;
    }
    for (int i = 0; i < 60; ++i) s->step();
    countFragments(s, state, "menu", 20);
  }
  g_session.reset();
}
BENCHMARK(BM_Fragments)->Args({540, 960})->Args({1280, 720})->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("LP_NUM_THREADS", "2", 0);
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "render bench: cannot start SDL video: %s\n", SDL_GetError());
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  g_session.reset();
  SDL_Quit();
  return 0;
}
