// Planning a whole-board map before it is scanned: the grid of camera fields over the current
// side's move area, where each field lies in the map, and the size rules that decide whether the
// map is made in memory, made file-backed or refused.
//
// The grid covers the move area grown by one field to the left and to the top (not on a
// head-fixed machine, which maps exactly one field) with two fields more across and down than the
// area holds whole. Field (column i, row n) lies with its right edge at map width - i × W and its
// bottom edge at map height - n × H: the first field is the map's bottom-right corner.
//
// Size rules: a map fits in memory while it is at most 30,000 pixels each way and the memory it
// needs (its bytes, the process's resident size and 250 MiB) stays below 2,000 MiB; otherwise it
// is made file-backed, which is refused when the file would pass 0x7FFF0000 bytes and does not fit
// the free disk space. A set name whose first map name ("<name>_vs1", with ".jpg" for JPEG maps)
// reaches 32 characters is refused. Every refusal comes before the stage moves.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "platform/base/mac_types.h"
#include "platform/geometry/geometry_types.h"
#include "platform/toolbox/quickdraw_types.h"

// Maps over 2 GB may be made (the file system takes them).
extern Boolean gAllow2G;

namespace q7n::globalview {

struct MapGrid {
    LongRect area{};      // the grown area, right and bottom on whole fields
    long columns = 0;     // nx
    long rows = 0;        // ny
    long frameWidth = 0;  // W, camera frame pixels
    long frameHeight = 0; // H
    long fieldWidth = 0;  // stage units of one field
    long fieldHeight = 0;
    std::int64_t width = 0; // map pixels: nx × W
    std::int64_t height = 0;
    std::int64_t rowBytes = 0; // width × 2 raised to a multiple of 16
    std::int64_t bytes = 0;    // rowBytes × height
};

inline constexpr long kMapMaxPixels = 30000;
inline constexpr std::int64_t kMapMemoryLimitMiB = 2000;
inline constexpr std::int64_t kMapFileLimit = 0x7FFF0000;
inline constexpr std::size_t kMapNameLimit = 32;

// The camera frame of the live view in pixels: the board view world's, or the live frame's when it
// is a world of its own.
void mapFrameSize(long* width, long* height);
// The grid of the current side for a frame of W × H pixels; false without a move point.
bool planMapGrid(long frameWidth, long frameHeight, MapGrid* grid);
bool planMapGrid(MapGrid* grid);
// Where field (column, row) lies in the map.
Rect mapFieldRect(const MapGrid& grid, long column, long row);
// Whether the first map's name of a set is too long ("A file name is too long!" is shown).
bool mapSetNameRefused(const std::string& baseName, bool jpeg);
// The free bytes of the volume that holds the current program file ("/" without one).
std::int64_t mapVolumeFreeBytes();

} // namespace q7n::globalview

// Whether the next map must be file-backed (its file size is then in gBigFileSize).
Boolean isBigVirtualMap();
// Whether a file-backed map is refused for its size; a refusal is shown and clears gBigFileSize and
// gIsBig.
Boolean isBigVirtualMap_Over2GMessage();
// The bytes of the current side's map; 0 without a move point.
SInt64 virtualMapSize();
