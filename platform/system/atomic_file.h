// Whole-file replacement that never leaves a half-written file behind.
//
// Settings files are rewritten as a whole. A crash or a full disk in the middle of a write must
// leave the previous file intact, so the new contents go to a temporary file in the same folder,
// are forced to disk and only then take the old file's name (rename is atomic within a folder).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace q7n {

// Replaces (or creates) path with bytes. The new file gets the permissions 0666 less the umask,
// as a plain create would. beforeRename, when given, finishes the temporary file (its Finder
// information, say) once the bytes are on disk and before it takes the name, so that a kill at
// any moment leaves either the old file or the whole new one; its false aborts the write. The
// temporary files of the same path that killed writes left behind go first. False, with the old
// file untouched, on any failure.
bool writeFileAtomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                         const std::function<bool(const std::filesystem::path& temp)>& beforeRename = {});

// Removes from folder the files named prefix, a process id, separator and a counter whose
// process no longer runs: the temporary files of writes killed before their end. The files of a
// running process (perhaps writing this moment) and every other name stay. Answers what went.
std::vector<std::filesystem::path> removeStaleTempFiles(const std::filesystem::path& folder,
                                                        std::string_view prefix, char separator);

// The whole contents of a regular file; nothing when it does not exist or cannot be read.
std::optional<std::vector<std::uint8_t>> readWholeFile(const std::filesystem::path& path);

} // namespace q7n
