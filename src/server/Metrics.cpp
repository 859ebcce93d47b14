/*
 * Turns reported answers and refusals into running totals and renders them as one page of text on
 * demand. Both recording methods map an unknown route to the last label, then update atomic
 * histogram cells or maps guarded by mutex_. text() copies the maps under that mutex, reads the
 * atomics without it and takes the connection figures from its caller, so counts that move
 * meanwhile may differ slightly between sections.
 */
#include "server/Metrics.h"

#include <iomanip>
#include <sstream>

namespace server {

// latency_ is sized before "other" is appended, hence the + 1: afterwards both vectors have one
// entry per label. Histogram holds atomics and cannot be moved, so latency_ gets its full size
// here and never grows.
Metrics::Metrics(std::vector<std::string> routeNames) : names_(std::move(routeNames)), latency_(names_.size() + 1) {
  names_.push_back("other");
}

void Metrics::answered(size_t route, int status, double seconds) {
  if (route >= names_.size()) route = names_.size() - 1;
  Histogram& h = latency_[route];
  // Bounds are inclusive: 0.005 s stops at index 3, while 3 s passes all twelve bounds and lands
  // in the extra last cell.
  size_t b = 0;
  while (b < kBuckets.size() && seconds > kBuckets[b]) ++b;
  ++h.counts[b];
  h.micros += static_cast<uint64_t>(seconds * 1e6);
  std::lock_guard lock(mutex_);
  ++byStatus_[{route, status}];
}

// Each distinct reason stays as a map entry for the object's lifetime, and text() writes it into a
// label unescaped, so callers must pass fixed words.
void Metrics::refused(size_t route, const std::string& reason) {
  if (route >= names_.size()) route = names_.size() - 1;
  std::lock_guard lock(mutex_);
  ++refusals_[{route, reason}];
}

std::string Metrics::text(const FrontCounters& front) const {
  std::ostringstream o;
  o << "# HELP velmora_http_requests_total Requests answered, by route and status.\n"
       "# TYPE velmora_http_requests_total counter\n";
  std::map<std::pair<size_t, int>, uint64_t> byStatus;
  std::map<std::pair<size_t, std::string>, uint64_t> refusals;
  {
    // Held just for the copies, so formatting the page does not hold up threads that are
    // recording.
    std::lock_guard lock(mutex_);
    byStatus = byStatus_;
    refusals = refusals_;
  }
  for (const auto& [key, n] : byStatus)
    o << "velmora_http_requests_total{path=\"" << names_[key.first] << "\",status=\"" << key.second << "\"} " << n
      << "\n";

  o << "# HELP velmora_http_request_duration_seconds From a whole request to its answer, by route.\n"
       "# TYPE velmora_http_request_duration_seconds histogram\n";
  for (size_t r = 0; r < names_.size(); ++r) {
    const Histogram& h = latency_[r];
    uint64_t cumulative = 0;
    // Cells hold separate counts but the format wants running totals: cells 3, 2, 0 come out as 3,
    // 5, 5. The final total also serves as _count, so it equals the +Inf line even while answers
    // arrive.
    for (size_t b = 0; b <= kBuckets.size(); ++b) {
      cumulative += h.counts[b];
      o << "velmora_http_request_duration_seconds_bucket{path=\"" << names_[r] << "\",le=\"";
      if (b < kBuckets.size()) o << kBuckets[b];
      else o << "+Inf";
      o << "\"} " << cumulative << "\n";
    }
    // Whole microseconds, written out in full: the stream's default six digits would round a
    // busy server's sum to tens of seconds and make its rate jump.
    const uint64_t micros = h.micros;
    // Both halves come from one copy of the atomic: 5000042 splits into 5 and 42, and the zero
    // fill makes that 5.000042.
    o << "velmora_http_request_duration_seconds_sum{path=\"" << names_[r] << "\"} " << micros / 1000000 << "."
      << std::setw(6) << std::setfill('0') << micros % 1000000 << std::setfill(' ') << "\n"
      << "velmora_http_request_duration_seconds_count{path=\"" << names_[r] << "\"} " << cumulative << "\n";
  }

  o << "# HELP velmora_refused_total Score posts and analytics batches refused, by route and reason.\n"
       "# TYPE velmora_refused_total counter\n";
  for (const auto& [key, n] : refusals)
    o << "velmora_refused_total{path=\"" << names_[key.first] << "\",reason=\"" << key.second << "\"} " << n << "\n";

  o << "# HELP velmora_store_errors_total Score store calls that failed.\n"
       "# TYPE velmora_store_errors_total counter\n"
       "velmora_store_errors_total "
    << storeErrors_ << "\n";
  o << "# HELP velmora_http_open_connections Connections open now.\n"
       "# TYPE velmora_http_open_connections gauge\n"
       "velmora_http_open_connections "
    << front.open << "\n"
    << "# HELP velmora_http_connections_total Connections accepted.\n"
       "# TYPE velmora_http_connections_total counter\n"
       "velmora_http_connections_total "
    << front.accepted << "\n"
    << "# HELP velmora_http_cut_total Connections cut by the server, by reason: a request not whole by its "
       "deadline, a connection closed to make room, a head or body refused before any handler.\n"
       "# TYPE velmora_http_cut_total counter\n"
       "velmora_http_cut_total{reason=\"timeout\"} "
    << front.timedOut << "\n"
    << "velmora_http_cut_total{reason=\"room\"} " << front.evicted << "\n"
    << "velmora_http_cut_total{reason=\"refused\"} " << front.malformed << "\n";
  return o.str();
}

}  // namespace server
