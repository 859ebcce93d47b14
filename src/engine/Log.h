#pragma once
// Diagnostic log: plain text lines, no levels. Tests read back what was logged.
// Lines are kept in strings made at start-up and reused, and a line made of several parts is
// joined in a kept buffer, so logging in a frame allocates nothing (unless a line outgrows its
// string, once).
#include <charconv>
#include <concepts>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class Log {
 public:
  // The most recent lines are kept (at least kKept / 2 of them once more have been logged).
  static constexpr size_t kKept = 4096;

  static void line(std::string_view text);
  // Joins text and integer parts, as `a + std::to_string(n) + b` would.
  template <class First, class... Rest>
    requires(sizeof...(Rest) > 0)
  static void line(const First& first, const Rest&... rest) {
    std::string& s = scratch();
    s.clear();
    append(s, first);
    (append(s, rest), ...);
    line(std::string_view(s));
  }
  static const std::vector<std::string>& lines() { return store().lines; }
  static bool contains(std::string_view text);
  static void clear();
  // Where lines are echoed besides the in-memory record (stderr by default; null for silence).
  static void setSink(std::FILE* f) {
    sink_ = f;
    sinkError_ = 0;
  }
  // The errno of the first echo to the sink that failed (a full disk), 0 while none has.
  static int sinkError() { return sinkError_; }
  static void setKeep(bool keep) { keep_ = keep; }

 private:
  static void append(std::string& s, std::string_view v) { s.append(v); }
  static void append(std::string& s, const char* v) { s.append(v); }
  static void append(std::string& s, const std::string& v) { s.append(v); }
  static void append(std::string& s, char c) { s.push_back(c); }
  template <std::integral T>
  static void append(std::string& s, T v) {
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    s.append(buf, r.ptr);
  }
  // The lines kept, and strings with room to take the next ones: a line moves between them
  // with its buffer.
  struct Store {
    std::vector<std::string> lines, spare;
    std::string scratch;  // a line being joined from parts
  };
  static Store& store();
  static std::string& scratch() { return store().scratch; }
  static inline std::FILE* sink_ = nullptr;
  static inline int sinkError_ = 0;
  static inline bool keep_ = true;
};

}  // namespace engine
