#pragma once
// The replay side of velmora-server put together: its options, its store, its workers and its
// requests, hooked into the score server's options.
#include <memory>
#include <string>
#include <vector>

#include "server/ReplayRoutes.h"
#include "server/ReplayStore.h"
#include "server/ReplayVerifier.h"
#include "server/Server.h"

namespace server {

struct ReplayOptions {
  bool verifiedBoard = false;  // the board lists verified runs only
  std::string gameData;        // the game data replays are played on
  ReplayCaps caps;
};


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
