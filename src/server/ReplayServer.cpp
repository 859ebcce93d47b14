#include "server/ReplayServer.h"

#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>

namespace server {

namespace {

std::string thisProgram() {
  char exe[4096];
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  return n > 0 ? std::string(exe, static_cast<size_t>(n)) : std::string();
}

}  // namespace

bool takeReplayOptions(std::vector<std::string>& args, ReplayOptions& o, std::string& error) {
  std::vector<std::string> rest;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a != "--board" && a != "--verify-workers" && a != "--game-data") {
      rest.push_back(a);
      continue;
    }
    if (i + 1 >= args.size()) {
      error = a + " needs a value";
      return false;
    }
    const std::string v = args[++i];
    if (a == "--board") {
      if (v != "all" && v != "verified") {
        error = "--board must be all or verified";
        return false;
      }
      o.verifiedBoard = v == "verified";
    } else if (a == "--verify-workers") {
      char* end = nullptr;
      const long n = std::strtol(v.c_str(), &end, 10);
      if (v.empty() || *end || n < 1 || n > 64) {
        error = "--verify-workers must be 1..64";
        return false;
      }
      o.caps.workers = static_cast<int>(n);
    } else {
      o.gameData = v;
    }
  }
  args = std::move(rest);
  return true;
}

std::string replayUsage() {
  return "  --board all|verified   the leaderboard lists every posted score (all, the default) or verified runs only\n"
         "  --verify-workers N     replays played at once (default 2)\n"
         "  --game-data DIR        the game data replays are played on (default: VELMORA_DATA, else\n"
         "                         ../share/velmora beside the program, else the build's data/)\n"
         "  --verify-replay DIR    (internal) play one replay from standard input on the game data DIR and\n"
         "                         print its verdict: how the server runs each replay in a process of its own\n";
}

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
