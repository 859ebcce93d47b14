#pragma once
// The HTTP side of velmora-server: the score post and leaderboard, the ad configuration, the
// promotion and its picture, house ads and their creatives, the update notice and analytics
// batches. Every request is treated as hostile: unknown paths 404, bad fields 400 with the
// reason, bodies and query strings capped.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "server/AnalyticsLog.h"
#include "server/ScoreStore.h"
#include "server/SiteData.h"

namespace httplib {
class Server;
}

namespace server {

constexpr size_t kMaxBody = 64 * 1024;
constexpr size_t kMaxTarget = 2048;  // path and query string

struct ServerOptions {
  std::string analyticsKey;   // empty: analytics batches are refused
  std::string analyticsFile;  // where accepted batches are appended
  std::string publicUrl;      // base of the promotion picture's address; empty: from the request
  std::function<void(const std::string&)> log;  // one line a request; thread-safe; may be empty
  std::function<int64_t()> clock;               // unix seconds; empty: the system clock
  // Requests of other parts of the server, added beside these (the replays).
  std::function<void(httplib::Server&)> moreRoutes;
  // The leaderboard's records from elsewhere than the score store (the verified board).
  std::function<std::vector<BestScore>(int64_t offset, int64_t count, const std::string& imei)> board;
};

class ScoreServer {
 public:
  ScoreServer(SiteData data, std::unique_ptr<ScoreStore> store, ServerOptions options);
  ~ScoreServer();
  ScoreServer(const ScoreServer&) = delete;
  ScoreServer& operator=(const ScoreServer&) = delete;

  // Binds; port 0 picks a free one. Returns the port, or -1.
  int bind(const std::string& host, int port);
  // Serves until stop(); false if it could not.
  bool run();
  void stop();
  ScoreStore& store() { return *store_; }

 private:
  void routes();
  std::string baseUrl(const std::string& hostHeader) const;

  SiteData data_;
  std::unique_ptr<ScoreStore> store_;
  ServerOptions options_;
  std::unique_ptr<httplib::Server> http_;
  std::string host_;
  int port_ = 0;
  int listenSocket_ = -1;
  std::atomic<uint64_t> nextAd_{0};
  AnalyticsLog analytics_;
};

}  // namespace server
