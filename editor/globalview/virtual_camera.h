// The virtual camera: while a whole-board map is loaded, every live frame is the part of the map
// the camera would see at the stage's position.
//
// The map is held in memory (a shared-memory world) or read row by row straight from its file
// through the direct-read slot of its lighting. Reading from a file keeps the rectangle last read
// in the slot, so that an unchanged position reads nothing; a small cache heuristic on the
// microsecond clock chooses between reading only the needed span of a row (the file is in the
// system's cache) and whole rows.
//
// Pixels: the map's 16-bit pixels are the stored 1-5-5-5 big-endian words; a 32-bit live frame
// gets them through one conversion (alpha 255, each channel floor((255 c + 15) / 31)) whatever
// way the map is held, so that a map read from its file gives the same frames as the same map in
// memory.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/base/mac_types.h"

// Raised by one on every call of swap2VRScreen; its lowest bit drives the flip-flop lightings. The
// counter lives with the camera's DOAL worlds (camera/doal_worlds.h), which resets it.
extern long gOLTsideLampFFONCount;

// Replaces the live frame by the map's view at the stage's position: 1 when the frame was produced
// (from the map, or painted black or grey because the stage stands outside the map), 0 when
// nothing was done (no map, the map's swapOff set, or the field entirely off the map's pixels).
Boolean swap2VRScreen();

namespace q7n::globalview {

// Bytes read from map files by the virtual camera since the process started.
std::uint64_t virtualCameraBytesRead();

// Forgets the read cache state and the reported reopen failure (a new run).
void resetVirtualCameraState();

} // namespace q7n::globalview
