// Frames of the digitiser back ends into the system's worlds: a frame is 32-bit pixels, the bytes
// alpha, red, green, blue in memory order (the layout of a 32-bit world), and is copied into a 16-
// or 32-bit world, scaled by nearest pixel when the world's size differs from the frame's, and
// turned by 180 degrees when asked.
#pragma once

#include "platform/toolbox/quickdraw_types.h"

#include <cstddef>
#include <cstdint>

namespace q7n::camera {

struct ArgbFrame {
    const std::uint8_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    std::size_t rowBytes = 0; // 0: width * 4
};

// False (the world untouched) for a world of another depth, an empty frame or an empty world.
bool copyFrameToWorld(const ArgbFrame& frame, GWorldPtr world, bool turn180 = false);

} // namespace q7n::camera
