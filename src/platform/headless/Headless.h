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

class RecordingAds : public AdsSdk {
 public:
  std::vector<std::string> calls;
  std::vector<std::string> loaded;
  void initialize(const std::string& appId) override { calls.push_back("initialize " + appId); }
  void call(const std::string& what, const std::string& unit) override { calls.push_back(what + " " + unit); }
  bool isLoaded(const std::string& unit) override;
};

class RecordingPlugins : public PluginBridge {
 public:
  std::vector<std::string> calls;
  void call(const std::string& cls, const std::string& method, const std::vector<std::string>& args) override;
};

class RecordingLinks : public LinkOpener {
 public:
  std::vector<std::string> opened;
  void open(const std::string& url) override { opened.push_back(url); }
};

}  // namespace platform
