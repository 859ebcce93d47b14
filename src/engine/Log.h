#pragma once
// Diagnostic log: plain text lines, no levels. Tests read back what was logged.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class Log {
 public:
  static void line(std::string_view text);
  static const std::vector<std::string>& lines() { return lines_; }
  static bool contains(std::string_view text);
  static void clear() { lines_.clear(); }
  // Where lines are echoed besides the in-memory record (stderr by default; null for silence).
  static void setSink(std::FILE* f) { sink_ = f; }
  static void setKeep(bool keep) { keep_ = keep; }

 private:
  static inline std::vector<std::string> lines_;
  static inline std::FILE* sink_ = nullptr;
  static inline bool keep_ = true;
};

}  // namespace engine
