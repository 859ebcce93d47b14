#include "platform/net/Analytics.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <thread>

#include <unistd.h>

#include "engine/BaseDirs.h"
#include "engine/DataLimits.h"
#include "engine/Log.h"
#include "engine/Settings.h"
#include "engine/TextFile.h"

namespace platform {

namespace {
std::string randomHex(size_t n) {
  std::random_device rd;
  static const char* const hex = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < n; ++i) s += hex[rd() & 15];
  return s;
}
// Printable ASCII with nothing to escape: the line is the same whoever writes it.
bool plain(const std::string& s) {
  for (unsigned char c : s)
    if (c < 0x20 || c > 0x7e || c == '"' || c == '\\') return false;
  return true;
}
}  // namespace

Analytics::Analytics(Http* http, std::string file, std::function<double()> now)
    : http_(http), file_(std::move(file)), session_(randomHex(16)), now_(std::move(now)) {
  line_.reserve(256);
  waiting_.reserve(kBatchEvents * 2);
  sending_.reserve(kBatchEvents * 2);
  spare_.resize(kBatchEvents * 2);
  for (auto& l : spare_) l.reserve(128);
  if (!now_)
    now_ = [] {
      return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    };
  readUnsent();
}

void Analytics::readUnsent() {
  const std::string path = unsentFile(file_);
  if (path.empty()) return;
  std::string text, why;
  switch (engine::readTextFile(path, text, why, kMaxWaiting * kMaxUnsentLine)) {
    case engine::ReadResult::Missing: return;
    case engine::ReadResult::Failed:
      engine::Log::line("analytics: the unsent events in " + path + " are not read: " + why);
      return;
    case engine::ReadResult::Ok: break;
  }
  size_t kept = 0, bad = 0;
  std::string batch;  // a batch that was sent without an answer: its id and how many lines it has
  size_t batchLines = 0;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string_view l(text.data() + at, end - at);
    at = end + 1;
    if (l.empty()) continue;
    // Only an event line as this program writes them is sent on: a JSON object of one line.
    nlohmann::json j;
    std::string err;
    if (l.size() > kMaxUnsentLine || !engine::parseJson(l, j, err, false) || !j.is_object()) {
      ++bad;
      continue;
    }
    if (kept == 0 && batch.empty() && j.contains("batch")) {
      const auto id = j.find("batch");
      const auto lines = j.find("lines");
      if (id->is_string() && plain(id->get<std::string>()) && id->get<std::string>().size() <= 128 &&
          lines != j.end() && lines->is_number_unsigned()) {
        batch = id->get<std::string>();
        batchLines = lines->get<size_t>();
      } else {
        ++bad;
      }
      continue;
    }
    if (!j.contains("event")) {
      ++bad;
      continue;
    }
    if (waiting_.size() < kMaxWaiting) {
      queue(std::string(l));
      ++kept;
    }
  }
  unsentOnDisk_ = true;
  // Sent again under its id, so that a server that stored it before the game went keeps it once.
  if (!batch.empty() && batchLines > 0 && batchLines <= kept) {
    batchId_ = batch;
    retryLines_ = batchLines;
  }
  if (kept || bad)
    engine::Log::line("analytics: " + std::to_string(kept) + " events of earlier sessions to send" +
                      (bad ? ", " + std::to_string(bad) + " unreadable lines left out" : std::string()));
}

void Analytics::writeUnsent() {
  const std::string path = unsentFile(file_);
  if (path.empty() || (!unsentOnDisk_ && waiting_.empty() && sending_.empty())) return;
  std::error_code ec;
  if (waiting_.empty() && sending_.empty()) {
    std::filesystem::remove(path, ec);
    unsentOnDisk_ = false;
    return;
  }
  // Written beside and renamed over, so that a kill leaves the old list or the new one.
  const std::string tmp = path + ".tmp";
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  std::FILE* f = std::fopen(tmp.c_str(), "w");
  bool ok = f != nullptr;
  // The batch sent without an answer leads, under its id: {"batch": "<id>", "lines": N}.
  if (ok && retryLines_ > 0 && plain(batchId_)) {
    const std::string head = R"({"batch":")" + batchId_ + R"(","lines":)" + std::to_string(retryLines_) + "}\n";
    ok = std::fwrite(head.data(), 1, head.size(), f) == head.size();
  }
  for (const auto* list : {&sending_, &waiting_})
    for (const std::string& l : *list)
      ok = ok && std::fwrite(l.data(), 1, l.size(), f) == l.size() && std::fputc('\n', f) != EOF;
  if (f) ok = std::fflush(f) == 0 && ::fsync(::fileno(f)) == 0 && ok;
  if (f && std::fclose(f) != 0) ok = false;
  if (ok) ok = std::rename(tmp.c_str(), path.c_str()) == 0;
  if (!ok) {
    std::remove(tmp.c_str());
    engine::Log::line("analytics: cannot keep the unsent events in ", path);
    return;
  }
  unsentOnDisk_ = true;
}

void Analytics::finish(double seconds) {
  flush();
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (inFlight_ && http_ && std::chrono::steady_clock::now() < end) {
    http_->poll();
    poll(0);
    if (inFlight_) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // A batch still on its way is not known to be taken: it stays with the unsent lines.
  if (inFlight_) {
    inFlight_.reset();
    sending_.insert(sending_.end(), waiting_.begin(), waiting_.end());
    waiting_.swap(sending_);
    sending_.clear();
  }
  writeUnsent();
  if (!waiting_.empty())
    engine::Log::line("analytics: " + std::to_string(waiting_.size()) +
                      (file_.empty() ? " events not sent (this run keeps no analytics file)"
                                     : " events kept to be sent at the next start"));
}

Analytics::~Analytics() {
  if (out_) std::fclose(out_);
}

std::string Analytics::defaultFile() {
  // The same base directory rules as the profile's: a relative XDG_STATE_HOME or HOME would put
  // a file under whatever directory the game was started in. No home at all: no file.
  std::string error;
  const std::string dir = engine::base_dirs::gameDir("XDG_STATE_HOME", ".local/state", error);
  return dir.empty() ? "" : dir + "/analytics.jsonl";
}

std::string Analytics::serverBase() {
  return engine::Settings::baseUrl("analytics_server");
}

void Analytics::call(const std::string& method, const PluginArgs& a) {
  if (method == "init" && a.size() == 1) {
    key_ = a[0];
    flush();  // what earlier sessions left unsent goes first
  } else if (method == "logEvent" && a.size() == 1) {
    log(a[0]);
  } else if (method == "endSession" && a.empty()) {
    flush();
  } else {
    engine::Log::line("analytics: no method " + method + " with " + std::to_string(a.size()) + " arguments");
  }
}

// {"event":"<name>","session":"<id>","time":<seconds>}: keys in order, no spaces.
void Analytics::formatLine(const std::string& event) {
  const long long time = static_cast<long long>(now_());
  if (!plain(event) || !plain(session_)) {
    // The library's object sorts its keys, so this path gives event, session, time as the
    // hand-built line does, whatever the order of assignment. The replace handler substitutes
    // invalid UTF-8 where dump() would otherwise throw.
    nlohmann::json j;
    j["time"] = time;
    j["event"] = event;
    j["session"] = session_;
    // An event name from anywhere stays one line: dump() escapes control characters.
    line_ = j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return;
  }
  // A 64-bit number takes at most 20 characters with its sign, so the conversion cannot run out of
  // room.
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, time).ptr;
  line_.assign(R"({"event":")");
  line_.append(event);
  line_.append(R"(","session":")");
  line_.append(session_);
  line_.append(R"(","time":)");
  line_.append(digits, end);
  line_.push_back('}');
}

void Analytics::appendToFile() {
  // The file is opened at the first event and then kept open. If opening fails, the next event
  // tries again, but the warning is logged only once. A directory error alone does not stop the
  // write when the file did open.
  if (!out_) {
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(file_).parent_path(), ec);
    out_ = std::fopen(file_.c_str(), "a");
    if (!out_ || ec) {
      if (!fileWarned_) engine::Log::line("analytics: cannot write ", file_);
      fileWarned_ = true;
      if (!out_) return;
    }
  }
  // Each line is on disk at once, as if the file were opened for it.
  if ((std::fwrite(line_.data(), 1, line_.size(), out_) != line_.size() || std::fputc('\n', out_) == EOF ||
       std::fflush(out_) != 0) &&
      !fileWarned_) {
    fileWarned_ = true;
    engine::Log::line("analytics: cannot write ", file_);
  }
}

void Analytics::log(const std::string& event) {
  engine::Log::line("analytics event ", std::string_view(event).substr(0, 64));
  formatLine(event);
  if (!file_.empty()) appendToFile();
  static const std::string kServerKey = "analytics_server";
  if (engine::Settings::text(kServerKey).find_first_not_of('/') == std::string_view::npos) {  // serverBase() empty
    if (!noServerSaid_) engine::Log::line("analytics: no analytics server set (setting analytics_server); events are not sent");
    noServerSaid_ = true;
    return;
  }
  if (waiting_.empty()) sinceFirst_ = 0;
  if (waiting_.size() < kMaxWaiting) queue(line_);
  if (waiting_.size() >= kBatchEvents) flush();
}

void Analytics::queue(const std::string& line) {
  if (spare_.empty()) {
    waiting_.push_back(line);
  } else {
    waiting_.push_back(std::move(spare_.back()));
    spare_.pop_back();
    waiting_.back().assign(line);
  }
}

void Analytics::flush() {
  const std::string base = serverBase();
  if (base.empty() || !http_ || waiting_.empty() || inFlight_) return;
  // A batch that was not answered goes again as it was, under its id, so that the server keeps
  // it once even if it had stored it the first time; later events wait for the next batch.
  if (retryLines_ == 0) {
    batchId_ = session_ + "-" + std::to_string(++batches_);
    retryLines_ = waiting_.size();
  }
  sending_.swap(waiting_);
  waiting_.assign(std::make_move_iterator(sending_.begin() + static_cast<std::ptrdiff_t>(retryLines_)),
                  std::make_move_iterator(sending_.end()));
  sending_.resize(retryLines_);
  std::string body;
  for (const auto& l : sending_) body += l + "\n";
  inFlight_ = http_->postBody(base + "/analytics/batch.php", body,
                              {"Content-Type: application/x-ndjson", "X-Analytics-Key: " + key_,
                               "X-Batch-Id: " + batchId_});
}

void Analytics::poll(double dt) {
  if (!waiting_.empty()) {
    sinceFirst_ += dt;
    if (sinceFirst_ >= kBatchSeconds) flush();
  }
  if (!inFlight_ || !inFlight_->isDone()) return;
  auto r = std::move(inFlight_);
  if (r->error().empty() && r->status() == 200) {
    for (auto& l : sending_) spare_.push_back(std::move(l));
    sending_.clear();
    retryLines_ = 0;
    if (unsentOnDisk_) writeUnsent();  // taken: no longer left for the next start
    return;
  }
  // 400 and 413: the server read the batch and will never take it as it is, so sending it
  // again would hold back every later event. It is let go (its events stay in the local file).
  if (r->status() == 400 || r->status() == 413) {
    const std::string& why = r->text();
    engine::Log::line("analytics: batch refused for good (HTTP " + std::to_string(r->status()) + ": " +
                      why.substr(0, std::min(why.find('\n'), size_t{120})) + "), " +
                      std::to_string(sending_.size()) + " events not sent");
    for (auto& l : sending_) spare_.push_back(std::move(l));
    sending_.clear();
    retryLines_ = 0;
    if (unsentOnDisk_) writeUnsent();
    return;
  }
  // Kept for the next batch; the error text names no key (it is not in the URL).
  engine::Log::line("analytics: batch not accepted: " + (r->error().empty() ? "HTTP " + std::to_string(r->status()) : r->error()));
  sending_.insert(sending_.end(), waiting_.begin(), waiting_.end());
  if (sending_.size() > kMaxWaiting) {
    sending_.erase(sending_.begin(), sending_.end() - kMaxWaiting);
    retryLines_ = 0;  // no longer the batch that was sent: a new one, a new id
  }
  waiting_.swap(sending_);
  sending_.clear();
  sinceFirst_ = 0;
}

}  // namespace platform
