#pragma once
// The replay side of velmora-server put together: its options, its store, its workers and its
// requests, hooked into the score server's options.
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>

#include "server/ReplayRoutes.h"
#include "server/ReplayStore.h"
#include "server/ReplayVerifier.h"
#include "server/Server.h"

namespace server {

struct ReplayOptions {
  bool verifiedBoard = false;  // --board verified
  std::string gameData;        // --game-data: the game data replays are played on
  ReplayCaps caps;
};

// Takes a replay option (`value()` gives its value); false when `a` is not one.
template <class Value>
bool replayOption(const std::string& a, Value&& value, ReplayOptions& o) {
  if (a == "--board") {
    const std::string v = value();
    if (v != "all" && v != "verified") {
      std::cerr << "velmora-server: --board must be all or verified\n";
      std::exit(2);
    }
    o.verifiedBoard = v == "verified";
  } else if (a == "--verify-workers") {
    const std::string v = value();
    char* end = nullptr;
    const long n = std::strtol(v.c_str(), &end, 10);
    if (v.empty() || *end || n < 1 || n > 64) {
      std::cerr << "velmora-server: --verify-workers must be 1..64\n";
      std::exit(2);
    }
    o.caps.workers = static_cast<int>(n);
  } else if (a == "--game-data") {
    o.gameData = value();
  } else {
    return false;
  }
  return true;
}

class ReplayServer {
 public:
  std::unique_ptr<ReplayStore> store;
  std::unique_ptr<ReplayVerifier> verifier;
  ReplayService service;
};

// Opens the replay store beside the scores (DIR/replays.db, or the PostgreSQL database), starts
// nothing until a replay comes, and adds the requests (and the verified board) to `options`.
std::unique_ptr<ReplayServer> startReplays(const ReplayOptions& o, const std::string& database, const std::string& dataDir,
                                           ServerOptions& options);

// The worker role (ReplayWorker.cpp, linked with the game's simulation).
int verifyWorkerMain(const std::string& gameDataDir, const ReplayCaps& caps);

}  // namespace server
