#pragma once
// WATCH REPLAY on the results page: the replay of the run just played opens in a window of its
// own (a second game program, so that the session on screen is left exactly as it is). The
// program installs how a replay is opened; without that (the simulator) the request is only
// noted and logged.
#include <functional>
#include <memory>
#include <string>

namespace platform {
class WebRequest;
}

namespace velmora {

class ReplayViewer {
 public:
  static inline std::string lastRun;      // the kept replay of the run finished last ("" none)
  static inline std::string lastWatched;  // the replay asked for last
  // Opens a replay; false when it could not be started. Installed by the program.
  static inline std::function<bool(const std::string&)> opener;

  static void watchLastRun();
  static void watch(const std::string& file);

  // The score post's companion: the run's replay goes to the score server to be played there
  // and ranked on the verified board. Its answer is logged and kept in `postStatus` ("sent",
  // "verified SCORE", "refused: REASON", "failed: WHY"); the score post does not wait for it.
  static inline std::string postStatus;
  static void sendLastRun(const std::string& url, const std::string& email, int score, const std::string& imei);
  // Once a frame, from the program's loop: notes the answer when it has come.
  static void poll();

 private:
  static inline std::shared_ptr<platform::WebRequest> pending_;
};

}  // namespace velmora
