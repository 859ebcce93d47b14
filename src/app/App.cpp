#include "app/App.h"

#include <fstream>
#include <iostream>

#include "engine/Level.h"
#include "engine/Log.h"
#include "engine/Registry.h"
#include "engine/Settings.h"
#include "platform/net/CurlHttp.h"
#include "platform/headless/MemoryProfileStore.h"
#include "platform/sqlite/SqliteProfileStore.h"

namespace app {

static bool toLong(const std::string& s, long& out) {
  try {
    size_t pos = 0;
    out = std::stol(s, &pos);
    return pos == s.size();
  } catch (const std::exception&) {
    return false;
  }
}

bool parseOptions(const std::vector<std::string>& a, Options& o, std::string& err) {
  for (size_t i = 0; i < a.size(); ++i) {
    const std::string& k = a[i];
    auto value = [&](std::string& out) {
      if (i + 1 >= a.size()) {
        err = k + " needs a value";
        return false;
      }
      out = a[++i];
      return true;
    };
    std::string v;
    long n = 0;
    if (k == "--headless") {
      o.headless = true;
    } else if (k == "--seed") {
      if (!value(v) || !toLong(v, n) || n < 0) return err.empty() ? (err = "--seed expects a non-negative integer", false) : false;
      o.seed = static_cast<uint64_t>(n);
      o.seedGiven = true;
    } else if (k == "--frames") {
      if (!value(v) || !toLong(v, n) || n < 0) return err.empty() ? (err = "--frames expects a non-negative integer", false) : false;
      o.frames = n;
    } else if (k == "--level") {
      if (!value(v) || !toLong(v, n) || n < 0 || n > 1) return err.empty() ? (err = "--level expects 0 or 1", false) : false;
      o.level = static_cast<int>(n);
    } else if (k == "--profile") {
      if (!value(o.profilePath)) return false;
    } else if (k == "--memory-profile") {
      o.memoryProfile = true;
    } else if (k == "--script") {
      if (!value(o.scriptFile)) return false;
    } else if (k == "--trace") {
      if (!value(o.traceFields)) return false;
    } else if (k == "--log") {
      if (!value(o.logFile)) return false;
    } else if (k == "--record") {
      if (!value(o.recordFile)) return false;
    } else if (k == "--setting") {
      if (!value(v)) return false;
      o.settings.push_back(v);
    } else if (k == "--screenshot") {
      if (!value(o.screenshot)) return false;
    } else if (k == "--data") {
      if (!value(o.dataDir)) return false;
    } else if (k == "--size") {
      if (!value(v)) return false;
      int w = 0, h = 0;
      char x = 0;
      if (std::sscanf(v.c_str(), "%d%c%d", &w, &x, &h) != 3 || (x != 'x' && x != 'X') || w < 64 || h < 64 || w > 8192 ||
          h > 8192) {
        err = "--size expects WIDTHxHEIGHT, for example 540x960";
        return false;
      }
      o.width = w;
      o.height = h;
    } else {
      err = "unknown option \"" + k + "\"";
      return false;
    }
  }
  if (o.dataDir.empty()) o.dataDir = VELMORA_DATA_DIR;
  return true;
}

bool Runtime::init(const Options& o, std::string& err) {
  if (!engine::Settings::load(o.dataDir, engine::Settings::userFilePath(), err)) return false;
  for (const auto& kv : o.settings)
    if (!engine::Settings::override(kv, err)) return false;

  if (o.memoryProfile) {
    profile_ = std::make_unique<platform::MemoryProfileStore>();
  } else {
    std::string path = o.profilePath.empty() ? platform::defaultProfilePath() : o.profilePath;
    std::string message;
    auto store = platform::SqliteProfileStore::open(path, message);
    if (!message.empty()) {
      std::cerr << "velmora: " << message << "\n";
      engine::Log::line(message);
    }
    if (!store) {
      err = message.empty() ? "the profile at " + path + " cannot be opened" : message;
      return false;
    }
    profile_ = std::move(store);
  }
  http_ = std::make_unique<platform::CurlHttp>();
  recAudio_ = std::make_unique<platform::RecordingAudio>();
  device_ = std::make_unique<platform::FixedDeviceId>();
  network_ = std::make_unique<platform::FixedReachability>();
  ads_ = std::make_unique<platform::RecordingAds>();
  plugins_ = std::make_unique<platform::RecordingPlugins>();
  links_ = std::make_unique<platform::RecordingLinks>();
  platform::Services::install(profile_.get(), http_.get(), recAudio_.get(), ads_.get(), plugins_.get(), links_.get(),
                              device_.get(), network_.get());
  if (o.headless) {
    scripted_ = std::make_unique<platform::ScriptedWallClock>();
    engine::WallClock::install(scripted_.get());
  } else {
    system_ = std::make_unique<platform::SystemWallClock>();
    engine::WallClock::install(system_.get());
  }
  engine_ = std::make_unique<engine::Engine>(o.dataDir, o.seed);
  return true;
}

Runtime::~Runtime() {
  engine_.reset();
  engine::WallClock::install(nullptr);
  platform::Services::clear();
}

int dataCheck(const std::string& dataDir, std::ostream& out, std::ostream& err) {
  std::string serr;
  if (!engine::Settings::load(dataDir, "", serr)) {
    err << serr << "\n";
    return 1;
  }
  platform::MemoryProfileStore store;
  platform::Services::profile = &store;
  int problems = 0;
  for (int level = 0; level <= 1; ++level) {
    engine::LoadErrors errors;
    engine::Engine eng(dataDir, 1);
    engine::Registry::resetAll();
    if (!engine::Level::loadClips(dataDir, errors)) {
      for (const auto& e : errors.list) err << e << "\n";
      problems += static_cast<int>(errors.list.size());
      break;
    }
    engine::Level::setActiveScene(&eng.scene());
    engine::Level::load(dataDir, level, eng.scene(), errors);
    for (const auto& e : errors.list) err << e << "\n";
    problems += static_cast<int>(errors.list.size());
  }
  platform::Services::profile = nullptr;
  if (problems) {
    err << problems << " problem" << (problems == 1 ? "" : "s") << " in the game data\n";
    return 1;
  }
  out << "game data ok\n";
  return 0;
}

}  // namespace app
