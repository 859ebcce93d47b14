#pragma once
// Network reachability from the settings: reachable while one of the servers the settings name
// has a host that resolves. Looked at again every few seconds, so it can change during a run;
// the lookup runs beside the game and is only read from the frame loop.
#include <future>
#include <string>
#include <vector>

#include "platform/Platform.h"

namespace platform {

class SettingsReachability : public Reachability {
 public:
  static constexpr double kRecheckSeconds = 5;
  // blocking: resolve on the caller's thread (deterministic, for the simulator).
  explicit SettingsReachability(bool blocking = false) : blocking_(blocking) {}
  ~SettingsReachability() override;
  bool reachable() override;

  // The host of an http(s) URL ("" when it has none); brackets of an IPv6 host are dropped.
  static std::string hostOf(const std::string& url);
  static bool resolves(const std::string& host);
  static std::vector<std::string> serverHosts();

 private:
  bool blocking_;
  bool known_ = false, value_ = false;
  double lastCheck_ = -1e9;
  std::future<bool> pending_;
};

}  // namespace platform
