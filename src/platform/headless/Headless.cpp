/*
 * Records what a game asks of audio, ads and plugins instead of carrying it out, so that a test
 * can read the requests back in order. Audio requests are stamped with the frame, while the
 * playing state itself sits on the source, where isPlaying judges it against game time.
 * Interstitials and plugin objects write into their recorder's calls through a reference, so the
 * recorder must outlive them. The system clock is the exception: it reads the machine's real local
 * time.
 */
#include "platform/headless/Headless.h"

#include <ctime>

#include "engine/Audio.h"

namespace platform {

void RecordingAudio::play(engine::AudioSource& src, const std::string& clip, bool loop, float volume) {
  // Recorded before the test below, so a one-shot of another clip is logged too, though it leaves
  // the source's playing state alone.
  events.push_back(Event{engine::Time::frameCount(), "play", clip, volume});
  // A looping source plays until stopped; a one-shot on the source's own clip counts as
  // playing for a nominal second of game time (the recorder knows no clip lengths).
  if (clip == src.clip || loop) {
    src.playing_ = true;
    src.startedAt = engine::Time::time();
    src.loop = loop;
  }
}

void RecordingAudio::stop(engine::AudioSource& src) {
  events.push_back(Event{engine::Time::frameCount(), "stop", src.clip, src.volume});
  src.playing_ = false;
}

bool RecordingAudio::isPlaying(const engine::AudioSource& src) {
  if (!src.playing_) return false;
  // The flag is not cleared when a one-shot runs out; time alone ends it. Started at 10.0, it
  // still plays at 10.9 and is over from 11.0 on.
  return src.loop || engine::Time::time() - src.startedAt < kOneShotSeconds;
}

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

std::shared_ptr<InterstitialAd> RecordingAds::createInterstitial(const std::string& unit) {
  calls.push_back("create " + unit);
  auto ad = std::make_shared<Interstitial>(*this, unit);
  // The list shares ownership with the caller, so a test can set loaded on the very object the
  // game holds, and latest() can hand out a plain pointer.
  created.push_back(ad);
  return ad;
}

RecordingAds::Interstitial* RecordingAds::latest(const std::string& unit) const {
  for (auto it = created.rbegin(); it != created.rend(); ++it)
    if ((*it)->unit == unit) return it->get();
  return nullptr;
}

std::string RecordingPlugins::format(const std::string& cls, const std::string& method, const PluginArgs& args) {
  std::string s = cls + "." + method + "(";
  for (size_t i = 0; i < args.size(); ++i) s += (i ? ", " : "") + args[i];
  return s + ")";
}

namespace {
class RecordingPluginObject : public PluginObject {
 public:
  RecordingPluginObject(std::vector<std::string>& calls, std::string cls) : calls_(calls), cls_(std::move(cls)) {}
  void call(const std::string& method, const PluginArgs& args) override {
    calls_.push_back(RecordingPlugins::format(cls_, method, args));
  }

 private:
  std::vector<std::string>& calls_;
  std::string cls_;
};
}  // namespace

std::shared_ptr<PluginObject> RecordingPlugins::create(const std::string& cls) {
  calls.push_back("new " + cls);
  return std::make_shared<RecordingPluginObject>(calls, cls);
}

void RecordingPlugins::callActivity(const std::string& method, const PluginArgs& args) {
  calls.push_back(format("activity", method, args));
}

std::vector<PluginMessage> RecordingPlugins::takeMessages() {
  std::vector<PluginMessage> out;
  // The swap empties the queue, so a message is handed out once and later sends wait for the next
  // call.
  out.swap(queued);
  return out;
}

}  // namespace platform
