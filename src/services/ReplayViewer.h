#pragma once
// WATCH REPLAY on the results page: the replay of the run just played opens in a window of its
// own (a second game program, so that the session on screen is left exactly as it is). The
// program installs how a replay is opened; without that (the simulator) the request is only
// noted and logged.
#include <functional>
#include <string>

namespace velmora {

class ReplayViewer {
 public:
  static inline std::string lastRun;      // the kept replay of the run finished last ("" none)
  static inline std::string lastWatched;  // the replay asked for last
  // Opens a replay; false when it could not be started. Installed by the program.
  static inline std::function<bool(const std::string&)> opener;

  static void watchLastRun();
  static void watch(const std::string& file);
};

}  // namespace velmora
