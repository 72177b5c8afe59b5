// The threshold step of vImageCanny, open to tests: from the suppressed magnitudes (width × height
// floats, row by row) writes 255 or 0 into edge (one byte a pixel).
#pragma once

#include <cstdint>

namespace q7n::matching {

void cannyThreshold(const float* magnitude, int width, int height, float low, float high, std::uint8_t* edge);

} // namespace q7n::matching
