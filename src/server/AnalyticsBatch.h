#pragma once
// What an analytics batch may hold: the lines the game writes and nothing else,
//   {"event":"<name>","session":"<id>","time":<unix seconds>}
// one a line, at most kMaxAnalyticsEvents. Each line is one flat JSON object with exactly those
// three keys, each once: an event name and a session id of 1 to 64 plain characters, and a time
// within a day of the server's clock (a phone's clock may be off, not by years). Anything else
// is refused whole, with the number of the first bad line, so that the stored file holds only
// what its readers expect.
#include <cstdint>
#include <string>

namespace server {

constexpr size_t kMaxAnalyticsEvents = 1000;
constexpr size_t kMaxEventText = 64;
constexpr int64_t kEventClockSlack = 24 * 60 * 60;
constexpr size_t kMaxBatchId = 64;

// "" when every line is acceptable, with `stored` the lines to keep (each written the same way,
// ending in "\n"); otherwise the reason, starting "line N: " where it names a line.
std::string checkAnalyticsBatch(const std::string& body, int64_t now, std::string& stored);

// A batch id from the sender: 1..64 letters, digits, "-" or "_".
std::string checkBatchId(const std::string& id);

}  // namespace server
