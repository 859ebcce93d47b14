#include "platform/headless/Headless.h"

#include <ctime>

#include "engine/Audio.h"

namespace platform {

void RecordingAudio::play(engine::AudioSource& src, const std::string& clip, bool loop, float volume) {
  events.push_back(Event{engine::Time::frameCount(), "play", clip, volume});
  // A looping source plays until stopped; a one-shot counts as playing for its frame only.
  src.playing_ = loop || clip == src.clip;
  src.startedAt = engine::Time::time();
}

void RecordingAudio::stop(engine::AudioSource& src) {
  events.push_back(Event{engine::Time::frameCount(), "stop", src.clip, src.volume});
  src.playing_ = false;
}

bool RecordingAudio::isPlaying(const engine::AudioSource& src) { return src.playing_; }

void RecordingAudio::setVolume(engine::AudioSource& src, float volume) { src.volume = volume; }

void RecordingAudio::setListener(bool enabled, float volume) {
  listenerEnabled = enabled;
  masterVolume = volume;
}

int RecordingAudio::count(const std::string& clip) const {
  int n = 0;
  for (const auto& e : events)
    if (e.what == "play" && e.clip == clip) ++n;
  return n;
}

static std::tm localNow() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  return tm;
}
int SystemWallClock::seconds() const { return localNow().tm_sec; }
int SystemWallClock::minutes() const { return localNow().tm_min; }
int SystemWallClock::hours() const { return localNow().tm_hour; }

bool RecordingAds::isLoaded(const std::string& unit) {
  for (const auto& u : loaded)
    if (u == unit) return true;
  return false;
}

void RecordingPlugins::call(const std::string& cls, const std::string& method, const std::vector<std::string>& args) {
  std::string s = cls + "." + method + "(";
  for (size_t i = 0; i < args.size(); ++i) s += (i ? ", " : "") + args[i];
  calls.push_back(s + ")");
}

}  // namespace platform
