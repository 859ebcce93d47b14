#include "engine/Log.h"

#include <algorithm>

namespace engine {

namespace {
constexpr size_t kSlotChars = 128;  // most lines fit; a longer one grows its slot for good
}

std::vector<std::string>& Log::slots() {
  static std::vector<std::string> s = [] {
    std::vector<std::string> v(kKept);
    for (auto& l : v) l.reserve(kSlotChars);
    return v;
  }();
  return s;
}

std::string& Log::scratch() {
  static std::string s = [] {
    std::string b;
    b.reserve(1024);
    return b;
  }();
  return s;
}

void Log::line(std::string_view text) {
  if (keep_) {
    std::vector<std::string>& s = slots();
    if (count_ == s.size()) {
      // Full: the older half makes room; rotating moves the strings, it copies none.
      std::rotate(s.begin(), s.begin() + kKept / 2, s.end());
      count_ -= kKept / 2;
    }
    s[count_++].assign(text);
  }
  if (sink_) {
    std::fwrite(text.data(), 1, text.size(), sink_);
    std::fputc('\n', sink_);
    std::fflush(sink_);
  }
}

bool Log::contains(std::string_view text) {
  for (const auto& l : lines())
    if (l.find(text) != std::string::npos) return true;
  return false;
}

}  // namespace engine
