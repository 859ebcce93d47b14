#pragma once
// Start-up shared by the headless simulator, the desktop game and the tools: settings, the
// profile store, the platform services and the engine.
#include <memory>
#include <string>
#include <vector>

#include "engine/Engine.h"
#include "platform/Platform.h"
#include "platform/headless/Headless.h"
#include "platform/sqlite/WriteBehindProfile.h"
#include "platform/net/HouseAds.h"
#include "platform/net/HousePlugins.h"

namespace app {

struct Options {
  bool headless = false;
  uint64_t seed = 1;
  bool seedGiven = false;  // --seed was on the command line
  std::string profilePath;  // "" = default location
  bool memoryProfile = false;
  long frames = -1;  // -1: until quit (headless default 600)
  std::string scriptFile, traceFields, logFile, recordFile;
  std::vector<std::string> settings;  // KEY=VALUE
  int level = 0;
  std::string screenshot;
  int width = 0, height = 0;
  std::string dataDir;
  // Replays: play one (--replay), write the session's (--save-replay), keep runs in a folder
  // (--replays; the default folder when the profile is a file).
  std::string replayFile, saveReplay, replaysDir;
  std::string daily;       // --daily YYYY-MM-DD: every run plays that day's street
  std::string ghostFile;   // --ghost FILE: every run races that replay's runner
  bool playback = false;  // playing a replay: the player's settings file decides nothing
  // The window's wall clock follows the steps (a replay of the session then reads the same
  // times), started at the time of day; the window moves it on when real time runs ahead.
  bool steppedClock = false;
};

// Parses the command line after the program name; false with a message on a bad option.
bool parseOptions(const std::vector<std::string>& args, Options& o, std::string& err);

class Runtime {
 public:
  // Loads settings, opens the profile (moving a broken file aside), installs services.
  bool init(const Options& o, std::string& err);
  ~Runtime();
  engine::Engine& engine() { return *engine_; }
  // End of a frame: the changes it made are given a moment to reach the file (headless runs).
  void settleProfile();
  // Saves what is still waiting, trying for a few seconds; false with a message naming the
  // profile, the number of unsaved changes and why, when some could not be saved.
  bool finishProfile(std::string& message);
  // Loads the network library on a worker; a player's requests made before it is there wait
  // for it. The window calls this once its first frame is on screen.
  void startNetwork();
  // Sends the session's last analytics events, waiting a moment; what is not taken is kept for
  // the next start. Done once; the destructor does it when the caller has not.
  void finishAnalytics();
  platform::ScriptedWallClock* scriptedClock() { return scripted_.get(); }
  platform::RecordingAudio* recordingAudio() { return recAudio_.get(); }
  void setAudio(platform::AudioOutput* a) { platform::Services::audio = a; }
  platform::HouseAds* houseAds() { return ads_.get(); }

 private:
  std::unique_ptr<platform::ProfileStore> profile_;
  platform::WriteBehindProfile* fileProfile_ = nullptr;  // profile_, when it is a file
  std::unique_ptr<platform::Http> http_;
  std::unique_ptr<platform::RecordingAudio> recAudio_;
  std::unique_ptr<platform::ScriptedWallClock> scripted_;
  std::unique_ptr<platform::SystemWallClock> system_;
  std::unique_ptr<platform::DeviceId> device_;
  std::unique_ptr<platform::Reachability> network_;
  std::unique_ptr<platform::LinkOpener> links_;
  std::unique_ptr<platform::HouseAds> ads_;
  std::unique_ptr<platform::PluginBridge> plugins_;
  platform::HousePlugins* housePlugins_ = nullptr;  // plugins_, to finish analytics at exit
  bool analyticsFinished_ = false;
  std::unique_ptr<engine::Engine> engine_;
};

// `velmora data check`: load and validate every level, print each problem.
int dataCheck(const std::string& dataDir, std::ostream& out, std::ostream& err);

}  // namespace app
