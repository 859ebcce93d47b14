// velmora-server: the game's score, leaderboard, ad and promotion server.
#include <pthread.h>
#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>

#include "server/ReplayServer.h"
#include "server/ScoreStore.h"
#include "server/Server.h"
#include "server/SiteData.h"
#include "shared/DataDir.h"

namespace {

const char* const kUsage =
    "usage: velmora-server [--data DIR] [--port N] [--bind ADDRESS] [--database postgresql://...]\n"
    "                      [--public-url URL] [--analytics-file FILE]\n"
    "  --data DIR        served files and settings (ad_config.json, promotion.json, house_ads.json,\n"
    "                    version.json, promo/, creatives/); the SQLite scores file is DIR/scores.db;\n"
    "                    default VELMORA_SERVER_DATA, else ../share/velmora-server beside the program\n"
    "  --port N          port to listen on (default 8080; 0 picks a free one)\n"
    "  --bind ADDRESS    address to listen on (default 127.0.0.1)\n"
    "  --database URL    keep scores in PostgreSQL instead of SQLite\n"
    "  --public-url URL  base address put in front of the promotion picture (default: the request's host)\n"
    "  --analytics-file FILE  where analytics batches are appended (default DIR/analytics.ndjson)\n"
    "  --board all|verified   the leaderboard lists every posted score (default) or verified runs only\n"
    "  --verify-workers N     replays played at once (default 2)\n"
    "  --game-data DIR        the game's data replays are played on (default: the build's data/)\n"    "  --help, -h        print this help and exit\n"
    "The analytics key is read from the environment variable VELMORA_ANALYTICS_KEY; without it\n"
    "analytics batches are refused.\n"
    "\n"
    "Files:\n"
    "  DIR/ad_config.json, DIR/promotion.json, DIR/house_ads.json, DIR/version.json  what is served;\n"
    "                    a broken file stops the start with its name and entry\n"
    "  DIR/promo/, DIR/creatives/  the pictures served by name\n"
    "  DIR/scores.db     the scores (SQLite) when --database is not given\n"
    "  DIR/analytics.ndjson  the analytics batches when --analytics-file is not given\n"
    "\n"
    "Environment:\n"
    "  VELMORA_ANALYTICS_KEY  the key analytics batches must carry in X-Analytics-Key\n"
    "  VELMORA_SERVER_DATA  the data folder when --data is not given\n";

std::mutex logMutex;
void logLine(const std::string& line) {
  std::lock_guard lock(logMutex);
  std::cout << line << std::endl;
}

}  // namespace

int main(int argc, char** argv) {
  std::string dataDir, bind = "127.0.0.1", database, publicUrl, analyticsFile;
  int port = 8080;
  server::ReplayOptions replays;
  // A replay worker: started by this server itself, one replay on its standard input.
  if (argc == 3 && std::string(argv[1]) == "--verify-replay") return server::verifyWorkerMain(argv[2], replays.caps);
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) {
        std::cerr << "velmora-server: " << a << " needs a value\n" << kUsage;
        std::exit(2);
      }
      return argv[++i];
    };
    if (a == "--data") dataDir = value();
    else if (a == "--port") {
      const std::string v = value();
      char* end = nullptr;
      const long p = std::strtol(v.c_str(), &end, 10);
      if (v.empty() || *end || p < 0 || p > 65535) {
        std::cerr << "velmora-server: --port must be 0..65535\n";
        return 2;
      }
      port = static_cast<int>(p);
    } else if (a == "--bind") bind = value();
    else if (a == "--database") database = value();
    else if (a == "--public-url") publicUrl = value();
    else if (a == "--analytics-file") analyticsFile = value();
    else if (server::replayOption(a, value, replays)) continue;
    else if (a == "--help" || a == "-h") {
      std::cout << kUsage;
      return 0;
    } else {
      std::cerr << "velmora-server: unknown option " << a << "\n" << kUsage;
      return 2;
    }
  }
  if (dataDir.empty()) dataDir = shared::defaultDataDir("VELMORA_SERVER_DATA", "velmora-server", VELMORA_SERVER_DATA_DIR);
  while (publicUrl.size() > 1 && publicUrl.back() == '/') publicUrl.pop_back();

  server::SiteData data;
  std::string error;
  if (!server::SiteData::load(dataDir, data, error)) {
    std::cerr << "velmora-server: " << error << "\n";
    return 1;
  }

  // The signals are taken by one thread that stops the server, so no handler runs inside a
  // worker thread; blocked before any thread starts so that every thread inherits the mask.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGUSR1);  // our own wake-up at the end
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  signal(SIGPIPE, SIG_IGN);

  std::unique_ptr<server::ScoreStore> store;
  try {
    store = server::openScoreStore(database, (std::filesystem::path(dataDir) / "scores.db").string());
  } catch (const server::StoreError& e) {
    std::cerr << "velmora-server: " << e.what() << "\n";
    return 1;
  }
  const std::string storeName = store->describe();

  server::ServerOptions options;
  if (const char* key = std::getenv("VELMORA_ANALYTICS_KEY")) options.analyticsKey = key;
  options.analyticsFile =
      analyticsFile.empty() ? (std::filesystem::path(dataDir) / "analytics.ndjson").string() : analyticsFile;
  options.publicUrl = publicUrl;
  options.log = logLine;
  if (replays.gameData.empty()) replays.gameData = VELMORA_DATA_DIR;
  std::unique_ptr<server::ReplayServer> replayServer;
  try {
    replayServer = server::startReplays(replays, database, dataDir, options);
  } catch (const server::StoreError& e) {
    std::cerr << "velmora-server: " << e.what() << "\n";
    return 1;
  }
  server::ScoreServer srv(std::move(data), std::move(store), options);

  const int bound = srv.bind(bind, port);
  if (bound < 0) {
    std::cerr << "velmora-server: cannot listen on " << bind << ":" << port << "\n";
    return 1;
  }

  std::thread signals([&] {
    int sig = 0;
    sigwait(&stopSignals, &sig);
    if (sig != SIGINT && sig != SIGTERM) return;
    logLine(std::string("velmora-server: ") + (sig == SIGINT ? "SIGINT" : "SIGTERM") + ", stopping");
    srv.stop();
  });

  logLine("velmora-server: scores in " + storeName + "; analytics " +
          (options.analyticsKey.empty() ? std::string("off (no key set)") : "to " + options.analyticsFile));
  logLine("velmora-server: listening on http://" + bind + ":" + std::to_string(bound));
  const bool ok = srv.run();
  // Stopped by other means than a signal: wake the signal thread so that it ends.
  if (signals.joinable()) {
    pthread_kill(signals.native_handle(), SIGUSR1);
    signals.join();
  }
  logLine("velmora-server: stopped");
  return ok ? 0 : 1;
}
