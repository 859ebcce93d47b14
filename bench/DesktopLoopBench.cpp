// The desktop program as a player runs it (from the game level): a window (offscreen unless SDL_VIDEODRIVER says
// otherwise) at 540x960, the menu, the play button and steady running, 60 steps a second, for
// a fixed number of steps; and the same window left on the main menu. Reported per run: the share of one core the program used in its
// second half (steady running: user + system time of all its threads over wall time), the
// share over the whole run (start-up included), and its peak resident memory.
// VELMORA_BENCH_EXE names another build of the program to compare with.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// User + system seconds of the process so far, all threads; -1 once it is gone.
double cpuSeconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string s((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  size_t p = s.rfind(')');
  if (p == std::string::npos) return -1;
  std::istringstream f(s.substr(p + 2));
  std::string field;
  double ticks = 0;
  for (int i = 3; i <= 15 && f >> field; ++i)
    if (i == 14 || i == 15) ticks += std::stod(field);
  return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

namespace fs = std::filesystem;

// Tutorial off, the play button, the turn; the countdown is over by step 400, and without
// steering the runner crashes near step 1150: the second half of the run is steady running.
const char* kRun =
    "at 3 click TutOnButton\n"
    "at 5 click PlayButton\n"
    "at 6 set PlayerController.playerLookBack true\n";
constexpr int kSteps = 1000;

fs::path g_dir;

// The main menu left standing: no input at all.
const char* kMenu = "";

void measure(benchmark::State& state, const char* name, const char* commands) {
  const char* exe = std::getenv("VELMORA_BENCH_EXE");
  if (!exe || !*exe) exe = VELMORA_EXE;
  const std::string script = (g_dir / name).string();
  std::ofstream(script) << commands;
  const std::string frames = std::to_string(kSteps);
  double cpu = 0, wall = 0, rssMb = 0, steadyCpu = 0, steadyWall = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
      execl(exe, exe, "--memory-profile", "--level", "1", "--size", "540x960", "--frames", frames.c_str(), "--script", script.c_str(),
            static_cast<char*>(nullptr));
      _exit(127);
    }
    // Samples of (wall, cpu) while it runs; the second half of the run is steady running.
    std::vector<std::pair<double, double>> samples;
    int status = 0;
    rusage ru{};
    auto since = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(); };
    while (wait4(pid, &status, WNOHANG, &ru) == 0) {
      const double c = cpuSeconds(pid);
      if (c >= 0) samples.emplace_back(since(), c);
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    const double w = since();
    if (samples.size() > 4) {
      const auto& a = samples[samples.size() / 2];
      const auto& b = samples.back();
      steadyCpu += b.second - a.second;
      steadyWall += b.first - a.first;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("the program failed");
      return;
    }
    const double c = static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
                     static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
    state.SetIterationTime(w);
    cpu += c;
    wall += w;
    rssMb = std::max(rssMb, static_cast<double>(ru.ru_maxrss) / 1024.0);
  }
  state.counters["core_share_steady"] = steadyWall > 0 ? steadyCpu / steadyWall : 0;
  state.counters["core_share_whole"] = wall > 0 ? cpu / wall : 0;
  state.counters["peak_rss_MB"] = rssMb;
}
void BM_DesktopRun(benchmark::State& state) { measure(state, "run.txt", kRun); }
void BM_DesktopMenu(benchmark::State& state) { measure(state, "menu.txt", kMenu); }
BENCHMARK(BM_DesktopRun)->UseManualTime()->Iterations(1)->Repetitions(3)->Unit(benchmark::kSecond);
BENCHMARK(BM_DesktopMenu)->UseManualTime()->Iterations(1)->Repetitions(3)->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  setenv("LP_NUM_THREADS", "2", 0);
  char tmpl[] = "/tmp/velmora-loop-XXXXXX";
  if (!mkdtemp(tmpl)) return 1;
  g_dir = tmpl;
  setenv("XDG_CACHE_HOME", tmpl, 1);  // the player's cache is neither used nor touched
  setenv("XDG_CONFIG_HOME", tmpl, 1);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  fs::remove_all(g_dir, ec);
  return 0;
}
