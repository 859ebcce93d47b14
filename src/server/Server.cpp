/*
 * Answers the game's HTTP requests from one table of routes, which the constructor builds first
 * because the metrics and the front's callbacks depend on it. HttpFront asks for a route's body
 * limit, passes the request to handle(), which finds the route, takes from its rate limit and
 * calls the handler, and reports the outcome to answered() for metrics and the log. Handlers check
 * fields with field() and check(), which write the refusal themselves. Scores go to store_, which
 * may answer later from another thread. Call bind() before run(), since baseUrl() uses the host
 * and port it keeps.
 */
#include "server/Server.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "server/AnalyticsBatch.h"
#include "server/Fields.h"
#include "server/RequestFields.h"

namespace server {

namespace {

const char* const kText = "text/plain; charset=utf-8";

// Takes as long whatever the first differing byte, so the key cannot be guessed byte by byte.
bool sameKey(const std::string& expected, const std::string& given) {
  // An empty expected key matches nothing, so an unset key is not met by a request without the
  // header. Equal sizes also keep given[i] in range below.
  if (expected.empty() || given.size() != expected.size()) return false;
  unsigned char diff = 0;
  // Differing bits are gathered with OR and no early exit: 'a' ^ 'b' is 3, and those bits stay in
  // diff whatever bytes follow.
  for (size_t i = 0; i < expected.size(); ++i) diff |= static_cast<unsigned char>(expected[i] ^ given[i]);
  return diff == 0;
}

// Why a post or a batch was refused, as a metrics label.
const char* refusalReason(int status) {
  switch (status) {
    case 400: return "bad_request";
    case 403: return "bad_key";
    case 408: return "timeout";
    case 411: return "no_length";
    case 413: return "too_large";
    case 429: return "rate_limit";
    case 503: return "store_unavailable";
    default: return "other";
  }
}

double unixNow() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

}  // namespace

// Members are initialised in the order the class declares them, not the order written here:
// options_ comes before the limiters and analytics_, which read it after the move. Declaring it
// after them would have them read an object not yet built.
ScoreServer::ScoreServer(SiteData data, std::unique_ptr<ScoreStore> store, ServerOptions options)
    : data_(std::move(data)), store_(std::move(store)), options_(std::move(options)),
      postLimit_(options_.postRate), analyticsLimit_(options_.analyticsRate), analytics_(options_.analyticsFile) {
  if (!options_.clock) options_.clock = [] { return static_cast<int64_t>(std::time(nullptr)); };
  options_.front.head.maxTarget = kMaxTarget;
  routes();
  // Taken in the order of routes_, because answered() names a route to the metrics by its index in
  // that table.
  std::vector<std::string> names;
  for (const Route& r : routes_) names.push_back(r.path);
  metrics_ = std::make_unique<Metrics>(std::move(names));
  front_ = std::make_unique<HttpFront>(
      options_.front,
      HttpFront::Handlers{
          [this](const httplib::Request& req) {
            const Route* r = find(req);
            return r ? r->maxBody : size_t{0};
          },
          [this](httplib::Request& req, httplib::Response& res) { handle(req, res); },
          [this](const httplib::Request& req, const httplib::Response& res, double s) { answered(req, res, s); }});
}

ScoreServer::~ScoreServer() = default;

int ScoreServer::bind(const std::string& host, int port, std::string& error) {
  // Kept for baseUrl(). port_ is what the front reports, so asking for port 0 still gives an
  // address with the real port.
  host_ = host;
  port_ = front_->bind(host, port, error);
  return port_;
}

bool ScoreServer::run() { return front_->run(); }

void ScoreServer::stop() { front_->stop(); }

void ScoreServer::note(const std::string& text) const {
  if (options_.log) options_.log(noteLogLine(options_.logFormat, text));
}

// Puts the store's own words in the log and counts the failure; callers answer with a fixed
// sentence, so clients do not see database details.
void ScoreServer::storeFailed(const StoreError& e) {
  metrics_->storeError();
  note("score store: " + std::string(e.what()));
}

// Never from the request's Host header: a client could make the server hand other players an
// address of its choosing.
std::string ScoreServer::baseUrl() const {
  if (!options_.publicUrl.empty()) return options_.publicUrl;
  // A colon in the host means an IPv6 address, which a URL needs in brackets to set it apart from
  // the port.
  const std::string host = host_.find(':') != std::string::npos ? "[" + host_ + "]" : host_;
  return "http://" + host + ":" + std::to_string(port_);
}

std::string ScoreServer::clientOf(const httplib::Request& req) const {
  // The header counts only when the connection itself comes from the configured proxy. From other
  // peers it is ignored, or a client could name a new address for each post and never reach its
  // limit.
  if (options_.trustedProxy.empty() || req.remote_addr != options_.trustedProxy) return req.remote_addr;
  // The proxy appends the address it saw: the last entry is the only one it vouches for. A
  // proxy may add its own header line after the client's, so that entry is in the last line.
  const size_t lines = req.get_header_value_count("X-Forwarded-For");
  const std::string forwarded = lines == 0 ? std::string() : req.get_header_value("X-Forwarded-For", lines - 1);
  const size_t comma = forwarded.rfind(',');
  // Without a comma the whole line is taken. For "a, b" the comma is at 1, the rest is " b", and
  // trimming leaves "b".
  std::string last = forwarded.substr(comma == std::string::npos ? 0 : comma + 1);
  last.erase(0, last.find_first_not_of(' '));
  while (!last.empty() && last.back() == ' ') last.pop_back();
  return last.empty() ? req.remote_addr : last;
}

// The first match wins, so an added route cannot take over a path listed before it. A wrong method
// is passed over like a wrong path. The pointer leads into routes_, which must not change after
// the constructor.
const Route* ScoreServer::find(const httplib::Request& req) const {
  const std::string& method = req.method == "HEAD" ? std::string("GET") : req.method;
  for (const Route& r : routes_) {
    if (method != r.method) continue;
    // back() needs a path that is not empty, in added routes too. For "/ads/creatives/", the path
    // "/ads/creatives/a.png" matches, while the folder alone and "/ads/creatives/x/a.png" do not.
    if (r.path.back() != '/') {
      if (req.path == r.path) return &r;
    } else if (req.path.size() > r.path.size() && req.path.starts_with(r.path) &&
               req.path.find('/', r.path.size()) == std::string::npos) {
      return &r;
    }
  }
  return nullptr;
}

void ScoreServer::handle(httplib::Request& req, httplib::Response& res) {
  const Route* r = find(req);
  if (!r) return refuse(res, 404, "not found");
  if (r->rate != RateClass::None) {
    RateLimiter& limit = r->rate == RateClass::ScorePost ? postLimit_ : analyticsLimit_;
    int retryAfter = 0;
    // Taken before the handler looks at the request, so a post later refused for a bad field
    // counts as well. Score posts and analytics batches draw on separate limiters.
    if (!limit.take(clientOf(req), unixNow(), retryAfter)) {
      refuse(res, 429, "too many requests from this address; try again in " + std::to_string(retryAfter) + " s");
      res.set_header("Retry-After", std::to_string(retryAfter));
      return;
    }
  }
  r->handler(req, res);
}

void ScoreServer::answered(const httplib::Request& req, const httplib::Response& res, double seconds) {
  const Route* r = find(req);
  const size_t index = routeIndex(r);
  metrics_->answered(index, res.status, seconds);
  if (r && r->rate != RateClass::None && res.status >= 400) metrics_->refused(index, refusalReason(res.status));
  if (!options_.log) return;
  options_.log(requestLogLine(options_.logFormat,
                              {clientOf(req), req.method, req.target, res.status, res.body.size(), seconds}));
}

// The whole surface of the server. A path ending in "/" serves the names below it.
void ScoreServer::routes() {
  auto to = [this](void (ScoreServer::*h)(const httplib::Request&, httplib::Response&)) -> Handler {
    return [this, h](const httplib::Request& req, httplib::Response& res) { (this->*h)(req, res); };
  };
  auto pictures = [](const std::string& folder, const std::map<std::string, Picture>& served) -> Handler {
    // folder is copied because the parameter ends with the call, while served is held by reference
    // to a map inside data_, which must stay in place while the routes are in use. Cutting off the
    // folder's length leaves the bare name, "a.png" from "/ads/creatives/a.png".
    return [folder, &served](const httplib::Request& req, httplib::Response& res) {
      // The name is only a key into what was loaded at start-up.
      const auto it = served.find(req.path.substr(folder.size()));
      if (it == served.end()) return refuse(res, 404, "not found");
      res.set_content(it->second.bytes, it->second.contentType.c_str());
    };
  };
  routes_ = {
      // method, path, largest body, rate limit, handler
      {"POST", "/games-score-fb/score_post.php",      kMaxBody, RateClass::ScorePost, to(&ScoreServer::postScore)},
      {"GET",  "/games-score-fb/tarvelo_get_lb.php",  0,        RateClass::None,      to(&ScoreServer::leaderboard)},
      {"GET",  "/ads/getAdv.php",                     0,        RateClass::None,      to(&ScoreServer::adNetwork)},
      {"GET",  "/zunpromo/getpromo/getPromotion.php", 0,        RateClass::None,      to(&ScoreServer::promotion)},
      {"GET",  "/zunpromo/images/",                   0,        RateClass::None,      pictures("/zunpromo/images/", data_.promoPictures)},
      {"GET",  "/ads/creatives/",                     0,        RateClass::None,      pictures("/ads/creatives/", data_.creatives)},
      {"GET",  "/ads/house.php",                      0,        RateClass::None,      to(&ScoreServer::houseAd)},
      {"GET",  "/ads/version.php",                    0,        RateClass::None,      to(&ScoreServer::versionNotice)},
      {"POST", "/analytics/batch.php",                kMaxBody, RateClass::Analytics, to(&ScoreServer::analyticsBatch)},
      // For the operator: no query string, nothing personal.
      {"GET",  "/healthz",                            0,        RateClass::None,      to(&ScoreServer::healthz)},
      {"GET",  "/metrics",                            0,        RateClass::None,      to(&ScoreServer::metricsPage)},
  };
  // Runs before the metrics names are taken and the front is made, so added routes get the same
  // lookup, limits and metrics as the ones above.
  if (options_.moreRoutes) options_.moreRoutes(routes_);
}

void ScoreServer::healthz(const httplib::Request& req, httplib::Response& res) {
  if (req.target.find('?') != std::string::npos) return refuse(res, 400, "/healthz takes no query string");
  try {
    store_->top(0, 1, "");
  } catch (const StoreError& e) {
    storeFailed(e);
    return refuse(res, 503, "the score store does not answer");
  }
  res.set_content("ok\n", kText);
}

void ScoreServer::metricsPage(const httplib::Request& req, httplib::Response& res) {
  if (req.target.find('?') != std::string::npos) return refuse(res, 400, "/metrics takes no query string");
  res.set_content(metrics_->text(front_->counters()), "text/plain; version=0.0.4; charset=utf-8");
}

void ScoreServer::postScore(const httplib::Request& req, httplib::Response& res) {
  if (!req.get_header_value("Content-Type").starts_with("application/x-www-form-urlencoded"))
    return refuse(res, 400, "the body must be a form (application/x-www-form-urlencoded)");
  ScorePost p;
  std::string score;
  // When either call returns false the 400 is already written, so a plain return is the whole
  // error path. Nothing reaches the store until all four fields have passed.
  if (!field(req, res, "email", p.email) || !check(res, "email", checkEmail(p.email))) return;
  if (!field(req, res, "score", score) || !check(res, "score", checkDecimal(score, kMaxScore, p.score))) return;
  if (!field(req, res, "imei", p.imei) || !check(res, "imei", checkToken(p.imei, kMaxImei))) return;
  int64_t platformCode = 0;
  if (!field(req, res, "platform", p.platform) ||
      !check(res, "platform", checkDecimal(p.platform, 9999, platformCode)))
    return;
  p.time = options_.clock();
  // Answered once the post's batch is stored, and never before; the worker is free for other
  // requests meanwhile, so that a batch gathers the posts of every client waiting, not only of
  // the workers.
  const auto answer = [this](httplib::Response& r, const std::string& error) {
    if (error.empty()) return r.set_content("OK", kText);
    storeFailed(StoreError(error));
    refuse(r, 503, "the score could not be stored; try again");
  };
  auto later = std::make_shared<Reply>(HttpFront::later());
  if (!*later) {  // not on one of the front's workers: stored on this thread
    std::string error;
    try {
      store_->add(p);
    } catch (const StoreError& e) {
      error = *e.what() ? e.what() : "the store failed";
    }
    return answer(res, error);
  }
  // The callback may run on another thread after this function has returned, so it must not touch
  // req or res: it fills a Response of its own and sends that. It also uses `this`, so the server
  // must outlive posts still waiting.
  store_->add(p, [later, answer](const std::string& error) {
    httplib::Response r;
    answer(r, error);
    later->send(std::move(r));
  });
}

void ScoreServer::leaderboard(const httplib::Request& req, httplib::Response& res) {
  std::string startText, endText, imei;
  int64_t start = 0, end = 0;
  if (!field(req, res, "start_limit", startText) ||
      !check(res, "start_limit", checkDecimal(startText, 1000000000, start)))
    return;
  if (!field(req, res, "end_limit", endText) || !check(res, "end_limit", checkDecimal(endText, 1000000000, end)))
    return;
  // The range is half open: 0 and 10 ask for ten records from offset 0, ranked 1 to 10, and equal
  // limits ask for none. With both numbers capped at 1000000000 the difference cannot overflow.
  if (end < start) return refuse(res, 400, "end_limit: must not be below start_limit");
  if (end - start > kMaxLeaderboardSpan)
    return refuse(res, 400, "end_limit: at most " + std::to_string(kMaxLeaderboardSpan) + " records a request");
  if (!field(req, res, "device_imei", imei, false)) return;
  if (!imei.empty() && !check(res, "device_imei", checkToken(imei, kMaxImei))) return;
  std::vector<BestScore> rows;
  try {
    rows = options_.board ? options_.board(start, end - start, imei) : store_->top(start, end - start, imei);
  } catch (const StoreError& e) {
    storeFailed(e);
    return refuse(res, 503, "the leaderboard could not be read; try again");
  }
  // Five fields a record: rank, name, score, date of the best score, 1 if this device posted it.
  std::string body;
  int64_t rank = start;
  for (const BestScore& b : rows) {
    body += std::to_string(++rank) + "~" + displayName(b.email) + "~" + std::to_string(b.score) + "~" +
            isoDate(b.time) + "~" + (b.ownDevice ? "1" : "0") + "~";
  }
  // Appended after real records too, and sent alone when there are none, so it marks the end of
  // the list.
  body += "No_Records~~~~";
  res.set_content(body, kText);
}

void ScoreServer::adNetwork(const httplib::Request& req, httplib::Response& res) {
  std::string eidText, other;
  int64_t eid = 0, ignored = 0;
  // These two are checked when present but do not affect the answer: e_id alone picks the network.
  for (const char* key : {"g_id", "p_id"}) {
    if (!field(req, res, key, other, false)) return;
    if (!other.empty() && !check(res, key, checkDecimal(other, 999999, ignored))) return;
  }
  if (!field(req, res, "e_id", eidText) || !check(res, "e_id", checkDecimal(eidText, 999999, eid))) return;
  const auto it = data_.adNetworkByEid.find(static_cast<int>(eid));
  if (it == data_.adNetworkByEid.end()) return refuse(res, 400, "e_id: no placement " + eidText);
  res.set_content(std::to_string(it->second), kText);
}

void ScoreServer::promotion(const httplib::Request& req, httplib::Response& res) {
  std::string eid;
  if (!field(req, res, "eid", eid, false)) return;
  if (!eid.empty() && !check(res, "eid", checkToken(eid, kMaxImei))) return;
  if (!data_.hasPromotion) {
    res.status = 204;
    return;
  }
  const Promotion& p = data_.promotion;
  const std::string picture = baseUrl() + "/zunpromo/images/" + p.picture;
  res.set_content(p.id + "~" + p.title + "~" + picture + "~" + p.text + "~" + p.link + "~" + p.app, kText);
}

    // The name is only a key into what was loaded at start-up.
void ScoreServer::houseAd(const httplib::Request& req, httplib::Response& res) {
  std::string format, unit;
  if (!field(req, res, "format", format)) return;
  if (format != "banner" && format != "interstitial" && format != "rewarded")
    return refuse(res, 400, "format: must be banner, interstitial or rewarded");
  if (!field(req, res, "unit", unit, false)) return;
  if (!unit.empty() && !check(res, "unit", checkToken(unit, kMaxUnit))) return;
  std::vector<const HouseAd*> fit;
  for (const HouseAd& a : data_.houseAds)
    if (a.format == format) fit.push_back(&a);
  if (fit.empty()) {
    res.status = 204;  // no fill
    return;
  }
  // Turn by turn, so each creative is seen.
  const HouseAd& a = *fit[nextAd_.fetch_add(1) % fit.size()];
  nlohmann::json j{{"id", a.id}, {"image", "/ads/creatives/" + a.image}, {"link", a.link}};
  if (format == "rewarded") j["seconds"] = a.seconds;
  res.set_content(j.dump(), "application/json");
}

void ScoreServer::versionNotice(const httplib::Request& req, httplib::Response& res) {
  std::string current;
  if (!field(req, res, "current", current) || !check(res, "current", checkVersion(current))) return;
  const VersionNotice& v = data_.version;
  // force is true only for a comparison below zero, so a client at exactly the minimum version is
  // not forced.
  nlohmann::json j{{"latest", v.latest}, {"force", compareVersions(current, v.minimum) < 0}, {"message", v.message}};
  res.set_content(j.dump(), "application/json");
}

void ScoreServer::analyticsBatch(const httplib::Request& req, httplib::Response& res) {
  if (options_.analyticsKey.empty()) return refuse(res, 403, "analytics is off: the server has no key set");
  if (!sameKey(options_.analyticsKey, req.get_header_value("X-Analytics-Key")))
    return refuse(res, 403, "X-Analytics-Key: not the key of this server");
  if (!req.get_header_value("Content-Type").starts_with("application/x-ndjson"))
    return refuse(res, 400, "the body must be JSON lines (application/x-ndjson)");
  // A batch may carry an id, so that one sent again (its answer was lost) is stored once.
  if (req.get_header_value_count("X-Batch-Id") > 1) return refuse(res, 400, "X-Batch-Id: given more than once");
  // A missing header gives an empty id and skips the check below; a header that is present but
  // empty is still checked.
  const std::string id = req.get_header_value("X-Batch-Id");
  if (req.has_header("X-Batch-Id") && !check(res, "X-Batch-Id", checkBatchId(id))) return;
  // Checked whole before anything is written, and written whole or not at all.
  std::string lines, error;
  const std::string why = checkAnalyticsBatch(req.body, options_.clock(), lines);
  if (!why.empty()) return refuse(res, 400, why);
  // Only Failed is an error. Other outcomes get the same OK, so a sender repeating a batch learns
  // that it can stop.
  if (analytics_.append(id, lines, error) == AnalyticsLog::Outcome::Failed) {
    note("analytics: " + error);
    return refuse(res, 503, "the batch could not be stored; try again");
  }
  res.set_content("OK", kText);
}

}  // namespace server
