#pragma once
// The HTTP side of velmora-server: the score post and leaderboard, the ad configuration, the
// promotion and its picture, house ads and their creatives, the update notice, analytics
// batches, and /healthz and /metrics for the operator. Every request is treated as hostile:
// unknown paths 404, bad fields 400 with the reason, heads, bodies and addresses capped, posts
// limited per client address.
//
// The server is a table of routes: each names its method, its path, the body it may carry,
// the rate limit it counts against and its handler, so a forgotten limit shows in one place.
#include <httplib.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "server/AccessLog.h"
#include "server/AnalyticsLog.h"
#include "server/HttpFront.h"
#include "server/Metrics.h"
#include "server/RateLimit.h"
#include "server/ScoreStore.h"
#include "server/SiteData.h"

namespace server {

constexpr size_t kMaxBody = 64 * 1024;
constexpr size_t kMaxTarget = 2048;  // path and query string

struct Route;

struct ServerOptions {
  std::string analyticsKey;   // empty: analytics batches are refused
  std::string analyticsFile;  // where accepted batches are appended
  std::string publicUrl;      // base of the promotion picture's address; empty: the bound address
  std::function<void(const std::string&)> log;  // one line at a time; thread-safe; may be empty
  LogFormat logFormat = LogFormat::Text;
  std::function<int64_t()> clock;               // unix seconds; empty: the system clock
  FrontSettings front;
  RateFigures postRate, analyticsRate;  // per client address; the default is no limit
  std::string trustedProxy;             // a peer whose X-Forwarded-For names the client
  // Requests of other parts of the server (the replays), served beside these with their limits.
  std::function<void(std::vector<Route>&)> moreRoutes;
  // The leaderboard's records from elsewhere than the score store (the verified board).
  std::function<std::vector<BestScore>(int64_t offset, int64_t count, const std::string& imei)> board;
};

enum class RateClass { None, ScorePost, Analytics };

using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

struct Route {
  const char* method;  // "GET" (which answers HEAD too) or "POST"
  std::string path;    // exact; one ending in "/" takes a name after it (no further "/")
  size_t maxBody;
  RateClass rate;
  Handler handler;
};

class ScoreServer {
 public:
  ScoreServer(SiteData data, std::unique_ptr<ScoreStore> store, ServerOptions options);
  ~ScoreServer();
  ScoreServer(const ScoreServer&) = delete;
  ScoreServer& operator=(const ScoreServer&) = delete;

  // Binds; port 0 picks a free one. Returns the port, or -1 with `error` set.
  int bind(const std::string& host, int port, std::string& error);
  int bind(const std::string& host, int port) {
    std::string ignored;
    return bind(host, port, ignored);
  }
  // Serves until stop(); false if it could not.
  bool run();
  // Any thread; requests under way are answered first.
  void stop();
  ScoreStore& store() { return *store_; }
  // A line about the server itself, in the log's format.
  void note(const std::string& text) const;

 private:
  void routes();
  // The handlers of the routes.
  void postScore(const httplib::Request& req, httplib::Response& res);
  void leaderboard(const httplib::Request& req, httplib::Response& res);
  void adNetwork(const httplib::Request& req, httplib::Response& res);
  void promotion(const httplib::Request& req, httplib::Response& res);
  void houseAd(const httplib::Request& req, httplib::Response& res);
  void versionNotice(const httplib::Request& req, httplib::Response& res);
  void analyticsBatch(const httplib::Request& req, httplib::Response& res);
  void healthz(const httplib::Request& req, httplib::Response& res);
  void metricsPage(const httplib::Request& req, httplib::Response& res);
  const Route* find(const httplib::Request& req) const;
  size_t routeIndex(const Route* r) const { return r ? static_cast<size_t>(r - routes_.data()) : routes_.size(); }
  void handle(httplib::Request& req, httplib::Response& res);
  void answered(const httplib::Request& req, const httplib::Response& res, double seconds);
  std::string clientOf(const httplib::Request& req) const;
  std::string baseUrl() const;
  void storeFailed(const StoreError& e);

  SiteData data_;
  std::unique_ptr<ScoreStore> store_;
  ServerOptions options_;
  std::vector<Route> routes_;
  std::unique_ptr<Metrics> metrics_;
  RateLimiter postLimit_, analyticsLimit_;
  std::unique_ptr<HttpFront> front_;
  std::string host_;
  int port_ = 0;
  std::atomic<uint64_t> nextAd_{0};
  AnalyticsLog analytics_;
};

}  // namespace server
