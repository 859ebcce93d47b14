#pragma once
// Runs the velmora program from outside, as a shell would, and reads what it prints: the
// output and exit status, the trace (one JSON object a frame), a file profile, a session's log.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

namespace testing_support {

// A shell command line; stdout and stderr together.
inline std::string runShell(const std::string& line, int* status = nullptr) {
  const std::string cmd = "(" + line + ") 2>&1";
  std::FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) {
    if (status) *status = -1;
    return "cannot start " + cmd;
  }
  std::string out;
  char buf[1 << 16];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  const int rc = ::pclose(p);
  if (status) *status = WEXITSTATUS(rc);
  return out;
}

// The program with these arguments; stdout and stderr together.
inline std::string runVelmora(const std::string& args, int* status = nullptr) {
  return runShell(std::string(VELMORA_EXE) + " " + args, status);
}

// A path in the temporary folder, named for this process so that parallel test runs do not meet.
inline std::filesystem::path tempPath(const std::string& name) {
  return std::filesystem::temp_directory_path() / ("velmora-" + std::to_string(::getpid()) + "-" + name);
}

inline std::filesystem::path writeTemp(const std::string& name, const std::string& text) {
  const std::filesystem::path p = tempPath(name);
  std::ofstream(p) << text;
  return p;
}

inline std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The trace lines among the program's output: frame f is element f - 1.
inline std::vector<nlohmann::json> traceLines(const std::string& out) {
  std::vector<nlohmann::json> lines;
  std::istringstream in(out);
  for (std::string l; std::getline(in, l);)
    if (l.rfind("{\"frame\":", 0) == 0) lines.push_back(nlohmann::json::parse(l));
  return lines;
}

struct Simulation {
  std::filesystem::path script;
  long frames = 0;
  std::vector<std::string> trace;
  int seed = 1;
  std::filesystem::path profile;  // empty: an in-memory profile
};

// A headless run on the game level; expects a clean exit and one trace line a frame.
inline std::vector<nlohmann::json> simulate(const Simulation& s) {
  std::string fields;
  for (const auto& f : s.trace) fields += (fields.empty() ? "" : ",") + f;
  const std::string store = s.profile.empty() ? "--memory-profile" : "--profile " + s.profile.string();
  int status = 0;
  const std::string out = runVelmora("--headless " + store + " --level 1 --seed " + std::to_string(s.seed) +
                                         " --frames " + std::to_string(s.frames) + " --script " + s.script.string() +
                                         " --trace " + fields,
                                     &status);
  std::vector<nlohmann::json> lines = traceLines(out);
  EXPECT_EQ(status, 0) << out.substr(0, 2000);
  EXPECT_EQ(lines.size(), static_cast<size_t>(s.frames)) << out.substr(0, 2000);
  return lines;
}

inline nlohmann::json dumpProfile(const std::filesystem::path& profile) {
  int status = 0;
  const std::string out = runVelmora("profile dump --profile " + profile.string(), &status);
  EXPECT_EQ(status, 0) << out;
  return nlohmann::json::parse(out);
}

inline void setProfile(const std::filesystem::path& profile, const std::string& words) {
  int status = 0;
  const std::string out = runVelmora("profile set --profile " + profile.string() + " " + words, &status);
  ASSERT_EQ(status, 0) << out;
}

// A profile file of one test's own, removed (with the store's side files) before and after.
class TempProfile {
 public:
  explicit TempProfile(const std::string& name) : path_(tempPath(name + ".db")) { clear(); }
  ~TempProfile() { clear(); }
  TempProfile(const TempProfile&) = delete;
  TempProfile& operator=(const TempProfile&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  void clear() {
    for (const char* suffix : {"", "-wal", "-shm", "-journal", ".lock"}) std::filesystem::remove(path_.string() + suffix);
  }
  std::filesystem::path path_;
};

// A scripted session of the program from its first frame, in a folder of its own.
struct Session {
  int status = -1;
  std::string out;  // what it printed, the trace among it
  std::string log;  // what it logged
};

inline Session runSession(const std::string& name, const std::string& script, long frames, const std::string& trace) {
  namespace fs = std::filesystem;
  const fs::path dir = tempPath(name);
  fs::create_directories(dir);
  const fs::path scriptFile = dir / "session.txt", logFile = dir / "log.txt";
  std::ofstream(scriptFile) << script;
  Session s;
  s.out = runVelmora("--headless --memory-profile --frames " + std::to_string(frames) + " --script " +
                         scriptFile.string() + " --log " + logFile.string() + " --trace " + trace,
                     &s.status);
  s.log = readFile(logFile);
  fs::remove_all(dir);
  return s;
}

}  // namespace testing_support
