// The pixels of a file-backed whole-board map while it is scanned: the pre-sized 'Q7VF' file
// (OpenBigFile) and the rows of every field written into it, either straight into the file or
// gathered in a temporary shared-memory area ("nameForSM", one per process) that is written to the
// file in 20 MiB pieces after the last field, which avoids one small write per frame row.
//
// The map's pixels start at the data offset (the 196-byte header goes in front at the save); a
// frame row at map row r and map column c lands at offset + r × row bytes + c × 2. The area is
// unlinked however the scan ends. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/base/mac_types.h"
#include "platform/toolbox/file_manager.h"

// Creates the file-backed map's file at gBigFileSize bytes (an old one is deleted first) and
// opens it as gGVTempRef / gGVTempFS; nothing unless gIsBig. A locked old file beeps and stops
// (-45).
OSErr OpenBigFile(FSSpec* file);

namespace q7n::globalview {

inline constexpr std::int64_t kMapStagingPiece = 0x1400000; // 20 MiB
inline constexpr std::int64_t kMapDataOffset = 196;

class MapStaging {
public:
    // The rows of a map of rowBytes × height bytes for the open file ref; with staging, an area of
    // that size is made when the system gives one (else rows go straight to the file).
    MapStaging(short ref, std::int64_t rowBytes, std::int64_t height, bool staging);
    ~MapStaging();
    MapStaging(const MapStaging&) = delete;
    MapStaging& operator=(const MapStaging&) = delete;

    bool staged() const { return area_ != nullptr; }
    // One frame row of `bytes` bytes at map row and column (pixels); false when a file write failed.
    bool putRow(std::int64_t mapRow, std::int64_t mapColumn, const void* pixels, std::size_t bytes);
    // Writes the staged area to the file in 20 MiB pieces; step is told each piece (number from 1,
    // count) and stops the writing by answering false (-27). 0 when everything is in the file.
    short finish(const std::function<bool(int piece, int pieces)>& step = {});

private:
    short ref_;
    std::int64_t rowBytes_;
    std::int64_t size_;
    std::string name_;
    std::uint8_t* area_ = nullptr;
};

} // namespace q7n::globalview
