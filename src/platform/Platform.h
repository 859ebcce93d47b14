#pragma once
// Interfaces through which the game reaches the outside world. Game code includes only this
// header; the backends (headless, desktop, network, SQLite) implement it.
#include <cstdint>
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
};
using FormFields = std::vector<std::pair<std::string, std::string>>;

class Http {
 public:
  virtual ~Http() = default;
  virtual std::shared_ptr<WebRequest> get(const std::string& url) = 0;
  virtual std::shared_ptr<WebRequest> postForm(const std::string& url, const FormFields& fields) = 0;
  virtual std::shared_ptr<WebRequest> getImage(const std::string& url) = 0;
  virtual void poll() = 0;  // once a frame; never blocks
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
class AdsSdk {
 public:
  virtual ~AdsSdk() = default;
  virtual void initialize(const std::string& appId) = 0;
  virtual void call(const std::string& what, const std::string& adUnit) = 0;  // load/show/destroy...
  virtual bool isLoaded(const std::string& adUnit) = 0;
};

class PluginBridge {
 public:
  virtual ~PluginBridge() = default;
  virtual void call(const std::string& className, const std::string& method,
                    const std::vector<std::string>& args) = 0;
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
