#pragma once
// What the server tells its operator on /metrics, in the Prometheus text format: answers by
// route and status, how long they took, refused posts and batches by reason, store errors and
// the door's own counts. Labels are route names and fixed words only: never a query string,
// an address or anything else a client sent.
#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "server/HttpFront.h"

namespace server {

class Metrics {
 public:
  // One label per route; answers that match no route count under "other".
  explicit Metrics(std::vector<std::string> routeNames);

  // route: an index into the names, or names.size() for "other".
  void answered(size_t route, int status, double seconds);
  void refused(size_t route, const std::string& reason);
  void storeError() { ++storeErrors_; }

  std::string text(const FrontCounters& front) const;

 private:
  static constexpr std::array<double, 12> kBuckets{0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025,
                                                   0.05,   0.1,   0.25,   0.5,   1.0,  2.5};
  struct Histogram {
    std::array<std::atomic<uint64_t>, kBuckets.size() + 1> counts{};  // the last is +Inf
    std::atomic<uint64_t> micros{0};
  };

  std::vector<std::string> names_;
  std::vector<Histogram> latency_;
  mutable std::mutex mutex_;
  std::map<std::pair<size_t, int>, uint64_t> byStatus_;
  std::map<std::pair<size_t, std::string>, uint64_t> refusals_;
  std::atomic<uint64_t> storeErrors_{0};
};

}  // namespace server
