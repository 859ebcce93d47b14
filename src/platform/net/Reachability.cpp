/*
 * Judges the network reachable when at least one configured server's host name resolves, and
 * caches that answer. In blocking mode the lookup runs inside reachable(); otherwise one
 * background task does it and a later call collects the result, so the answer lags behind the
 * lookup.
 */
#include "platform/net/Reachability.h"

#include <netdb.h>
#include <sys/socket.h>

#include <chrono>

#include "engine/Settings.h"
#include "engine/Time.h"

namespace platform {

SettingsReachability::~SettingsReachability() {
  // Blocks until a running lookup has ended.
  if (pending_.valid()) pending_.wait();
}

std::string SettingsReachability::hostOf(const std::string& url) {
  size_t p = url.find("://");
  if (p == std::string::npos) return "";
  const std::string scheme = url.substr(0, p);
  if (scheme != "http" && scheme != "https") return "";
  std::string rest = url.substr(p + 3);
  rest = rest.substr(0, rest.find_first_of("/?#"));
  // Drops user info: "u:p@host:80" becomes "host:80", which the last line cuts to "host".
  if (size_t at = rest.rfind('@'); at != std::string::npos) rest = rest.substr(at + 1);
  if (!rest.empty() && rest[0] == '[') {
    size_t close = rest.find(']');
    return close == std::string::npos ? "" : rest.substr(1, close - 1);
  }
  return rest.substr(0, rest.find(':'));
}

bool SettingsReachability::resolves(const std::string& host) {
  // A DNS name has at most 253 characters in text form.
  if (host.empty() || host.size() > 253) return false;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* res = nullptr;
  const int rc = getaddrinfo(host.c_str(), nullptr, &hints, &res);
  if (res) freeaddrinfo(res);
  return rc == 0;
}

std::vector<std::string> SettingsReachability::serverHosts() {
  std::vector<std::string> hosts;
  for (const char* key : {"ad_server", "ad_config_server", "promo_server", "score_server", "analytics_server"}) {
    std::string h = hostOf(engine::Settings::str(key));
    if (!h.empty()) hosts.push_back(h);
  }
  return hosts;
}

bool SettingsReachability::reachable() {
  auto check = [](std::vector<std::string> hosts) {
    for (const auto& h : hosts)
      if (resolves(h)) return true;
    return false;
  };
  const double now = engine::Time::realtimeSinceStartup();
  if (blocking_) {
    // The last test forces a new lookup if the clock has gone back, which would otherwise delay
    // it.
    if (!known_ || now - lastCheck_ >= kRecheckSeconds || now < lastCheck_) {
      value_ = check(serverHosts());
      known_ = true;
      lastCheck_ = now;
    }
    return value_;
  }
  if (pending_.valid() && pending_.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
    value_ = pending_.get();
    known_ = true;
  }
  // Stamped when the lookup starts; none starts while another is pending. Until the first result
  // arrives the answer is false.
  if (!pending_.valid() && (!known_ || now - lastCheck_ >= kRecheckSeconds || now < lastCheck_)) {
    lastCheck_ = now;
    pending_ = std::async(std::launch::async, check, serverHosts());
  }
  return value_;
}

}  // namespace platform
