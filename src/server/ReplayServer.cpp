/*
 * Builds the store, the verifier and the service that points at both, then hooks their request
 * handlers into the score server's options. Those handlers keep raw pointers into the returned
 * object, so it must outlive the server using the options.
 */
#include "server/ReplayServer.h"

#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>

namespace server {

namespace {

std::string thisProgram() {
  char exe[4096];
  // readlink writes no terminating zero, so the returned length bounds the string. On failure the
  // path is empty, execv then fails in the worker, and replays come back "unplayable".
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  return n > 0 ? std::string(exe, static_cast<size_t>(n)) : std::string();
}

}  // namespace

std::unique_ptr<ReplayServer> startReplays(const ReplayOptions& o, const std::string& database, const std::string& dataDir,
                                           ServerOptions& options) {
  auto r = std::make_unique<ReplayServer>();
  r->store = openReplayStore(database, (std::filesystem::path(dataDir) / "replays.db").string());
  r->verifier = std::make_unique<ReplayVerifier>(thisProgram(), o.gameData, o.caps);
  r->service.store = r->store.get();
  r->service.verifier = r->verifier.get();
  r->service.clock = options.clock ? options.clock : [] { return static_cast<int64_t>(std::time(nullptr)); };
  r->service.log = options.log;
  ReplayService* svc = &r->service;
  options.moreRoutes = [svc](std::vector<Route>& routes) { addReplayRoutes(routes, *svc); };
  if (o.verifiedBoard) {
    ReplayStore* store = r->store.get();
    options.board = [store](int64_t offset, int64_t count, const std::string& imei) {
      return verifiedBoard(*store, offset, count, imei);
    };
  }
  return r;
}

}  // namespace server
