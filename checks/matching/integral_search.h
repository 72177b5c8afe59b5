// The integral-image search for a group of rectangles, which the chip check, the through-hole
// check and the colour-code editor share: where the group covers the largest sum of one channel.
//
// Displacement word: a signed 32-bit value with the horizontal displacement in the high 16 bits and
// the vertical one in the low 16 bits (a point with v vertical, h horizontal); -32768 in both halves
// (0x80008000) means not found.
#pragma once

#include "platform/base/mac_types.h"
#include "platform/toolbox/quickdraw_types.h"
#include "platform/toolbox/vimage_buffer.h"

inline constexpr SInt32 kNotFoundDisplacement = SInt32(0x80008000u);
inline constexpr SInt16 kNotFoundHalf = -32768;

// The horizontal and vertical halves of a displacement word.
inline SInt16 displacementH(SInt32 word) {
    return SInt16(UInt32(word) >> 16);
}
inline SInt16 displacementV(SInt32 word) {
    return SInt16(UInt32(word) & 0xFFFFu);
}
inline SInt32 makeDisplacement(SInt16 h, SInt16 v) {
    return SInt32(UInt32(UInt16(h)) << 16 | UInt32(UInt16(v)));
}

// Where the group of rectangles (buffer pixel coordinates, rows downward) covers the largest sum of
// one channel, trying every displacement up to dx across and dy down or up that keeps the group
// inside the buffer less its last column and row. The channel is the byte at `offset` within each
// pixel, pixels `stride` bytes apart. A displacement word; not found when no displacement scores
// above 0 or the integral image cannot be made.
SInt32 IntegralImageSearch(const vImage_Buffer* buffer, const Rect* rects, int count, int dx, int dy,
                           int stride, int offset);
