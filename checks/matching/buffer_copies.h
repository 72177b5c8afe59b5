// Buffer copies, clipping, pasting, scaling and painting of 32-bit ARGB buffers.
//
// Buffers made here own a heap block the caller releases with free. Copies keep the source's row
// bytes; vImageScale, vImaClip and vImage_square_ARGB_data use (4 × width + 15) with the low four
// bits cleared. vImageScale and vImaClip free the buffer's old block, so they take only buffers
// that own their pixels. Rectangles are in buffer coordinates (row 0, column 0 at data). The
// _ARGB8888 operations answer 0, kvImageInvalidParameter (-21773) or kvImageBufferSizeMismatch
// (-21774) and change nothing when they refuse.
#pragma once

#include "imaging/vimage/vimage.h"
#include "platform/base/mac_types.h"
#include "platform/geometry/geometry_types.h"

Boolean copyVimage(const vImage_Buffer* src, vImage_Buffer* dst);
Boolean copyVimageClear(const vImage_Buffer* src, vImage_Buffer* dst);
Boolean vImageCopy(const vImage_Buffer* src, vImage_Buffer* dst);
Boolean vImageCopyClear(const vImage_Buffer* src, vImage_Buffer* dst);

// Replaces the buffer by its part inside rect; false (buffer unchanged) when that part is empty or
// memory is refused.
Boolean vImaClip(vImage_Buffer* buffer, Rect rect);

// Source pixel (x, y) to destination pixel (point.h + x, point.v + y), skipping what falls outside.
void vImagePaste(const vImage_Buffer* src, const vImage_Buffer* dst, Point point);
// sourceRect of the source into destinationRect of the destination, both clipped to their buffers,
// the destination cut to the source rectangle's size.
void vImagePaste(const vImage_Buffer* src, const vImage_Buffer* dst, Rect srcRect, Rect dstRect);
// A destination-sized piece of the source at (rect.left, rect.top), clipped to the source, placed at
// the destination's top-left corner.
void vImageCopyBits(const vImage_Buffer* src, const vImage_Buffer* dst, Rect rect);

// Rescales in place by factor (sizes to the nearest integer, ties to even). False, buffer unchanged,
// for a size that comes out 0 or refused memory.
Boolean vImageScale(vImage_Buffer* buffer, double factor);
// A new block with the buffer scaled to n × n (row bytes (4n + 15) & ~15); null when refused.
void* vImage_square_ARGB_data(const vImage_Buffer* buffer, int n);

vImage_Error vImageCopyData(const vImage_Buffer* src, const vImage_Buffer* dst, int bytesPerPixel);
vImage_Error vImageCopyArea_ARGB8888(const vImage_Buffer* src, const vImage_Buffer* dst, long srcX, long srcY,
                                     long dstX, long dstY, long width, long height);
vImage_Error vImagePaint_ARGB8888(const vImage_Buffer* buffer, UInt8 alpha, UInt8 red, UInt8 green,
                                  UInt8 blue);
// The rectangle must lie inside the buffer: one that does not is refused (-21773).
vImage_Error vImagePaintRect_ARGB8888(const vImage_Buffer* buffer, LongRect rect, UInt8 alpha, UInt8 red,
                                      UInt8 green, UInt8 blue);
vImage_Error vImageAddMax_ARGB8888(const vImage_Buffer* src, const vImage_Buffer* dst);
