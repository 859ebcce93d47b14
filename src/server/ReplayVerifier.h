#pragma once
// Plays replays on the server with the game's own simulation, in worker processes of this
// program (the game keeps its state process-wide, and a hostile replay must cost at most its
// caps): a bounded number play at once, each with a processor-time cap, a memory cap and a
// wall-clock deadline after which it is killed. A replay is read with the server's limits
// (size, steps, inputs a second) before any worker is started.
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

namespace server {

struct ReplayCaps {
  size_t maxBytes = 48 * 1024;
  uint32_t maxFrames = 60u * 60u * 60u;  // an hour of play
  uint32_t maxPerSecond = 60;            // inputs in any second
  int cpuSeconds = 5;                    // per replay (a ten-minute run takes about 0.2 s)
  int wallSeconds = 10;
  size_t memoryBytes = 512u << 20;
  int workers = 2;  // replays played at once
  int queue = 16;   // replays waiting for a worker; more are refused at once
};

struct ReplayVerdict {
  bool ok = false;  // verified: played to its claimed end with its claimed figures
  std::string verdict, reason;
  int64_t score = 0, total = 0, frames = 0, tools = 0;
  uint64_t seed = 0;  // the street it was played on
};

class ReplayVerifier {
 public:
  // `worker` is the program started as "WORKER --verify-replay GAMEDATA" (this server's own file).
  ReplayVerifier(std::string worker, std::string gameData, ReplayCaps caps)
      : worker_(std::move(worker)), gameData_(std::move(gameData)), caps_(caps) {}
  // Blocks until a worker has played it (or refused it before play). Thread-safe.
  ReplayVerdict verify(const std::string& bytes);
  const ReplayCaps& caps() const { return caps_; }

 private:
  ReplayVerdict play(const std::string& bytes);
  std::string worker_, gameData_;
  ReplayCaps caps_;
  std::mutex m_;
  std::condition_variable free_;
  int running_ = 0, waiting_ = 0;
};

}  // namespace server
