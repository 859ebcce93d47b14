#include "app/App.h"

#include <sys/resource.h>

#include <ctime>
#include <fstream>
#include <iostream>

#include "app/Help.h"
#include "engine/Level.h"
#include "engine/Log.h"
#include "engine/Registry.h"
#include "engine/Settings.h"
#include "platform/LocalServices.h"
#include "services/DailyRun.h"
#include "shared/DailyRun.h"
#include "platform/net/CurlHttp.h"
#include "platform/net/CurlLibrary.h"
#include "platform/net/HousePlugins.h"
#include "platform/net/Reachability.h"
#include "platform/headless/MemoryProfileStore.h"
#include "platform/sqlite/SqliteProfileStore.h"
#include "track/CheckedPieces.h"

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
    // A file or folder option given "" would read as not given at all: a run without its script,
    // log or recording that still exits 0.
    auto path = [&](std::string& out) {
      if (!value(out)) return false;
      if (!out.empty()) return true;
      err = k + " needs a path, not an empty text";
      return false;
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
      if (!path(o.profilePath)) return false;
    } else if (k == "--memory-profile") {
      o.memoryProfile = true;
    } else if (k == "--script") {
      if (!path(o.scriptFile)) return false;
    } else if (k == "--trace") {
      if (!value(o.traceFields)) return false;
    } else if (k == "--log") {
      if (!path(o.logFile)) return false;
    } else if (k == "--record") {
      if (!path(o.recordFile)) return false;
    } else if (k == "--replay") {
      if (!path(o.replayFile)) return false;
    } else if (k == "--ghost") {
      if (!path(o.ghostFile)) return false;
    } else if (k == "--save-replay") {
      if (!path(o.saveReplay)) return false;
    } else if (k == "--replays") {
      if (!path(o.replaysDir)) return false;
    } else if (k == "--daily") {
      if (!value(o.daily)) return false;
      const auto day = shared::parseDay(o.daily);
      if (!day) {
        err = "--daily expects a date YYYY-MM-DD (2000 to 2999)";
        return false;
      }
      o.seed = shared::dailySeed(*day);
      o.seedGiven = true;
    } else if (k == "--setting") {
      if (!value(v)) return false;
      o.settings.push_back(v);
    } else if (k == "--screenshot") {
      if (!path(o.screenshot)) return false;
    } else if (k == "--data") {
      if (!path(o.dataDir)) return false;
    } else if (k == "--size") {
      if (!value(v)) return false;
      int w = 0, h = 0, used = 0;
      char x = 0;
      // The whole value is WIDTHxHEIGHT: "540x960x1" or "540x960 " is not a size.
      if (std::sscanf(v.c_str(), "%d%c%d%n", &w, &x, &h, &used) != 3 || static_cast<size_t>(used) != v.size() ||
          (x != 'x' && x != 'X') || v.find_first_not_of("0123456789xX") != std::string::npos || w < 64 || h < 64 ||
          w > 8192 || h > 8192) {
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
  // A replay played back records nothing of its own: the file would be an empty session.
  if (!o.replayFile.empty() && !o.saveReplay.empty()) {
    err = "--save-replay keeps a session that is played, not one a replay plays back (the replay is its own file)";
    return false;
  }
  if (o.dataDir.empty()) o.dataDir = defaultDataDir();
  return true;
}

// The program keeps a handful of files open (the profile, its journal and lock, fonts, the GL
// driver, sockets) and opens data files besides; under a tight limit it would fail in places
// that cannot tell why (an unlisted folder reads as an empty one). A soft limit below this is
// raised when the hard one allows; otherwise the start is refused with the cause.
constexpr rlim_t kMinOpenFiles = 64;

static bool ensureOpenFiles(std::string& err) {
  rlimit r{};
  if (::getrlimit(RLIMIT_NOFILE, &r) != 0 || r.rlim_cur >= kMinOpenFiles) return true;
  if (r.rlim_max == RLIM_INFINITY || r.rlim_max >= kMinOpenFiles) {
    rlimit raised = r;
    raised.rlim_cur = kMinOpenFiles;
    if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) return true;
  }
  err = "too many open files (EMFILE): the limit of open files (ulimit -n) is " + std::to_string(r.rlim_cur) +
        ", and the game needs at least " + std::to_string(kMinOpenFiles);
  return false;
}

bool Runtime::init(const Options& o, std::string& err) {
  if (!ensureOpenFiles(err)) return false;
  if (!engine::Settings::load(o.dataDir, o.playback ? std::string() : engine::Settings::userFilePath(), err)) return false;
  for (const auto& kv : o.settings)
    if (!engine::Settings::override(kv, err)) return false;

  // The daily page offers the day of --daily, else the UTC date (followed on the game's clock below).
  const int64_t now = std::time(nullptr);
  velmora::DailyRun::clockDay0 = shared::dayOf(now);
  velmora::DailyRun::calendarDay = !o.daily.empty() ? o.daily : shared::dayText(velmora::DailyRun::clockDay0);
  velmora::DailyRun::wholeSession = !o.daily.empty();
  velmora::DailyRun::clockSeconds = nullptr;

  if (o.memoryProfile) {
    profile_ = std::make_unique<platform::MemoryProfileStore>();
  } else {
    std::string message;
    std::string path = o.profilePath.empty() ? platform::defaultProfilePath(message) : o.profilePath;
    if (path.empty()) {
      err = message;
      return false;
    }
    auto store = platform::WriteBehindProfile::open(path, message);
    if (!store) {  // the caller shows the reason
      err = message.empty() ? "the profile at " + path + " cannot be opened" : message;
      return false;
    }
    if (!message.empty()) {
      std::cerr << "velmora: " << message << "\n";
      engine::Log::line(message);
    }
    fileProfile_ = store.get();
    profile_ = std::move(store);
  }
  // The simulator and screenshots are tools' runs, not a player's session: their requests settle
  // in the next frame and the host lookups are done in line, so that they come out the same
  // every time; they open no browser and keep no analytics file.
  const bool player = !o.headless && o.screenshot.empty();
  auto http = std::make_unique<platform::CurlHttp>();
  http->setSettled(!player);
  // A player's requests wait for the network library, which the window loads after its first
  // frame (startNetwork); tools' runs load it when they first need it.
  http->setWaitForLibrary(player);
  http_ = std::move(http);
  recAudio_ = std::make_unique<platform::RecordingAudio>();
  device_ = std::make_unique<platform::ProfileDeviceId>(profile_.get());
  network_ = std::make_unique<platform::SettingsReachability>(!player);
  links_ = std::make_unique<platform::XdgLinkOpener>(player);
  ads_ = std::make_unique<platform::HouseAds>(http_.get(), links_.get());
  auto plugins = std::make_unique<platform::HousePlugins>(*ads_, http_.get(),
                                                         player ? platform::Analytics::defaultFile() : std::string());
  housePlugins_ = plugins.get();
  plugins_ = std::move(plugins);
  platform::Services::install(profile_.get(), http_.get(), recAudio_.get(), ads_.get(), plugins_.get(), links_.get(),
                              device_.get(), network_.get());
  if (o.headless || o.steppedClock) {
    double start = 12 * 3600.0;
    if (!o.headless && !o.playback) {
      platform::SystemWallClock now;
      start = now.hours() * 3600.0 + now.minutes() * 60.0 + now.seconds();
    }
    scripted_ = std::make_unique<platform::ScriptedWallClock>(start);
    engine::WallClock::install(scripted_.get());
    // The UTC day moves on with the game's clock, from the UTC time of day now (the window's
    // clock reads local time) or, in the simulator, from noon UTC: a script's `wallclock` alone
    // moves its day.
    const double utcStart = o.headless ? 12 * 3600.0 : static_cast<double>(now - velmora::DailyRun::clockDay0 * 86400);
    velmora::DailyRun::clockSeconds = [c = scripted_.get(), shift = utcStart - start] { return c->total() + shift; };
  } else {
    system_ = std::make_unique<platform::SystemWallClock>();
    engine::WallClock::install(system_.get());
  }
  // The program trusts piece files it has checked before; `data check` and the tests always check.
  velmora::track::CheckedPieces::useFile(velmora::track::CheckedPieces::defaultFile());
  engine_ = std::make_unique<engine::Engine>(o.dataDir, o.seed);
  return true;
}

// How long a frame of the simulator waits for its changes to be saved (a commit takes well
// under a millisecond; the wait ends early once saving fails, so a locked file costs little).
constexpr double kSettleSeconds = 0.05;
// How long the end of the program keeps trying to save what is waiting.
constexpr double kFinishSeconds = 5.0;
// How long the end of the program waits for the last analytics batch to be taken.
constexpr double kAnalyticsExitSeconds = 2.0;

void Runtime::settleProfile() {
  if (fileProfile_) fileProfile_->settle(kSettleSeconds);
}

bool Runtime::finishProfile(std::string& message) {
  if (!fileProfile_ || fileProfile_->finish(kFinishSeconds)) return true;
  const size_t n = fileProfile_->unsaved();
  std::string why = fileProfile_->saveProblem();
  message = std::to_string(n) + (n == 1 ? " change" : " changes") + " to the profile " + fileProfile_->path() +
            " could not be saved" + (why.empty() ? std::string(".") : ": " + why + ".");
  engine::Log::line(message);
  return false;
}

void Runtime::startNetwork() { platform::CurlLibrary::loadInBackground(); }

void Runtime::finishAnalytics() {
  startNetwork();  // a session that ends before its first frame still sends what it has
  // The last events of the session go out now, or wait in their file for the next start.
  if (housePlugins_ && !analyticsFinished_) housePlugins_->finish(kAnalyticsExitSeconds);
  analyticsFinished_ = true;
}

Runtime::~Runtime() {
  finishAnalytics();
  platform::CurlLibrary::finishLoading();
  engine_.reset();
  // Class-wide handles on plugin objects (the ad bridge's) let go before the plugins' backend.
  engine::Registry::resetAll();
  // Plugins and ads go before the HTTP client their requests belong to.
  plugins_.reset();
  ads_.reset();
  velmora::track::CheckedPieces::useFile("");
  engine::WallClock::install(nullptr);
  velmora::DailyRun::clockSeconds = nullptr;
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
  velmora::track::CheckedPieces::useFile("");  // every piece is searched through, whatever passed before
  int problems = 0;
  for (int level = 0; level <= 1; ++level) {
    engine::LoadErrors errors;
    engine::Engine eng(dataDir, 1);
    engine::Registry::resetAll();
    engine::Level::setDataDir(dataDir);  // the track pieces are read from the same folder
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
