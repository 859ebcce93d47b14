/*
 * Runs a ghost's worker as a child process and turns the lines it writes into samples looked up by
 * run step. Bytes go one way: fill reads the pipe, take cuts them into lines and checks their
 * order, and seed and sampleFor call fill until they have an answer or their time is up. The
 * stream must be one hello with the seed, samples numbered from 0 without a gap, then an end. A
 * break in that goes through fail, which keeps the reason and closes the link.
 */
#include "app/GhostLink.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

extern char** environ;

namespace app::ghost {

bool Link::open(const std::string& program, const std::string& file, const std::string& dataDir, std::string& err) {
  close();
  problem_.clear();
  ended_ = false;
  int out[2];
  // Close-on-exec keeps the raw ends out of the worker, which gets only the copy dup2 puts on its
  // standard output. The parent drops its own write end after the spawn, else read would never
  // report the end of the stream when the worker dies.
  if (pipe2(out, O_CLOEXEC) != 0) {
    err = "no pipe for the ghost's worker";
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  const std::string mode = "--ghost-worker", data = "--data";
  char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(mode.c_str()), const_cast<char*>(file.c_str()),
                  const_cast<char*>(data.c_str()), const_cast<char*>(dataDir.c_str()), nullptr};
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  if (rc != 0) {
    ::close(out[0]);
    err = "the ghost's worker " + program + " cannot be started";
    return false;
  }
  // Only the read end stops blocking; the worker's end is a separate open file, so its writes
  // still wait on a full pipe.
  fcntl(out[0], F_SETFL, fcntl(out[0], F_GETFL) | O_NONBLOCK);
  fd_ = out[0];
  pid_ = pid;
  return true;
}

// problem_ and ended_ outlive a close, so a caller can still ask why the link went.
void Link::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
  pid_ = -1;
  partial_.clear();
  ahead_.clear();
  last_.reset();
  seed_.reset();
}

void Link::fail(const std::string& why) {
  if (problem_.empty()) problem_ = why;
  close();
}

bool Link::take(const char* bytes, size_t n) {
  for (size_t i = 0; i < n && !ended_; ++i) {
    if (bytes[i] != '\n') {
      partial_.push_back(bytes[i]);
      if (partial_.size() >= kMaxLine) {
        fail("the ghost's worker wrote a line longer than " + std::to_string(kMaxLine) + " bytes");
        return false;
      }
      continue;
    }
    Line line;
    if (!parseLine(partial_, line)) {
      fail("the ghost's worker wrote what is not a ghost's stream");
      return false;
    }
    partial_.clear();
    if (line.kind == LineKind::Hello && !seed_) {
      seed_ = line.seed;
    } else if (line.kind == LineKind::Sample && seed_) {
      // The newest queued sample sets the next number, else the last one passed, else 0: with 5 to
      // 7 waiting, 8 must follow, and still 8 once last_ holds 7 and the queue is empty.
      const long expected = !ahead_.empty() ? ahead_.back().step + 1 : last_ ? last_->step + 1 : 0;
      if (line.sample.step != expected) {
        fail("the ghost's worker skipped from step " + std::to_string(expected) + " to " +
             std::to_string(line.sample.step));
        return false;
      }
      ahead_.push_back(std::move(line.sample));
      ++received_;
    } else if (line.kind == LineKind::End) {
      ended_ = true;
    } else {
      fail("the ghost's worker wrote its stream out of order");
      return false;
    }
  }
  return true;
}

bool Link::fill(double wait) {
  using clock = std::chrono::steady_clock;
  const auto until = clock::now() + std::chrono::duration<double>(std::max(0.0, wait));
  bool got = false;
  // A read takes at most one buffer past the room (a few dozen samples): the room is a bound,
  // not an exact count.
  while (fd_ >= 0 && !ended_ && ahead_.size() < kAhead) {
    char buf[4096];
    const ssize_t n = ::read(fd_, buf, sizeof buf);
    if (n > 0) {
      if (!take(buf, static_cast<size_t>(n))) return false;
      got = true;
      continue;
    }
    if (n == 0) {  // the worker closed its end
      if (!ended_) fail("the ghost's worker stopped before its run was over");
      return !broken();
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) {
      fail("the ghost's worker cannot be read");
      return false;
    }
    // Cut to whole milliseconds, so less than 1 ms left counts as none. Once something was read, a
    // dry pipe ends the call without waiting out the rest.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - clock::now()).count();
    if (got || left <= 0) return true;
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left)) == 0) return true;
  }
  return !broken();
}

std::optional<uint64_t> Link::seed(double wait) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(wait);
  while (!seed_ && !ended_ && !broken()) {
    const double left = std::chrono::duration<double>(until - std::chrono::steady_clock::now()).count();
    const size_t before = partial_.size();
    if (!fill(left) || (left <= 0 && partial_.size() == before && !seed_)) break;
  }
  if (!seed_ && ended_) fail("the ghost's worker ended without a run");
  return seed_;
}

// Asked for 12 with 10 to 12 waiting, it moves 10 and then 11 to last_ and returns 12, which stays
// queued. The pointer holds until a later call passes that sample or the link closes.
const Sample* Link::sampleFor(long step, double wait) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(wait);
  for (;;) {
    while (!ahead_.empty() && ahead_.front().step < step) {
      last_ = std::move(ahead_.front());
      ahead_.pop_front();
    }
    if (!ahead_.empty() && ahead_.front().step == step) return &ahead_.front();
    if (!ahead_.empty()) return nullptr;  // asked for a step already passed
    if (ended_) return last_ ? &*last_ : nullptr;
    if (broken()) return nullptr;
    const double left = std::chrono::duration<double>(until - std::chrono::steady_clock::now()).count();
    const long before = received_;
    if (!fill(left)) return nullptr;
    // A read may bring only part of a line, or samples still short of the step. While whole
    // samples keep coming the loop reads on, even past the deadline.
    if (received_ == before && !ended_ && left <= 0) return nullptr;  // not come yet
  }
}

}  // namespace app::ghost
