/*
 * Records log lines in memory and echoes them to an optional sink; either half works without the
 * other. Strings circulate between lines and spare, which together hold kKept of them, so neither
 * vector outgrows its reserve. After a failed echo the sink is left alone until setSink clears the
 * error.
 */
#include "engine/Log.h"

#include <cerrno>

namespace engine {

namespace {
constexpr size_t kLineChars = 128;  // most lines fit; a longer one grows its string for good
}

Log::Store& Log::store() {
  static Store s = [] {
    Store st;
    st.lines.reserve(kKept);
    st.spare.reserve(kKept);
    for (size_t i = 0; i < kKept; ++i) {
      st.spare.emplace_back();
      st.spare.back().reserve(kLineChars);
    }
    st.scratch.reserve(1024);
    return st;
  }();
  return s;
}

void Log::clear() {
  Store& s = store();
  for (auto& l : s.lines) s.spare.push_back(std::move(l));
  s.lines.clear();
}

void Log::line(std::string_view text) {
  if (keep_) {
    Store& s = store();
    // At 4096 lines the oldest 2048 go, so this call ends with 2049.
    if (s.lines.size() == kKept) {
      // Full: the older half makes room; their strings (moved, not copied) take later lines.
      for (size_t i = 0; i < kKept / 2; ++i) s.spare.push_back(std::move(s.lines[i]));
      s.lines.erase(s.lines.begin(), s.lines.begin() + kKept / 2);
    }
    if (s.spare.empty()) {
      s.lines.emplace_back(text);
    } else {
      s.lines.push_back(std::move(s.spare.back()));
      s.spare.pop_back();
      s.lines.back().assign(text);
    }
  }
  if (sink_ && !sinkError_) {
    // Cleared so that a stale errno is not taken for this failure; EIO covers one that sets none.
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), sink_) != text.size() || std::fputc('\n', sink_) == EOF ||
        std::fflush(sink_) != 0)
      sinkError_ = errno ? errno : EIO;
  }
}

bool Log::contains(std::string_view text) {
  for (const auto& l : lines())
    if (l.find(text) != std::string::npos) return true;
  return false;
}

}  // namespace engine
