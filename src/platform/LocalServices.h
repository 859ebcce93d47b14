#pragma once
// Small desktop services: the device id kept with the profile, and the link opener.
#include <string>
#include <vector>

#include "platform/Platform.h"

namespace platform {

// A random identifier made at the first start and kept in the profile store under "DeviceId"
// (never a hardware or machine id), so that each installation is told apart.
class ProfileDeviceId : public DeviceId {
 public:
  static constexpr const char* kKey = "DeviceId";
  explicit ProfileDeviceId(ProfileStore* store) : store_(store) {}
  std::string id() override;
  static bool wellFormed(const std::string& s);  // 32 lower-case hexadecimal characters

 private:
  ProfileStore* store_;
  std::string cached_;
};

// Opens http and https links of sane length in the desktop's browser through xdg-open, the URL
// passed as one argument (no shell). Anything else is refused with a log line.
class XdgLinkOpener : public LinkOpener {
 public:
  static constexpr size_t kMaxLength = 2048;
  // launch false: checks and logs, but starts nothing (the simulator).
  explicit XdgLinkOpener(bool launch = true) : launch_(launch) {}
  void open(const std::string& url) override;
  // Empty when the URL may be opened; otherwise why not.
  static std::string refusal(const std::string& url);
  std::vector<std::string> opened;  // every link let through, in order

 private:
  bool launch_;
};

}  // namespace platform
