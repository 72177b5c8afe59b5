// The column sums of the neutral grey, halves, with its vector path and its plain twin, for the
// profiles and for the tests that hold the two to the same sums.
#pragma once

#include <cstdint>

#include "platform/toolbox/vimage_buffer.h"

namespace q7n::profiles {

// Adds to sums[x - left] the neutral grey, halves of every pixel of rows top..bottom - 1 in
// column x, for left <= x < right (all inside the buffer). With vector (SSE2, chosen by gHasSSE
// in the profiles) eight pixels at a time, giving the same sums as the plain loop.
void greyHalvesColumnSums(const vImage_Buffer& buffer, long top, long left, long bottom, long right,
                          std::int32_t* sums, bool vector);

} // namespace q7n::profiles
