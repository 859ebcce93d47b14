#pragma once
// The game's end of a ghost's worker (GhostWorker.h): starts it, reads its stream without
// blocking the game (or waiting a bounded time, for the simulator's deterministic runs) and
// ends it. At most kAhead samples are held; the rest wait in the pipe, and the worker waits
// for room. Whatever the worker does — dies, stops answering, writes nonsense — the link only
// turns broken with a reason; a link going away kills and reaps its worker.
#include <sys/types.h>

#include <deque>
#include <optional>
#include <string>

#include "app/GhostStream.h"

namespace app::ghost {

class Link {
 public:
  static constexpr size_t kAhead = 600;  // ten seconds of steps

  Link() = default;
  ~Link() { close(); }
  Link(const Link&) = delete;
  Link& operator=(const Link&) = delete;

  // Starts `program --ghost-worker FILE --data DIR`; false with why.
  bool open(const std::string& program, const std::string& file, const std::string& dataDir, std::string& err);
  void close();  // kills and reaps the worker
  bool isOpen() const { return pid_ > 0; }

  // The street of the worker's run once it has said it (waiting up to `wait` seconds).
  std::optional<uint64_t> seed(double wait);
  // The sample of run step `step` (steps asked for only go up), waiting up to `wait` seconds
  // for it; null when it has not come. Once the stream has ended, the run's last sample.
  const Sample* sampleFor(long step, double wait);
  bool ended() const { return ended_; }  // the worker's run is over
  bool broken() const { return !problem_.empty(); }
  const std::string& problem() const { return problem_; }

 private:
  // Reads what has come, waiting up to `wait` seconds for something; false once broken.
  bool fill(double wait);
  bool take(const char* bytes, size_t n);
  void fail(const std::string& why);

  int fd_ = -1;
  pid_t pid_ = -1;
  std::string partial_;
  std::deque<Sample> ahead_;
  std::optional<Sample> last_;  // the latest sample handed out or passed
  std::optional<uint64_t> seed_;
  bool ended_ = false;
  long received_ = 0;  // samples read in all
  std::string problem_;
};

}  // namespace app::ghost
