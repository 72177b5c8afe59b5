// The one mapping from the folders the system names to folders on this machine.
//
// With Q7N_ROOT set, every folder lies under that root in the layout the names suggest
// (<root>/Library/Logs, <root>/Library/Application Support, <root>/Documents, <root>/Pictures,
// <root>/Users/Shared, <root>/tmp); tests give each run a fresh root. Without it the folders
// follow the XDG base directories, and Documents and Pictures the user's folders of the desktop's
// user-dirs setting (a localised desktop names them in its own language). File names inside the
// folders stay as the system gives them.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace q7n::folders {

enum class Folder {
    Logs,               // the user's log folder ("~/Library/Logs")
    ApplicationSupport, // "~/Library/Application Support"
    Preferences,        // "~/Library/Preferences"
    Documents,          // "~/Documents"
    UsersShared,        // "/Users/Shared"
    Temporary,          // "/tmp"
    Runtime,            // sockets and other per-session files
    Pictures,           // "~/Pictures"
};

// The folder on this machine, created on first use.
std::filesystem::path path(Folder f);

// Maps a path as the system writes it ("~/Library/Application Support/velkora_AOI/Q7N.plist",
// "/Users/Shared/FlexFlow/Settings.plist", "/tmp/x") to this machine's path. Paths outside the
// known folders are returned unchanged.
std::filesystem::path mapPath(std::string_view systemPath);

// The folder that the user-dirs setting `settings` (the text of $XDG_CONFIG_HOME/user-dirs.dirs)
// gives to `key` ("XDG_DOCUMENTS_DIR"), with "$HOME" standing for `home`; nothing when the text
// does not set the key to "$HOME/..." or to an absolute path. The last line that sets it counts,
// as when a shell reads the file; a line it cannot read is passed over.
std::optional<std::filesystem::path> userDirFromSettings(std::string_view settings, std::string_view key,
                                                         const std::filesystem::path& home);

// Forgets the cached root, so that a changed Q7N_ROOT takes effect (tests).
void reset();

} // namespace q7n::folders
