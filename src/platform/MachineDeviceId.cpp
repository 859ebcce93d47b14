#include "platform/MachineDeviceId.h"

#include <cstdint>
#include <cstdio>
#include <fstream>

namespace platform {

std::string machineDeviceId() {
  std::string id;
  for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
    std::ifstream in(path);
    if (in && std::getline(in, id) && id.size() >= 16) break;
    id.clear();
  }
  if (id.empty()) return "";
  // FNV-1a over a name of our own and the id: stable, and not the machine id.
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : std::string("velmora-device:") + id) {
    h ^= c;
    h *= 1099511628211ull;
  }
  char buf[32];
  std::snprintf(buf, sizeof buf, "desktop-%016llx", static_cast<unsigned long long>(h));
  return buf;
}

}  // namespace platform
