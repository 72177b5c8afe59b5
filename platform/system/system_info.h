// Facts about the system the program runs on: its release, the application-support folder, file
// display names, free disk space, attached FireWire units and the call stack.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/mac_types.h"

namespace q7n {

// A release as its product version text gives it ("10.13" or "10.12.6").
struct SystemVersion {
    SInt32 value = 0; // "%02d%02d%02d" of major, minor and patch read as a decimal number
    SInt32 major = 0;
    SInt32 minor = 0;
    SInt32 bugfix = 0;
};
// Parses a product version: split at ".", a missing patch is 0; all zero when it is no version.
SystemVersion parseProductVersion(std::string_view productVersion);

// The product version the system presents: the emulated release that gOSVersion also names.
inline constexpr const char* kEmulatedProductVersion = "10.13";

// The name of the application-support folder of the system's settings.
inline constexpr const char* kVelkoraAOIFolderName = "velkora_AOI";

} // namespace q7n

// The cached release: kind 0 the whole value (101300), 1 major, 2 minor, 3 patch; 0 for any other
// kind. Filled once, safely against concurrent first calls.
SInt32 getSystemVersion(int kind);

// The application-support folder "velkora_AOI" (not created here); nothing when there is no
// application-support folder.
std::optional<std::filesystem::path> pathOfVelkora_AOI();

// The display name of the item at a UTF-8 path (its last component), into dst; dst is left as
// it was when the item does not exist. Returns dst.
char* displayNameAtPath(const char* path, char* dst);

// FSRefToFSSpec stands beside the file manager (platform/toolbox/file_manager.h).

// Free bytes of the volume holding path; 0 when it cannot be read.
UInt64 getDiskSpace(const std::filesystem::path& path);

// 1 when a FireWire unit with the GUID is attached (the low 20 bits are ignored), else 0.
int FindFireWireDevice(UInt64 guid);

// Shows the current call stack (up to eleven entries, each ending in CR) in an alert titled
// "*** CallStackSymbols ***".
void CallStackSymbols();
