#pragma once
// Deterministic backends for tests and the simulator: audio that records what plays, a wall
// clock that the script drives, a fixed device id, and recorders for ads, plugins and links.
#include <cmath>
#include <string>
#include <vector>

#include "engine/Time.h"
#include "platform/Platform.h"

namespace platform {

class RecordingAudio : public AudioOutput {
 public:
  struct Event {
    uint64_t frame;
    std::string what;  // "play" | "stop"
    std::string clip;
    float volume;
  };
  static constexpr double kOneShotSeconds = 1.0;
  std::vector<Event> events;
  bool listenerEnabled = true;
  float masterVolume = 1;
  void play(engine::AudioSource& src, const std::string& clip, bool loop, float volume) override;
  void stop(engine::AudioSource& src) override;
  bool isPlaying(const engine::AudioSource& src) override;
  void setVolume(engine::AudioSource& src, float volume) override;
  void setListener(bool enabled, float masterVolume) override;
  int count(const std::string& clip) const;
};

class ScriptedWallClock : public engine::WallClock {
 public:
  explicit ScriptedWallClock(double startSeconds = 12 * 3600.0) : t_(startSeconds) {}
  // Within the day, so that however far a script moves the clock no conversion overflows.
  int seconds() const override { return static_cast<int>(std::fmod(t_, 86400.0)) % 60; }
  int minutes() const override { return (static_cast<int>(std::fmod(t_, 86400.0)) / 60) % 60; }
  int hours() const override { return static_cast<int>(std::fmod(t_, 86400.0)) / 3600; }
  void advance(double s) { t_ += s; }
  double total() const { return t_; }

 private:
  double t_;
};

class SystemWallClock : public engine::WallClock {
 public:
  int seconds() const override;
  int minutes() const override;
  int hours() const override;
};

class FixedDeviceId : public DeviceId {
 public:
  explicit FixedDeviceId(std::string id = "headless-device-0001") : id_(std::move(id)) {}
  std::string id() override { return id_; }

 private:
  std::string id_;
};

class FixedReachability : public Reachability {
 public:
  bool value = true;
  bool reachable() override { return value; }
};

// Records what the game asks of the ads SDK; a test decides what has loaded and fires the
// events itself (through the objects' events).
class RecordingAds : public AdsSdk {
 public:
  class Interstitial : public InterstitialAd {
   public:
    Interstitial(RecordingAds& owner, std::string unit) : unit(std::move(unit)), owner_(owner) {}
    std::string unit;
    bool loaded = false, destroyed = false;
    void load() override { owner_.calls.push_back("load " + unit); }
    bool isLoaded() override { return loaded && !destroyed; }
    void show() override {
      owner_.calls.push_back("show " + unit);
      loaded = false;  // shown once; a new load is needed
    }
    void destroy() override {
      owner_.calls.push_back("destroy " + unit);
      destroyed = true;
    }

   private:
    RecordingAds& owner_;
  };
  class Video : public RewardedVideoAd {
   public:
    explicit Video(RecordingAds& owner) : owner_(owner) {}
    bool loaded = false;
    void load(const std::string& unit) override { owner_.calls.push_back("video load " + unit); }
    bool isLoaded() override { return loaded; }
    void show() override {
      owner_.calls.push_back("video show");
      loaded = false;
    }

   private:
    RecordingAds& owner_;
  };

  std::vector<std::string> calls;
  std::vector<std::shared_ptr<Interstitial>> created;  // in the order made
  Video video{*this};

  void initialize(const std::string& appId) override { calls.push_back("initialize " + appId); }
  std::shared_ptr<InterstitialAd> createInterstitial(const std::string& unit) override;
  RewardedVideoAd& rewardedVideo() override { return video; }
  // The newest interstitial made for that unit, or null.
  Interstitial* latest(const std::string& unit) const;
};

// Records plugin calls as "Class.method(a, b)" ("new Class" for a construction, "activity." for
// the running activity); a test queues callbacks with send().
class RecordingPlugins : public PluginBridge {
 public:
  std::vector<std::string> calls;
  std::vector<PluginMessage> queued;
  std::shared_ptr<PluginObject> create(const std::string& cls) override;
  void callActivity(const std::string& method, const PluginArgs& args) override;
  std::vector<PluginMessage> takeMessages() override;
  void send(const std::string& object, const std::string& method, const std::string& arg) {
    queued.push_back(PluginMessage{object, method, arg});
  }
  static std::string format(const std::string& cls, const std::string& method, const PluginArgs& args);
};

class RecordingLinks : public LinkOpener {
 public:
  std::vector<std::string> opened;
  void open(const std::string& url) override { opened.push_back(url); }
};

}  // namespace platform
