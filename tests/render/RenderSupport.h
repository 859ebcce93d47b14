#pragma once
// Runs the built game to take screenshots offscreen and reads the pictures back.
#include <gtest/gtest.h>
#include <signal.h>
#include <stb/stb_image.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../support/GameFixture.h"
#include "app/Simulator.h"

namespace render_support {

struct Image {
  int w = 0, h = 0;
  std::vector<unsigned char> rgb;
  // y counted from the top row, as in the file.
  const unsigned char* at(int x, int y) const { return &rgb[(static_cast<size_t>(y) * w + x) * 3]; }
  template <class Pred>
  int count(int x0, int y0, int x1, int y1, Pred pred) const {
    int n = 0;
    for (int y = std::max(0, y0); y < std::min(h, y1); ++y)
      for (int x = std::max(0, x0); x < std::min(w, x1); ++x)
        if (pred(at(x, y))) ++n;
    return n;
  }
};

inline bool loadPng(const std::string& path, Image& img) {
  int n = 0;
  unsigned char* p = stbi_load(path.c_str(), &img.w, &img.h, &n, 3);
  if (!p) return false;
  img.rgb.assign(p, p + static_cast<size_t>(img.w) * img.h * 3);
  stbi_image_free(p);
  return true;
}

inline std::string tempDir(const char* tag) {
  std::string t = (std::filesystem::temp_directory_path() / (std::string("velmora-") + tag + "-XXXXXX")).string();
  std::vector<char> buf(t.begin(), t.end());
  buf.push_back(0);
  char* d = mkdtemp(buf.data());
  return d ? std::string(d) : std::string();
}

inline void writeFile(const std::string& path, const std::string& text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path) << text;
}

struct RunResult {
  int status = -1;  // exit code; -1 when killed or not started
  bool timedOut = false;
  std::string output;
};

// Runs the game binary with args in a clean offscreen environment; killed after `seconds`.
inline RunResult runGame(const std::vector<std::string>& args, const std::string& home, int seconds = 180,
                         const char* audioDriver = "dummy") {
  RunResult r;
  std::string logPath = home + "/run.log";
  pid_t pid = fork();
  if (pid == 0) {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", audioDriver, 1);
    setenv("LP_NUM_THREADS", "2", 1);
    setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
    setenv("XDG_DATA_HOME", (home + "/share").c_str(), 1);
    setenv("XDG_STATE_HOME", (home + "/state").c_str(), 1);
    // No leak check in these runs: with the GL driver kept loaded to the end, the leak checker's
    // own thread-stopping step crashes now and then at exit ("Tracer caught signal 11"), which
    // would fail a picture test by chance. The program's suppressions are checked by hand.
    setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
    FILE* f = std::freopen(logPath.c_str(), "w", stdout);
    (void)f;
    dup2(STDOUT_FILENO, STDERR_FILENO);
    std::vector<char*> argv;
    std::string exe = VELMORA_EXE;
    argv.push_back(exe.data());
    std::vector<std::string> copy = args;
    for (auto& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(exe.c_str(), argv.data());
    _exit(127);
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  int st = 0;
  while (true) {
    pid_t w = waitpid(pid, &st, WNOHANG);
    if (w == pid) break;
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &st, 0);
      r.timedOut = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (!r.timedOut && WIFEXITED(st)) r.status = WEXITSTATUS(st);
  std::ifstream in(logPath);
  std::stringstream ss;
  ss << in.rdbuf();
  r.output = ss.str();
  return r;
}

// Runs the current test in a process of its own and reports whether it passed, from the
// parent (returns true there); returns false in that child, which then goes on with the test's
// body. The driver compiles shaders while a frame is drawn, and the sanitizer's slow unwinding
// on allocation, which this program asks for, can deadlock in the unwinder then.
inline bool ranInOwnProcess() {
  constexpr const char* kChild = "VELMORA_RENDER_TEST_CHILD";
  if (std::getenv(kChild)) return false;
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string name = std::string(info->test_suite_name()) + "." + info->name();
  // Its report goes to a file, shown only if it fails: the suite's own summary stays the one read.
  const std::string log = (std::filesystem::temp_directory_path() / ("velmora-" + name + "-" + std::to_string(getpid()) + ".log")).string();
  const std::string filter = "--gtest_filter=" + name;
  std::fflush(nullptr);  // nothing buffered here is written twice
  pid_t pid = fork();
  if (pid == 0) {
    setenv(kChild, "1", 1);
    setenv("ASAN_OPTIONS", "fast_unwind_on_malloc=1:detect_leaks=0", 1);
    if (!std::freopen(log.c_str(), "w", stdout)) _exit(126);
    dup2(STDOUT_FILENO, STDERR_FILENO);
    execl("/proc/self/exe", "velmora_render_tests", filter.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  EXPECT_EQ(waitpid(pid, &status, 0), pid);
  std::ifstream in(log);
  std::stringstream text;
  text << in.rdbuf();
  std::filesystem::remove(log);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the run in its own process failed:\n" << text.str();
  return true;
}

// The picture a run of the game with these arguments saved at `png`; a failed run fails the test.
inline Image screenshot(const std::vector<std::string>& args, const std::string& home, const std::string& png) {
  auto r = runGame(args, home);
  EXPECT_FALSE(r.timedOut);
  EXPECT_EQ(r.status, 0) << r.output;
  Image img;
  EXPECT_TRUE(loadPng(png, img)) << png << "\n" << r.output;
  return img;
}

// The game level booted here, without a display, to step the same script a picture run plays
// and learn where a widget is and when.
class SteppedGame : public testing_support::GameFixture {
 protected:
  // Runs the script from the level's first frame, calling probe(frame) after every step; the
  // first frame at which it returns true, or -1 when maxFrames pass without.
  template <class Probe>
  long runUntil(const std::string& script, long maxFrames, Probe probe) {
    boot(1);
    std::vector<app::ScriptCommand> cmds;
    std::string err;
    std::istringstream in(script);
    if (!app::parseScript(in, cmds, err)) {
      ADD_FAILURE() << err;
      return -1;
    }
    app::ScriptPlayer player(std::move(cmds));
    for (long f = 1; f <= maxFrames; ++f) {
      engine::Input::beginFrame();
      if ((f == 1 && !player.apply(0, *eng, &clock, err, nullptr)) || !player.apply(f, *eng, &clock, err, nullptr)) {
        ADD_FAILURE() << err;
        return -1;
      }
      eng->frame();
      clock.advance(1.0 / 60.0);
      if (probe(f)) return f;
    }
    return -1;
  }
};

// Colour tests on one pixel.
inline int lum(const unsigned char* p) { return (p[0] * 299 + p[1] * 587 + p[2] * 114) / 1000; }
inline bool neutralGrey(const unsigned char* p, int lo, int hi) {
  int mx = std::max({p[0], p[1], p[2]}), mn = std::min({p[0], p[1], p[2]});
  return mx - mn < 24 && lum(p) >= lo && lum(p) <= hi;
}
inline bool near(const unsigned char* p, int r, int g, int b, int tol) {
  return std::abs(p[0] - r) <= tol && std::abs(p[1] - g) <= tol && std::abs(p[2] - b) <= tol;
}

}  // namespace render_support
