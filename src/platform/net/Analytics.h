#pragma once
// The analytics plugin's counterpart. Every event is appended at once as one JSON line
//   {"time": <unix seconds>, "event": "<name>", "session": "<session id>"}
// to a local file (when one is given) and sent in batches to the setting `analytics_server`:
//   POST {analytics_server}/analytics/batch.php, Content-Type: application/x-ndjson,
//   X-Analytics-Key: <the key given to "init">, X-Batch-Id: <session>-<n>  ->  200 "OK"
// A batch goes when kBatchEvents are waiting, kBatchSeconds after the first of them, or at
// "endSession". The key travels only in that header: it is never logged or written down.
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Platform.h"

namespace platform {

class Analytics : public PluginObject {
 public:
  static constexpr size_t kBatchEvents = 20;
  static constexpr double kBatchSeconds = 30;
  static constexpr size_t kMaxWaiting = 1000;  // a server that never answers costs no more

  // file: "" for none. now: unix seconds (a test's clock, or the system's).
  Analytics(Http* http, std::string file, std::function<double()> now = {});
  ~Analytics() override;
  Analytics(const Analytics&) = delete;
  Analytics& operator=(const Analytics&) = delete;
  void call(const std::string& method, const PluginArgs& args) override;
  // Once a frame: sends a batch when one is due, hears the answer of the last.
  void poll(double dt);
  void flush();

  const std::string& session() const { return session_; }
  size_t waiting() const { return waiting_.size(); }

  // $XDG_STATE_HOME/velmora/analytics.jsonl (or ~/.local/state/velmora/analytics.jsonl).
  static std::string defaultFile();
  static std::string serverBase();

 private:
  void log(const std::string& event);
  void formatLine(const std::string& event);
  void appendToFile();
  Http* http_;
  std::string file_, session_, key_;
  std::function<double()> now_;
  bool fileWarned_ = false, noServerSaid_ = false;
  std::vector<std::string> waiting_;  // lines not yet sent
  std::vector<std::string> sending_;  // the batch in flight, put back if it fails
  std::string batchId_;               // the id of the batch in flight or to be sent again
  size_t retryLines_ = 0;             // > 0: the first lines waiting are that batch
  uint64_t batches_ = 0;
  // An event is formatted into line_ and queued in a string from spare_, which sent batches
  // refill: logging an event allocates nothing once the queue has been as long before.
  std::string line_;
  std::vector<std::string> spare_;
  std::FILE* out_ = nullptr;  // the local file, opened at the first event and kept open
  std::shared_ptr<WebRequest> inFlight_;
  double sinceFirst_ = 0;
};

}  // namespace platform
