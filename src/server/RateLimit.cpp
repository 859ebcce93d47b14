/*
 * Refills each client's bucket lazily, from the time passed since its last request, so no timer is
 * needed; one mutex covers the whole table.
 */
#include "server/RateLimit.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cmath>

namespace server {

namespace {
constexpr size_t kPruneAbove = 65536;
constexpr size_t kHardMax = 1 << 20;
}  // namespace

std::string rateKey(const std::string& address) {
  in6_addr a{};
  if (address.find(':') == std::string::npos || inet_pton(AF_INET6, address.c_str(), &a) != 1) return address;
  std::fill(a.s6_addr + 8, a.s6_addr + 16, 0);
  char buf[INET6_ADDRSTRLEN];
  inet_ntop(AF_INET6, &a, buf, sizeof buf);
  return std::string(buf) + "/64";
}

bool RateLimiter::take(const std::string& client, double now, int& retryAfter) {
  if (figures_.perSecond <= 0) return true;
  const double burst = std::max(1.0, figures_.burst);
  std::lock_guard lock(mutex_);
  if (buckets_.size() > kPruneAbove) {
    // Dropping a bucket that would be full by now changes nothing for its client, since an absent
    // one is created full.
    std::erase_if(buckets_, [&](const auto& kv) {
      return kv.second.tokens + (now - kv.second.at) * figures_.perSecond >= burst;
    });
    if (buckets_.size() > kHardMax) buckets_.clear();  // never unbounded, whatever the spread of addresses
  }
  // An existing bucket is left untouched by try_emplace.
  const auto it = buckets_.try_emplace(rateKey(client), Bucket{burst, now}).first;
  Bucket& b = it->second;
  b.tokens = std::min(burst, b.tokens + (now - b.at) * figures_.perSecond);
  b.at = now;
  if (b.tokens >= 1) {
    b.tokens -= 1;
    return true;
  }
  // Time until one whole token, rounded up: with 0.25 left at 0.5 per second, 1.5 s becomes 2.
  retryAfter = std::max(1, static_cast<int>(std::ceil((1 - b.tokens) / figures_.perSecond)));
  return false;
}

size_t RateLimiter::tracked() const {
  std::lock_guard lock(mutex_);
  return buckets_.size();
}

}  // namespace server
