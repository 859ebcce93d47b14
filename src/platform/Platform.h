#pragma once
// Interfaces through which the game reaches the outside world. Game code includes only this
// header; the backends (headless, desktop, network, SQLite) implement it.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace engine {
class AudioSource;
class Scene;
}

namespace platform {

// ---- profile store: string keys to 32-bit integers or strings -------------------------
class ProfileStore {
 public:
  virtual ~ProfileStore() = default;
  virtual int getInt(const std::string& key) = 0;           // absent: 0
  virtual std::string getString(const std::string& key) = 0;  // absent: ""
  // The same into a string the caller keeps (a store may fill it without allocating).
  virtual void readString(const std::string& key, std::string& out) { out = getString(key); }
  virtual void setInt(const std::string& key, int value) = 0;
  virtual void setString(const std::string& key, const std::string& value) = 0;
  virtual bool hasKey(const std::string& key) = 0;
  struct Entry {
    std::string key;
    bool isInt;
    int intValue;
    std::string stringValue;
  };
  virtual std::vector<Entry> all() = 0;  // sorted by key
  virtual void clearAll() = 0;           // for `profile reset` only; the game never clears
  // The writes between these (they nest) are kept together or not at all.
  virtual void beginBatch() {}
  virtual void endBatch() {}
  // Why changes are waiting to be saved ("" when everything written is saved).
  virtual std::string saveProblem() { return {}; }
};

// ---- HTTP -------------------------------------------------------------------------------
// A request started now and polled from the frame loop; isDone() turns true once, for good.
class WebRequest {
 public:
  // A body over the client's cap is not kept: the request still counts as it went (the
  // server did its work), with an empty body and this flag set.
  bool bodyDropped() const { return dropped; }
  bool isDone() const { return done; }
  const std::string& error() const { return errorText; }  // "" on success
  const std::string& text() const { return body; }
  long status() const { return httpStatus; }
  const std::vector<uint8_t>& bytes() const { return data; }  // body of an image download

  // Backend side.
  bool done = false;
  std::string errorText, body;
  long httpStatus = 0;
  std::vector<uint8_t> data;
  std::string url;
  bool dropped = false;
};
using FormFields = std::vector<std::pair<std::string, std::string>>;

class Http {
 public:
  virtual ~Http() = default;
  virtual std::shared_ptr<WebRequest> get(const std::string& url) = 0;
  virtual std::shared_ptr<WebRequest> postForm(const std::string& url, const FormFields& fields) = 0;
  virtual std::shared_ptr<WebRequest> getImage(const std::string& url) = 0;
  // A POST of a ready body with extra header lines ("Name: value").
  virtual std::shared_ptr<WebRequest> postBody(const std::string& url, const std::string& body,
                                               const std::vector<std::string>& headers) = 0;
  virtual void poll() = 0;  // once a frame; never blocks
  // Requests end in the frame after they were made (tools' runs that must come out the same):
  // what follows a request, such as decoding a picture, is then done in line too.
  virtual bool settled() const { return false; }
};

// ---- audio output ---------------------------------------------------------------------
class AudioOutput {
 public:
  virtual ~AudioOutput() = default;
  virtual void play(engine::AudioSource& src, const std::string& clip, bool loop, float volume) = 0;
  virtual void stop(engine::AudioSource& src) = 0;
  virtual bool isPlaying(const engine::AudioSource& src) = 0;
  virtual void setVolume(engine::AudioSource& src, float volume) = 0;
  virtual void setListener(bool enabled, float masterVolume) = 0;
};

// ---- ads SDK and the platform-side plugins ---------------------------------------------
// Events an ad reports. The game subscribes by assigning these; they are only ever called
// on the frame loop, from AdsSdk::poll(), in a frame after the one that caused them.
struct AdEvents {
  std::function<void()> loaded, opened, started, closed, leftApplication;
  std::function<void(const std::string& message)> failedToLoad;
  std::function<void(const std::string& type, double amount)> rewarded;
  void clear() { *this = AdEvents{}; }
};

class InterstitialAd {
 public:
  virtual ~InterstitialAd() = default;
  AdEvents events;
  virtual void load() = 0;  // with a default request: no targeting
  virtual bool isLoaded() = 0;
  virtual void show() = 0;
  virtual void destroy() = 0;  // gone: no more events, nothing shown
};

// The SDK's single rewarded-video object.
class RewardedVideoAd {
 public:
  virtual ~RewardedVideoAd() = default;
  AdEvents events;
  virtual void load(const std::string& adUnit) = 0;
  virtual bool isLoaded() = 0;
  virtual void show() = 0;
};

class AdsSdk {
 public:
  virtual ~AdsSdk() = default;
  virtual void initialize(const std::string& appId) = 0;
  virtual std::shared_ptr<InterstitialAd> createInterstitial(const std::string& adUnit) = 0;
  virtual RewardedVideoAd& rewardedVideo() = 0;
  virtual void poll() {}  // once a frame: delivers the events that are due
};

// The platform-side plugins, reached by class and method name. Integers travel as decimal
// text; a method is told apart by its name and its number of arguments.
using PluginArgs = std::vector<std::string>;
class PluginObject {
 public:
  virtual ~PluginObject() = default;
  virtual void call(const std::string& method, const PluginArgs& args) = 0;
};
// A callback from a plugin: a message naming a method of a game object, with one argument.
struct PluginMessage {
  std::string object, method, arg;
};
class PluginBridge {
 public:
  virtual ~PluginBridge() = default;
  // A new instance of a plugin class, constructed with no arguments; null for an unknown class.
  virtual std::shared_ptr<PluginObject> create(const std::string& className) = 0;
  // A method of the running activity (fetched anew for every call).
  virtual void callActivity(const std::string& method, const PluginArgs& args) = 0;
  // Once a frame: the callbacks that are due, for the engine to deliver.
  virtual std::vector<PluginMessage> takeMessages() { return {}; }
};

// ---- small services ---------------------------------------------------------------------
class LinkOpener {
 public:
  virtual ~LinkOpener() = default;
  virtual void open(const std::string& url) = 0;
};
class DeviceId {
 public:
  virtual ~DeviceId() = default;
  virtual std::string id() = 0;
};
class Reachability {
 public:
  virtual ~Reachability() = default;
  virtual bool reachable() = 0;
};

// ---- window and renderer ----------------------------------------------------------------
class Window {
 public:
  virtual ~Window() = default;
  // Poll window, keyboard, mouse, touch and gamepad events into engine::Input; false = quit.
  virtual bool pumpEvents() = 0;
  virtual void draw(const engine::Scene& scene, double alpha) = 0;
  virtual bool saveScreenshot(const std::string& pngPath) = 0;
  virtual double now() = 0;  // monotonic seconds, for pacing
};

// The live backends. The engine owns them; tests replace them.
struct Services {
  static inline ProfileStore* profile = nullptr;
  static inline Http* http = nullptr;
  static inline AudioOutput* audio = nullptr;
  static inline AdsSdk* ads = nullptr;
  static inline PluginBridge* plugins = nullptr;
  static inline LinkOpener* links = nullptr;
  static inline DeviceId* device = nullptr;
  static inline Reachability* network = nullptr;

  // Every backend at once, so that none is left out (the backends outlive their use).
  static void install(ProfileStore* p, Http* h, AudioOutput* a, AdsSdk* ad, PluginBridge* pl, LinkOpener* l,
                      DeviceId* d, Reachability* n) {
    profile = p;
    http = h;
    audio = a;
    ads = ad;
    plugins = pl;
    links = l;
    device = d;
    network = n;
  }
  static void clear() { install(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr); }
};

}  // namespace platform
