#pragma once
// The analytics plugin's counterpart. Every event is appended at once as one JSON line
//   {"time": <unix seconds>, "event": "<name>", "session": "<session id>"}
// to a local file (when one is given) and sent in batches to the setting `analytics_server`:
//   POST {analytics_server}/analytics/batch.php, Content-Type: application/x-ndjson,
//   X-Analytics-Key: <the key given to "init">, X-Batch-Id: <session>-<n>  ->  200 "OK"
// A batch goes when kBatchEvents are waiting, kBatchSeconds after the first of them, or at
// "endSession". The key travels only in that header: it is never logged or written down.
// A batch counts as sent only when the server answers 200; any other answer keeps it for the
// next one. At exit what is waiting is sent within a bounded wait (finish); what still is not
// acknowledged then goes to `<file>.unsent`, which the next start sends first and empties once
// the server has taken it. A batch sent without an answer leads that file under its id
// ({"batch": "<id>", "lines": N}) and goes again under the same id, which the server keeps once.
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
  static constexpr size_t kMaxUnsentLine = 4096;  // a line of the unsent file longer than this is not ours

  // file: "" for none. now: unix seconds (a test's clock, or the system's).
  Analytics(Http* http, std::string file, std::function<double()> now = {});
  ~Analytics() override;
  Analytics(const Analytics&) = delete;
  Analytics& operator=(const Analytics&) = delete;
  void call(const std::string& method, const PluginArgs& args) override;
  // Once a frame: sends a batch when one is due, hears the answer of the last.
  void poll(double dt);
  void flush();
  // At exit: sends what is waiting and hears the answer for up to `seconds` of wall time,
  // then keeps every event not acknowledged in the unsent file (or removes it when none is).
  void finish(double seconds);

  const std::string& session() const { return session_; }
  size_t waiting() const { return waiting_.size(); }

  // $XDG_STATE_HOME/velmora/analytics.jsonl (or ~/.local/state/velmora/analytics.jsonl).
  static std::string defaultFile();
  // Where the events of earlier sessions that were not acknowledged wait: `file` + ".unsent".
  static std::string unsentFile(const std::string& file) { return file.empty() ? "" : file + ".unsent"; }
  static std::string serverBase();

 private:
  void log(const std::string& event);
  void formatLine(const std::string& event);
  void appendToFile();
  void queue(const std::string& line);
  void readUnsent();
  // Replaces the unsent file with the lines not yet acknowledged (removes it when there are none).
  void writeUnsent();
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
  bool unsentOnDisk_ = false;  // the unsent file holds lines; rewritten as batches are taken
};

}  // namespace platform
