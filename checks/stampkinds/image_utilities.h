// Image utilities the stamp kinds share with the chip check, the editors and the main window: the
// integral-image search for a group of rectangles, scaled previews, JPEG encoding of a buffer and
// application pictures as QuickDraw pictures. (The window capture is a window function and lives
// with the panels: checks/stampkinds/panels/screen_capture.h.)
//
// Displacement word: a signed 32-bit value with the horizontal displacement in the high 16 bits and
// the vertical one in the low 16 bits (a point with v vertical, h horizontal); -32768 in both halves
// (0x80008000) means not found.
#pragma once

#include "platform/base/mac_types.h"
#include "platform/cocoa/bitmap_image.h"
#include "platform/geometry/geometry_types.h"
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

// A new image of the picture scaled (up or down) to fit the size; the image itself when it has no
// A, R, G, B form.
NSImagePtr makePreviewImage(const NSImagePtr& image, NSSize size);
// The JPEG bytes of the image's first representation at compression factor 0.5; null when it has
// none that can be encoded.
NSDataPtr makePreviewImage(const NSImagePtr& image);

// A new pointer block holding the JPEG encoding of the buffer at quality 0..1 (its size is the data
// length; the caller disposes of it); null when the buffer has no pixels or cannot be encoded.
Ptr vImage2Jpeg(const vImage_Buffer* buffer, float quality);

// The named application picture as a QuickDraw picture, or null.
PicHandle ResImage2PicHandle(const char* name);

// Fills the 32-bit world `work` over its whole bounds from `source` (16- or 32-bit, the same
// coordinates): 16-bit pixels widened by x 8, every pixel opaque, black where the source does not
// reach. The slit and scratch checks work on such copies.
void copySourceWidened(GWorldPtr source, GWorldPtr work);
