// Seams of the system facts for tests.
#pragma once

#include <filesystem>
#include <string>

#include "platform/base/mac_types.h"

namespace q7n {

// FindFireWireDevice over a given device folder (normally /sys/bus/firewire/devices).
int findFireWireDeviceIn(const std::filesystem::path& devices, UInt64 guid);

// The text CallStackSymbols shows for the given stack entries.
std::string callStackText(char** symbols, int count);

} // namespace q7n
