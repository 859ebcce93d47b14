/*
 * Decides whether a posted batch of events may be stored and rewrites the accepted lines in one
 * uniform form. The batch is split into lines, and each passes a cheap nesting scan, then the JSON
 * parser, then checks on its keys and values. The first reason found travels back up as text and
 * ends the work, an empty string meaning success.
 */
#include "server/AnalyticsBatch.h"

#include <nlohmann/json.hpp>
#include <string_view>

namespace server {

namespace {

// 1..64 letters, digits, "_" and "-", and "." where `dot`.
bool plainText(const nlohmann::json& v, bool dot) {
  if (!v.is_string()) return false;
  const std::string& s = v.get_ref<const std::string&>();
  if (s.empty() || s.size() > kMaxEventText) return false;
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '-' ||
          (dot && c == '.')))
      return false;
  return true;
}

// Deeper than one object is refused before the parser sees it, so no line costs more than its
// length to judge.
bool flat(std::string_view line) {
  int depth = 0;
  bool inString = false, escaped = false;
  for (char c : line) {
    // Brackets inside a string do not count, and an escaped quote does not end it: {"event":"a{b"}
    // stays at depth 1.
    if (inString) {
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '{' || c == '[') {
      if (++depth > 1) return false;
    } else if (c == '}' || c == ']') {
      --depth;
    }
  }
  // Unbalanced brackets also get here; the parser refuses those.
  return true;
}

// "" or why the line is not one of the game's events; `keep` is the line as stored.
std::string checkLine(std::string_view line, int64_t now, std::string& keep) {
  if (!flat(line)) return "nested values are not taken";
  size_t keys = 0;
  const auto countKeys = [&](int depth, nlohmann::json::parse_event_t event, nlohmann::json&) {
    // The parsed object keeps one value per key, so repeats show only in this count: "event" given
    // twice beside "session" and "time" counts 4 against a size of 3.
    if (depth == 1 && event == nlohmann::json::parse_event_t::key) ++keys;
    return true;
  };
  // With exceptions off, bad JSON comes back as a discarded value.
  const nlohmann::json e = nlohmann::json::parse(line, countKeys, false);
  if (e.is_discarded() || !e.is_object()) return "not a JSON object";
  for (const auto& [key, value] : e.items())
    if (key != "event" && key != "session" && key != "time")
      return "unknown key " +
             nlohmann::json(key.substr(0, kMaxEventText)).dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
  if (keys != e.size()) return "a key is given more than once";
  const auto event = e.find("event"), session = e.find("session");
  if (event == e.end() || !plainText(*event, true))
    return "\"event\" must be a text of 1 to 64 bytes: letters, digits, \"_\", \"-\" or \".\"";
  if (session == e.end() || !plainText(*session, false))
    return "\"session\" must be a text of 1 to 64 bytes: letters, digits, \"_\" or \"-\"";
  const auto t = e.find("time");
  // The type test must come before get. With now at 1000000, times from 913600 to 1086400 pass,
  // both ends included.
  if (t == e.end() || !t->is_number_integer() || t->get<int64_t>() < now - kEventClockSlack ||
      t->get<int64_t>() > now + kEventClockSlack)
    return "\"time\" must be unix seconds within a day of the server's clock (" + std::to_string(now) + ")";
  keep = e.dump() + "\n";
  return "";
}

}  // namespace

std::string checkAnalyticsBatch(const std::string& body, int64_t now, std::string& stored) {
  stored.clear();
  size_t lineNo = 0, events = 0;
  for (size_t at = 0; at < body.size();) {
    // A last line without a line end runs to the body's end; "at" then lands past it and the loop
    // stops.
    const size_t end = std::min(body.find('\n', at), body.size());
    std::string_view line(body.data() + at, end - at);
    at = end + 1;
    ++lineNo;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // Blank lines are skipped as events but still counted in lineNo, so reported numbers match the
    // body as sent.
    if (line.empty()) continue;
    if (++events > kMaxAnalyticsEvents) return "at most " + std::to_string(kMaxAnalyticsEvents) + " events a batch";
    std::string keep;
    const std::string why = checkLine(line, now, keep);
    if (!why.empty()) return "line " + std::to_string(lineNo) + ": " + why;
    // After a later refusal, "stored" still holds the earlier lines; use it only when the result
    // is empty.
    stored += keep;
  }
  if (events == 0) return "the batch holds no event";
  return "";
}

std::string checkBatchId(const std::string& id) {
  if (id.empty() || id.size() > kMaxBatchId) return "must be 1 to 64 letters, digits, \"-\" or \"_\"";
  for (char c : id)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '-'))
      return "must be 1 to 64 letters, digits, \"-\" or \"_\"";
  return "";
}

}  // namespace server
