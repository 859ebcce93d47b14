// velmora-server: the game's score, leaderboard, ad and promotion server.
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "server/AccessLog.h"
#include "server/ReplayServer.h"
#include "server/ScoreStore.h"
#include "server/Server.h"
#include "server/Settings.h"
#include "server/SiteData.h"
#include "shared/DataDir.h"

namespace {

// Lines come from the main thread, the signal thread and the server through options.log; the lock
// keeps each one whole, and endl flushes it at once.
std::mutex logMutex;
void logLine(const std::string& line) {
  std::lock_guard lock(logMutex);
  std::cout << line << std::endl;
}

// Addresses that mean every interface, so none of them can be put into a link sent to a player.
bool wildcard(const std::string& address) { return address == "0.0.0.0" || address == "::" || address.empty(); }

}  // namespace

int main(int argc, char** argv) {
  server::Settings settings;
  std::string error;
  std::vector<std::string> args(argv + 1, argv + argc);
  // The worker mode below returns before any option is read, so it runs with the caps as
  // constructed here.
  server::ReplayOptions replays;
  // A replay worker: started by this server itself, one replay on its standard input.
  if (args.size() == 2 && args[0] == "--verify-replay") return server::verifyWorkerMain(args[1], replays.caps);
  const std::string defaultData =
      shared::defaultDataDir("VELMORA_SERVER_DATA", "velmora-server", VELMORA_SERVER_DATA_DIR);
  if (!server::readSettings(args, settings, error, defaultData)) {
    std::cerr << "velmora-server: " << error << "\n" << server::settingsUsage();
    // Status 2 says the options are at fault; a data folder, store or socket that fails gives 1.
    return 2;
  }
  if (settings.help) {
    std::cout << server::settingsUsage();
    return 0;
  }
  replays.verifiedBoard = settings.board == "verified";
  replays.caps.workers = settings.verifyWorkers;
  replays.gameData = settings.gameData.empty()
                         ? shared::defaultDataDir("VELMORA_DATA", "velmora", VELMORA_DATA_DIR)
                         : settings.gameData;
  const server::LogFormat format = settings.logFormat == "json" ? server::LogFormat::Json : server::LogFormat::Text;
  // Used on the signal thread too; the captured locals stay valid because that thread is joined
  // before main returns.
  auto note = [&](const std::string& text) { logLine(server::noteLogLine(format, text)); };

  server::SiteData data;
  // Loaded before the store is opened, so a bad data folder ends the start before a score database
  // is created or upgraded.
  if (!server::SiteData::load(settings.data, data, error)) {
    std::cerr << "velmora-server: " << error << "\n";
    return 1;
  }
  if (data.hasPromotion && settings.publicUrl.empty() && wildcard(settings.bind)) {
    std::cerr << "velmora-server: --bind " << settings.bind
              << " needs --public-url: the promotion picture's address is sent to players, and this server "
                 "never takes it from a request's Host header\n";
    return 2;
  }

  // The signals are taken by one thread that stops the server, so no handler runs inside a
  // worker thread; blocked before any thread starts so that every thread inherits the mask.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGHUP);
  sigaddset(&stopSignals, SIGUSR1);  // our own wake-up at the end
  // sigwait needs its signals blocked. One that arrives while the store is still opening stays
  // pending until the signal thread takes it.
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  // Writing to a connection the client has closed then fails with an error instead of killing the
  // process.
  signal(SIGPIPE, SIG_IGN);

  std::unique_ptr<server::ScoreStore> store;
  try {
    store = server::openScoreStore(settings.database, (std::filesystem::path(settings.data) / "scores.db").string(),
                                   settings.storeConnections);
  } catch (const server::StoreError& e) {
    std::cerr << "velmora-server: " << e.what() << "\n";
    // The SQLite scores live in the data folder: an installed, read-only sample cannot hold them.
    if (settings.database.empty() && ::access(settings.data.c_str(), W_OK) != 0)
      std::cerr << "velmora-server: " << settings.data
                << " cannot be written; give --data a folder of your own (a copy of this one) or --database\n";
    return 1;
  }
  // Taken now because the store is moved into the server below, which leaves this pointer null.
  const std::string storeName = store->describe();

  server::ServerOptions options;
  // An unset variable gives null, which a std::string must not be assigned from; the key then
  // stays empty and the start-up line reports analytics as off.
  if (const char* key = std::getenv("VELMORA_ANALYTICS_KEY")) options.analyticsKey = key;
  options.analyticsFile = settings.analyticsFile.empty()
                              ? (std::filesystem::path(settings.data) / "analytics.ndjson").string()
                              : settings.analyticsFile;
  options.publicUrl = settings.publicUrl;
  options.log = logLine;
  options.logFormat = format;
  options.front.workers = settings.workers > 0 ? settings.workers : server::machineWorkers();
  options.front.maxConnections = static_cast<size_t>(settings.maxConnections);
  // Fractions of a second survive down to the millisecond: 2.5 becomes 2500, and anything finer is
  // cut off.
  options.front.requestTimeoutMs = static_cast<int>(settings.requestTimeout * 1000);
  options.front.idleTimeoutMs = static_cast<int>(settings.idleTimeout * 1000);
  options.postRate = {settings.postRate, settings.postBurst};
  options.analyticsRate = {settings.analyticsRate, settings.analyticsBurst};
  options.trustedProxy = settings.trustedProxy;
  const int workers = options.front.workers;
  // Declared before srv, so it is destroyed after it.
  std::unique_ptr<server::ReplayServer> replayServer;
  try {
    replayServer = server::startReplays(replays, settings.database, settings.data, options);
    replayServer->service.keepDays = settings.dailyDays;
  } catch (const server::StoreError& e) {
    std::cerr << "velmora-server: " << e.what() << "\n";
    return 1;
  }
  server::ScoreServer srv(std::move(data), std::move(store), options);

  // Done before the signal thread exists: returning with a std::thread still joinable would
  // terminate the process. The port returned, not the one asked for, is what gets logged.
  const int bound = srv.bind(settings.bind, settings.port, error);
  if (bound < 0) {
    std::cerr << "velmora-server: " << error << "\n";
    return 1;
  }

  std::thread signals([&] {
    int sig = 0;
    // Takes a single signal. Later ones stay blocked, so a second Ctrl+C does not cut the stop
    // short.
    sigwait(&stopSignals, &sig);
    if (sig == SIGUSR1) return;
    note(std::string("velmora-server: ") + (sig == SIGINT ? "SIGINT" : sig == SIGTERM ? "SIGTERM" : "SIGHUP") +
         ", stopping");
    srv.stop();
  });

  note("velmora-server: scores in " + storeName + "; analytics " +
       (options.analyticsKey.empty() ? std::string("off (no key set)") : "to " + options.analyticsFile));
  note("velmora-server: " + std::to_string(workers) + " workers, at most " + std::to_string(settings.maxConnections) +
       " connections");
  const std::string shownHost = settings.bind.find(':') != std::string::npos ? "[" + settings.bind + "]" : settings.bind;
  note("velmora-server: listening on http://" + shownHost + ":" + std::to_string(bound));
  const bool ok = srv.run();
  // Stopped by other means than a signal: wake the signal thread so that it ends.
  if (signals.joinable()) {
    // Must come before the join, which would otherwise wait on sigwait for ever. If a stop signal
    // was already taken, this one just stays pending, since SIGUSR1 is blocked in every thread.
    pthread_kill(signals.native_handle(), SIGUSR1);
    signals.join();
  }
  note("velmora-server: stopped");
  return ok ? 0 : 1;
}
