#include "server/Server.h"

#include <httplib.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "server/AnalyticsBatch.h"
#include "server/Fields.h"

namespace server {

namespace {

const char* const kText = "text/plain; charset=utf-8";

void refuse(httplib::Response& res, int status, const std::string& reason) {
  res.status = status;
  res.set_content(reason + "\n", kText);
}

// The one value of a field; a repeated field is refused, so no two layers can read it apart.
// Returns false (and answers 400) when it is missing or repeated.
bool field(const httplib::Request& req, httplib::Response& res, const char* name, std::string& out,
           bool required = true) {
  const size_t n = req.get_param_value_count(name);
  if (n > 1) {
    refuse(res, 400, std::string(name) + ": given more than once");
    return false;
  }
  if (n == 0) {
    if (required) refuse(res, 400, std::string(name) + ": missing");
    out.clear();
    return !required;
  }
  out = req.get_param_value(name);
  return true;
}

bool check(httplib::Response& res, const char* name, const std::string& reason) {
  if (reason.empty()) return true;
  refuse(res, 400, std::string(name) + ": " + reason);
  return false;
}

// Takes as long whatever the first differing byte, so the key cannot be guessed byte by byte.
bool sameKey(const std::string& expected, const std::string& given) {
  if (expected.empty() || given.size() != expected.size()) return false;
  unsigned char diff = 0;
  for (size_t i = 0; i < expected.size(); ++i) diff |= static_cast<unsigned char>(expected[i] ^ given[i]);
  return diff == 0;
}

// A Host header fit to be put into an address: a name or address and a port, nothing else.
bool plainHost(const std::string& h) {
  if (h.empty() || h.size() > 255) return false;
  for (char c : h)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
          c == ':' || c == '[' || c == ']'))
      return false;
  return true;
}

std::string utcNow() {
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

}  // namespace

ScoreServer::ScoreServer(SiteData data, std::unique_ptr<ScoreStore> store, ServerOptions options)
    : data_(std::move(data)), store_(std::move(store)), options_(std::move(options)),
      http_(std::make_unique<httplib::Server>()), analytics_(options_.analyticsFile) {
  if (!options_.clock) options_.clock = [] { return static_cast<int64_t>(std::time(nullptr)); };
  http_->new_task_queue = [] { return new httplib::ThreadPool(32); };
  http_->set_payload_max_length(kMaxBody);
  // An idle kept-alive connection holds a worker, and a stop waits for it: kept short.
  http_->set_keep_alive_timeout(1);
  http_->set_tcp_nodelay(true);  // small answers go out at once, not after a delayed ACK
  http_->set_read_timeout(5, 0);
  http_->set_write_timeout(5, 0);
  // The library listens with a queue of 5, so a burst of new clients would wait for SYN
  // retries; the listening socket is remembered here and its queue widened after the bind.
  http_->set_socket_options([this](int sock) {
    httplib::default_socket_options(sock);
    listenSocket_ = sock;
  });
  http_->set_keep_alive_max_count(100);
  routes();
}

ScoreServer::~ScoreServer() { stop(); }

int ScoreServer::bind(const std::string& host, int port) {
  host_ = host;
  port_ = port == 0 ? http_->bind_to_any_port(host) : (http_->bind_to_port(host, port) ? port : -1);
  if (port_ > 0 && listenSocket_ >= 0) ::listen(listenSocket_, 1024);
  return port_;
}

bool ScoreServer::run() { return http_->listen_after_bind(); }

void ScoreServer::stop() {
  if (http_) http_->stop();
}

std::string ScoreServer::baseUrl(const std::string& hostHeader) const {
  if (!options_.publicUrl.empty()) return options_.publicUrl;
  if (plainHost(hostHeader)) return "http://" + hostHeader;
  return "http://" + host_ + ":" + std::to_string(port_);
}

void ScoreServer::routes() {
  httplib::Server& s = *http_;

  // Refused before any handler sees it: an over-long address.
  s.set_pre_routing_handler([](const httplib::Request& req, httplib::Response& res) {
    if (req.target.size() > kMaxTarget) {
      refuse(res, 414, "the address is longer than " + std::to_string(kMaxTarget) + " bytes");
      return httplib::Server::HandlerResponse::Handled;
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });

  s.set_error_handler([](const httplib::Request&, httplib::Response& res) {
    if (!res.body.empty()) return;
    if (res.status == 404) res.set_content("not found\n", kText);
    else if (res.status == 413) res.set_content("the body is larger than " + std::to_string(kMaxBody) + " bytes\n", kText);
  });

  s.set_logger([this](const httplib::Request& req, const httplib::Response& res) {
    if (!options_.log) return;
    // The path only: query strings and bodies carry addresses and device ids, headers the key.
    std::ostringstream line;
    line << utcNow() << ' ' << req.remote_addr << ' ' << req.method << ' ' << req.path << ' ' << res.status << ' '
         << res.body.size() << 'B';
    options_.log(line.str());
  });

  if (options_.moreRoutes) options_.moreRoutes(s);

  s.Post("/games-score-fb/score_post.php", [this](const httplib::Request& req, httplib::Response& res) {
    if (!req.get_header_value("Content-Type").starts_with("application/x-www-form-urlencoded"))
      return refuse(res, 400, "the body must be a form (application/x-www-form-urlencoded)");
    ScorePost p;
    std::string score;
    if (!field(req, res, "email", p.email) || !check(res, "email", checkEmail(p.email))) return;
    if (!field(req, res, "score", score) || !check(res, "score", checkDecimal(score, kMaxScore, p.score))) return;
    if (!field(req, res, "imei", p.imei) || !check(res, "imei", checkToken(p.imei, kMaxImei))) return;
    int64_t platformCode = 0;
    if (!field(req, res, "platform", p.platform) ||
        !check(res, "platform", checkDecimal(p.platform, 9999, platformCode)))
      return;
    p.time = options_.clock();
    try {
      store_->add(p);
    } catch (const StoreError& e) {
      if (options_.log) options_.log("score store: " + std::string(e.what()));
      return refuse(res, 503, "the score could not be stored; try again");
    }
    res.set_content("OK", kText);
  });

  s.Get("/games-score-fb/tarvelo_get_lb.php", [this](const httplib::Request& req, httplib::Response& res) {
    std::string startText, endText, imei;
    int64_t start = 0, end = 0;
    if (!field(req, res, "start_limit", startText) ||
        !check(res, "start_limit", checkDecimal(startText, 1000000000, start)))
      return;
    if (!field(req, res, "end_limit", endText) || !check(res, "end_limit", checkDecimal(endText, 1000000000, end)))
      return;
    if (end < start) return refuse(res, 400, "end_limit: must not be below start_limit");
    if (end - start > kMaxLeaderboardSpan)
      return refuse(res, 400, "end_limit: at most " + std::to_string(kMaxLeaderboardSpan) + " records a request");
    if (!field(req, res, "device_imei", imei, false)) return;
    if (!imei.empty() && !check(res, "device_imei", checkToken(imei, kMaxImei))) return;
    std::vector<BestScore> rows;
    try {
      rows = options_.board ? options_.board(start, end - start, imei) : store_->top(start, end - start, imei);
    } catch (const StoreError& e) {
      if (options_.log) options_.log("score store: " + std::string(e.what()));
      return refuse(res, 503, "the leaderboard could not be read; try again");
    }
    // Five fields a record: rank, name, score, date of the best score, 1 if this device posted it.
    std::string body;
    int64_t rank = start;
    for (const BestScore& b : rows) {
      body += std::to_string(++rank) + "~" + displayName(b.email) + "~" + std::to_string(b.score) + "~" +
              isoDate(b.time) + "~" + (b.ownDevice ? "1" : "0") + "~";
    }
    body += "No_Records~~~~";
    res.set_content(body, kText);
  });

  s.Get("/ads/getAdv.php", [this](const httplib::Request& req, httplib::Response& res) {
    std::string eidText, other;
    int64_t eid = 0, ignored = 0;
    for (const char* key : {"g_id", "p_id"}) {
      if (!field(req, res, key, other, false)) return;
      if (!other.empty() && !check(res, key, checkDecimal(other, 999999, ignored))) return;
    }
    if (!field(req, res, "e_id", eidText) || !check(res, "e_id", checkDecimal(eidText, 999999, eid))) return;
    const auto it = data_.adNetworkByEid.find(static_cast<int>(eid));
    if (it == data_.adNetworkByEid.end()) return refuse(res, 400, "e_id: no placement " + eidText);
    res.set_content(std::to_string(it->second), kText);
  });

  s.Get("/zunpromo/getpromo/getPromotion.php", [this](const httplib::Request& req, httplib::Response& res) {
    std::string eid;
    if (!field(req, res, "eid", eid, false)) return;
    if (!eid.empty() && !check(res, "eid", checkToken(eid, kMaxImei))) return;
    if (!data_.hasPromotion) {
      res.status = 204;
      return;
    }
    const Promotion& p = data_.promotion;
    const std::string picture = baseUrl(req.get_header_value("Host")) + "/zunpromo/images/" + p.picture;
    res.set_content(p.id + "~" + p.title + "~" + picture + "~" + p.text + "~" + p.link + "~" + p.app, kText);
  });

  auto servePicture = [](const std::map<std::string, Picture>& pictures) {
    return [&pictures](const httplib::Request& req, httplib::Response& res) {
      // The name is only a key into what was loaded at start-up.
      const auto it = pictures.find(req.matches[1].str());
      if (it == pictures.end()) return refuse(res, 404, "not found");
      res.set_content(it->second.bytes, it->second.contentType.c_str());
    };
  };
  s.Get(R"(/zunpromo/images/([^/]+))", servePicture(data_.promoPictures));
  s.Get(R"(/ads/creatives/([^/]+))", servePicture(data_.creatives));

  s.Get("/ads/house.php", [this](const httplib::Request& req, httplib::Response& res) {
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
  });

  s.Get("/ads/version.php", [this](const httplib::Request& req, httplib::Response& res) {
    std::string current;
    if (!field(req, res, "current", current) || !check(res, "current", checkVersion(current))) return;
    const VersionNotice& v = data_.version;
    nlohmann::json j{{"latest", v.latest}, {"force", compareVersions(current, v.minimum) < 0}, {"message", v.message}};
    res.set_content(j.dump(), "application/json");
  });

  s.Post("/analytics/batch.php", [this](const httplib::Request& req, httplib::Response& res) {
    if (options_.analyticsKey.empty()) return refuse(res, 403, "analytics is off: the server has no key set");
    if (!sameKey(options_.analyticsKey, req.get_header_value("X-Analytics-Key")))
      return refuse(res, 403, "X-Analytics-Key: not the key of this server");
    if (!req.get_header_value("Content-Type").starts_with("application/x-ndjson"))
      return refuse(res, 400, "the body must be JSON lines (application/x-ndjson)");
    // A batch may carry an id, so that one sent again (its answer was lost) is stored once.
    if (req.get_header_value_count("X-Batch-Id") > 1) return refuse(res, 400, "X-Batch-Id: given more than once");
    const std::string id = req.get_header_value("X-Batch-Id");
    if (req.has_header("X-Batch-Id") && !check(res, "X-Batch-Id", checkBatchId(id))) return;
    // Checked whole before anything is written, and written whole or not at all.
    std::string lines, error;
    const std::string why = checkAnalyticsBatch(req.body, options_.clock(), lines);
    if (!why.empty()) return refuse(res, 400, why);
    if (analytics_.append(id, lines, error) == AnalyticsLog::Outcome::Failed) {
      if (options_.log) options_.log("analytics: " + error);
      return refuse(res, 503, "the batch could not be stored; try again");
    }
    res.set_content("OK", kText);
  });
}

}  // namespace server
