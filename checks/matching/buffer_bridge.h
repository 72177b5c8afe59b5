// Buffer headers over world pixels, buffer copies of world rectangles, and the 16/32-bit pixel
// conversions between worlds and buffers.
//
// Ownership: GWorld2vImage_Buffer only lays a header over the world's pixels (the buffer borrows
// them and its holder never frees them); CopyWorld2Vimage, vimage2vimage and vimage2vimage16to32
// allocate a block the caller releases with free. Buffers allocated here have row bytes
// (bytes per pixel × width + 31) with the low four bits cleared.
//
// Pixel rules (vector and plain code alike):
//   16 → 32: A = 0xFF, R = red5 << 3, G = green5 << 3, B = blue5 << 3 (bit 15 ignored);
//   32 → 16: (R >> 3) << 10 | (G >> 3) << 5 | (B >> 3), bit 15 = 0, stored big-endian.
// The vector paths (SSE2, or SSSE3 byte shuffles when gHasSSE is 3) are chosen by gHasSSE and give
// the same bytes as the plain loops. Rectangles are clipped to the worlds and buffers involved;
// pixels outside the destination rectangle are never written.
#pragma once

#include "imaging/vimage/vimage.h"
#include "platform/toolbox/quickdraw.h"

// A header over the world's pixels: data = its first pixel (whatever the rectangle's corner),
// height and width of the rectangle, the world's row bytes. Returns the row bytes.
SInt32 GWorld2vImage_Buffer(GWorldPtr world, Rect rect, vImage_Buffer* buffer);

// A new zero-filled 32-bit buffer of the rectangle's size holding the world's pixels of the
// rectangle (16-bit worlds converted). paramErr for a missing world, an empty rectangle or a depth
// other than 16 and 32; memFullErr when the block is refused. The buffer is empty on failure.
OSErr CopyWorld2Vimage(GWorldPtr world, Rect rect, vImage_Buffer* buffer);

// The part of the source inside rect (clipped to the source) into a new buffer of the same pixel
// size (vimage2vimage) or of 32-bit pixels (vimage2vimage16to32). False, allocating nothing, when
// the clipped rectangle is empty or memory is refused.
Boolean vimage2vimage(const vImage_Buffer* src, vImage_Buffer* dst, Rect rect);
Boolean vimage2vimage16to32(const vImage_Buffer* src, vImage_Buffer* dst, Rect rect);

// 1-5-5-5 big-endian to ARGB8888 with the full-range rule: A = 0xFF when bit 15 is set, else 0;
// each channel floor((255 × c5 + 15) / 31). kvImageBufferSizeMismatch when the sizes differ.
vImage_Error vImageConvert_ARGB1555BEtoARGB8888(const vImage_Buffer* src, const vImage_Buffer* dest);

// World to world conversions over one rectangle (split in bands over the tasks), and between two
// rectangles (16 → 32 on the calling thread, 32 → 16 split).
void SSE_16to32World(GWorldPtr src16, GWorldPtr dst32, Rect rect);
void SSE_32to16World(GWorldPtr src32, GWorldPtr dst16, Rect rect);
void SSE_16to32WorldWorld(GWorldPtr src16, GWorldPtr dst32, Rect srcRect, Rect dstRect);
void SSE_32to16WorldWorld(GWorldPtr src32, GWorldPtr dst16, Rect srcRect, Rect dstRect);

// Buffer to buffer conversions between two rectangles in buffer coordinates, split in bands.
void SSE_vImage16to32(const vImage_Buffer* src16, const vImage_Buffer* dst32, Rect srcRect, Rect dstRect);
void SSE_vImage32to16(const vImage_Buffer* src32, const vImage_Buffer* dst16, Rect srcRect, Rect dstRect);

// Shift a 16-byte vector in place by count bytes towards higher (Left) or lower (Right) addresses,
// filling with zeros; counts other than 2, 4, ..., 14 leave it unchanged.
void SSEByteShiftLeft(void* vector, short count);
void SSEByteShiftRight(void* vector, short count);
