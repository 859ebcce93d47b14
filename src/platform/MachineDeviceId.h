#pragma once
// The device identifier of a desktop machine: derived from the system's machine id, so that it
// stays the same across runs and reinstalls, without handing the machine id itself to a server.
#include <string>

namespace platform {

// "desktop-" and 16 hex digits; "" when the machine has no readable machine id.
std::string machineDeviceId();

}  // namespace platform
