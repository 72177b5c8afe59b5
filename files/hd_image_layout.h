// The layout of the full-size board image's working file, one per side in the application-support
// folder: shared by the global view, which writes it while it scans, and by the readers below the
// global view that read it strip by strip.
//
// Little-endian numbers: 0 at offset 0, then height H, width W and row bytes R (4 bytes each), the
// image from offset 16 (top row first), and after it the 256-byte name record "%C:%s" (side
// letter, program title) padded with zero bytes.
#pragma once

#include <array>
#include <cstdint>

namespace q7n::files {

// Bytes of the working file's header and of its name record.
inline constexpr std::int64_t kHDHeaderSize = 16;
inline constexpr std::int64_t kHDNameSize = 256;

// The working file of each side index, in the application-support folder.
inline constexpr std::array<const char*, 2> kHDWorkingFileName = {"A_SIDE_GV_IMAGE", "B_SIDE_GV_IMAGE"};

// The side index of a side number (gSide): 0 for side A and side numbers above 2, 1 for side B and
// side 2 (the stamp side).
constexpr short hdSideIndex(long side) {
    return (side == 1 || side == 2) ? 1 : 0;
}

} // namespace q7n::files
