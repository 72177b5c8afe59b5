// Whole-file replacement that never leaves a half-written file behind.
//
// Settings files are rewritten as a whole. A crash or a full disk in the middle of a write must
// leave the previous file intact, so the new contents go to a temporary file in the same folder,
// are forced to disk and only then take the old file's name (rename is atomic within a folder).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

namespace q7n {

// Replaces (or creates) path with bytes. The new file gets the permissions 0666 less the umask,
// as a plain create would. False, with the old file untouched, on any failure.
bool writeFileAtomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

// The whole contents of a regular file; nothing when it does not exist or cannot be read.
std::optional<std::vector<std::uint8_t>> readWholeFile(const std::filesystem::path& path);

} // namespace q7n
