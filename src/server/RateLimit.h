#pragma once
// A token bucket per client address: `burst` requests at once, then `perSecond` more each
// second. IPv6 clients are counted by their /64, the block one subscriber is usually given, so
// a client cannot dodge the limit by changing its last bits. The table forgets addresses whose
// bucket has filled up again, so it stays as small as the set of recent clients.
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

namespace server {

struct RateFigures {
  double perSecond = 0;  // 0: no limit
  double burst = 0;
};

class RateLimiter {
 public:
  explicit RateLimiter(RateFigures figures) : figures_(figures) {}
  // True if the client may go on; else false and `retryAfter`, whole seconds until it may.
  bool take(const std::string& client, double nowSeconds, int& retryAfter);
  size_t tracked() const;

 private:
  struct Bucket {
    double tokens, at;
  };
  RateFigures figures_;
  mutable std::mutex mutex_;
  std::unordered_map<std::string, Bucket> buckets_;
};

// The key an address is counted under (an IPv6 address's /64; an IPv4 address as it is).
std::string rateKey(const std::string& address);

}  // namespace server
