#include "platform/net/Analytics.h"

#include <charconv>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>

#include "engine/Log.h"
#include "engine/Settings.h"

namespace platform {

namespace {
std::string randomHex(size_t n) {
  std::random_device rd;
  static const char* const hex = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < n; ++i) s += hex[rd() & 15];
  return s;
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
}

Analytics::~Analytics() {
  if (out_) std::fclose(out_);
}

std::string Analytics::defaultFile() {
  namespace fs = std::filesystem;
  const char* state = std::getenv("XDG_STATE_HOME");
  fs::path dir;
  if (state && *state) {
    dir = state;
  } else {
    const char* home = std::getenv("HOME");
    if (!home || !*home) return "";
    dir = fs::path(home) / ".local" / "state";
  }
  return (dir / "velmora" / "analytics.jsonl").string();
}

std::string Analytics::serverBase() {
  std::string base = engine::Settings::str("analytics_server");
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base;
}

void Analytics::call(const std::string& method, const PluginArgs& a) {
  if (method == "init" && a.size() == 1) {
    key_ = a[0];
  } else if (method == "logEvent" && a.size() == 1) {
    log(a[0]);
  } else if (method == "endSession" && a.empty()) {
    flush();
  } else {
    engine::Log::line("analytics: no method " + method + " with " + std::to_string(a.size()) + " arguments");
  }
}

namespace {
// Printable ASCII with nothing to escape: the line is the same whoever writes it.
bool plain(const std::string& s) {
  for (unsigned char c : s)
    if (c < 0x20 || c > 0x7e || c == '"' || c == '\\') return false;
  return true;
}
}  // namespace

// {"event":"<name>","session":"<id>","time":<seconds>}: keys in order, no spaces.
void Analytics::formatLine(const std::string& event) {
  const long long time = static_cast<long long>(now_());
  if (!plain(event) || !plain(session_)) {
    nlohmann::json j;
    j["time"] = time;
    j["event"] = event;
    j["session"] = session_;
    // An event name from anywhere stays one line: dump() escapes control characters.
    line_ = j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return;
  }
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
  if (waiting_.size() < kMaxWaiting) {
    if (spare_.empty()) {
      waiting_.push_back(line_);
    } else {
      waiting_.push_back(std::move(spare_.back()));
      spare_.pop_back();
      waiting_.back().assign(line_);
    }
  }
  if (waiting_.size() >= kBatchEvents) flush();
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
