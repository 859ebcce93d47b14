#include "engine/Log.h"

namespace engine {

void Log::line(std::string_view text) {
  if (keep_) {
    if (lines_.size() > 100000) lines_.erase(lines_.begin(), lines_.begin() + 50000);
    lines_.emplace_back(text);
  }
  if (sink_) {
    std::fwrite(text.data(), 1, text.size(), sink_);
    std::fputc('\n', sink_);
    std::fflush(sink_);
  }
}

bool Log::contains(std::string_view text) {
  for (const auto& l : lines_)
    if (l.find(text) != std::string::npos) return true;
  return false;
}

}  // namespace engine
