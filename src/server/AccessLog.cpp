/*
 * Builds the server's log lines as strings and returns them without writing them anywhere. Request
 * fields are escaped, then given a dash if empty, before either format is chosen, so text and JSON
 * show the same values. Notes are trimmed and flattened first; only their JSON form carries a
 * time.
 */
#include "server/AccessLog.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <nlohmann/json.hpp>

#include "server/HttpWire.h"

namespace server {

namespace {

std::string utcNow() {
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

std::string orDash(std::string s) { return s.empty() ? "-" : s; }

}  // namespace

std::string requestLogLine(LogFormat format, const RequestRecord& r) {
  // Without a "?" find gives npos and substr keeps the whole target; "/a?b=1" becomes "/a".
  const std::string path = orDash(escapeForLog(r.target.substr(0, r.target.find('?'))));
  const std::string method = orDash(escapeForLog(r.method));
  const std::string peer = orDash(escapeForLog(r.peer));
  const double ms = r.seconds * 1000;
  if (format == LogFormat::Json) {
    // Rounded to thousandths of a millisecond: 1.23456 gives 1235 / 1000 = 1.235.
    const nlohmann::json j{{"time", utcNow()}, {"peer", peer},         {"method", method}, {"path", path},
                           {"status", r.status}, {"bytes", r.bytes}, {"ms", std::round(ms * 1000) / 1000}};
    return j.dump();
  }
  char took[32];
  std::snprintf(took, sizeof took, "%.3fms", ms);
  return utcNow() + " " + peer + " " + method + " " + path + " " + std::to_string(r.status) + " " +
         std::to_string(r.bytes) + "B " + took;
}

// A note's text comes partly from elsewhere (a database's error message ends in a line end and
// may quote what a client sent), so it too stays one line: control bytes are written \xNN.
std::string noteLogLine(LogFormat format, const std::string& text) {
  std::string_view t(text);
  while (!t.empty() && (t.back() == '\n' || t.back() == '\r' || t.back() == ' ')) t.remove_suffix(1);
  std::string flat;
  flat.reserve(t.size());
  for (char ch : t) {
    const auto c = static_cast<unsigned char>(ch);
    // Bytes from 0x80 up pass unchanged, so UTF-8 text stays readable.
    if (c < 0x20 || c == 0x7f) flat += escapeForLog(std::string_view(&ch, 1));
    else flat += ch;
  }
  if (format == LogFormat::Text) return flat;
  // Those bytes may be invalid UTF-8, on which a default dump throws; the replace handler
  // substitutes them instead.
  return nlohmann::json{{"time", utcNow()}, {"message", flat}}.dump(-1, ' ', false,
                                                                       nlohmann::json::error_handler_t::replace);
}

}  // namespace server
