/*
 * Runs each replay in a separate process and turns its one-line JSON answer into a verdict.
 * verify() checks the size and waits for a free place, then play() forks the worker, feeds it
 * through one pipe, reads the other until it closes or the deadline passes, and reaps it. The
 * mutex guards only the two counters, so replays run side by side.
 */
#include "server/ReplayVerifier.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <nlohmann/json.hpp>

namespace server {

namespace {

// Tested before each append, so the answer can reach 4095 + 1024 = 5119 bytes but no more.
constexpr size_t kMaxAnswer = 4096;

ReplayVerdict refused(const char* verdict, std::string reason) {
  ReplayVerdict v;
  v.verdict = verdict;
  v.reason = std::move(reason);
  return v;
}

}  // namespace

ReplayVerdict ReplayVerifier::verify(const std::string& bytes) {
  if (bytes.size() > caps_.maxBytes)
    return refused("too_large", std::to_string(bytes.size()) + " bytes, more than " + std::to_string(caps_.maxBytes));
  {
    std::unique_lock lock(m_);
    // With 2 workers and a queue of 16, two replays play, sixteen wait and the next is refused.
    if (running_ >= caps_.workers && waiting_ >= caps_.queue) return refused("busy", "too many replays waiting; try again");
    ++waiting_;
    free_.wait(lock, [&] { return running_ < caps_.workers; });
    --waiting_;
    ++running_;
  }
  ReplayVerdict v = play(bytes);
  {
    std::lock_guard lock(m_);
    --running_;
  }
  free_.notify_one();
  return v;
}

ReplayVerdict ReplayVerifier::play(const std::string& bytes) {
  int in[2], out[2];
  // O_CLOEXEC keeps these ends out of workers started by other threads, where a stray copy would
  // hold a pipe open and delay its end of file.
  if (pipe2(in, O_CLOEXEC) != 0) return refused("busy", "no worker could be started");
  if (pipe2(out, O_CLOEXEC) != 0) {
    close(in[0]);
    close(in[1]);
    return refused("busy", "no worker could be started");
  }
  const pid_t pid = fork();
  if (pid == 0) {
    // The worker: its caps first, then this program again in its worker role.
    rlimit r{static_cast<rlim_t>(caps_.cpuSeconds), static_cast<rlim_t>(caps_.cpuSeconds + 1)};
    // The soft limit raises SIGXCPU; the hard one, a second later, kills. Both survive execv.
    setrlimit(RLIMIT_CPU, &r);
#if !defined(__SANITIZE_ADDRESS__)
    // (AddressSanitizer reserves far more address space than any cap: its builds go without.)
    rlimit mem{caps_.memoryBytes, caps_.memoryBytes};
    setrlimit(RLIMIT_AS, &mem);
#endif
    // dup2 copies lack the close-on-exec flag, so only they reach the new program.
    dup2(in[0], STDIN_FILENO);
    dup2(out[1], STDOUT_FILENO);
    const int devnull = open("/dev/null", O_WRONLY);
    if (devnull >= 0) dup2(devnull, STDERR_FILENO);
    char* argv[] = {const_cast<char*>(worker_.c_str()), const_cast<char*>("--verify-replay"),
                    const_cast<char*>(gameData_.c_str()), nullptr};
    execv(worker_.c_str(), argv);
    // _exit skips the parent's exit handlers and buffered output, which the fork copied.
    _exit(127);
  }
  // The parent must drop its copy of the worker's output end, or the read below would never see
  // end of file.
  close(in[0]);
  close(out[1]);
  if (pid < 0) {
    close(in[1]);
    close(out[0]);
    return refused("busy", "no worker could be started");
  }
  // The replay is small (capped above): written whole, then the answer is read until the
  // worker closes it or the deadline passes.
  signal(SIGPIPE, SIG_IGN);
  size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = write(in[1], bytes.data() + sent, bytes.size() - sent);
    if (n <= 0) break;
    sent += static_cast<size_t>(n);
  }
  // The worker reads until end of file, so it starts playing only after this close.
  close(in[1]);
  std::string answer;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(caps_.wallSeconds);
  bool timedOut = false;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      timedOut = true;
      break;
    }
    pollfd p{out[0], POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    char buf[1024];
    const ssize_t n = read(out[0], buf, sizeof buf);
    if (n <= 0) break;
    // Output past the limit is still read, then dropped, so the worker does not block on a full
    // pipe.
    if (answer.size() < kMaxAnswer) answer.append(buf, static_cast<size_t>(n));
  }
  close(out[0]);
  if (timedOut) kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  // Tested before the signal, because our own SIGKILL would otherwise pass for the processor-time
  // limit.
  if (timedOut) return refused("too_slow", "the replay played longer than " + std::to_string(caps_.wallSeconds) + " s");
  if (WIFSIGNALED(status) && (WTERMSIG(status) == SIGXCPU || WTERMSIG(status) == SIGKILL))
    return refused("too_slow", "the replay took more than " + std::to_string(caps_.cpuSeconds) + " s of processor time");
  // The false argument yields a discarded value instead of an exception, so empty or broken output
  // ends as "unplayable".
  const nlohmann::json j = nlohmann::json::parse(answer.substr(0, answer.find('\n')), nullptr, false);
  if (!j.is_object() || !j.contains("verdict") || !j["verdict"].is_string())
    return refused("unplayable", "the replay could not be played");
  ReplayVerdict v;
  v.verdict = j["verdict"].get<std::string>();
  v.reason = j.value("reason", std::string());
  v.score = j.value("score", int64_t{0});
  v.total = j.value("total", int64_t{0});
  v.frames = j.value("frames", int64_t{0});
  v.tools = j.value("tools", int64_t{0});
  v.seed = j.value("seed", uint64_t{0});
  v.ok = v.verdict == "verified";
  return v;
}

}  // namespace server
