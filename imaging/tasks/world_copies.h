// World copies: rectangle copies that bypass the copy emulation where the layout allows (plain row
// moves, 16-byte vector moves, split over the worker task pool), whole-world copies and swaps, the
// half-turn copy, conversions between worlds and vImage buffers, and the live-frame copy into the
// board view.
//
// Every copy here stays inside the pixel memory of both worlds: rectangles that leave a world's
// bounds are trimmed (or handed to the copy emulation, which clips), never walked past the edge.
// The vector paths (gHasSSE) give the same bytes as their plain twins.
//
// CopyWorld, SwapWorld and the live-frame copy split their work band by band over the worker pool
// (mp_tasks.h) while it is open; otherwise, and from inside a task, they run on the calling thread.
#pragma once

#include "imaging/pixels/live_view_worlds.h"
#include "imaging/pixels/pixels.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/vimage_buffer.h"

// Rectangle copies.
void myCopyBits(PixMapHandle src, PixMapHandle dst, const Rect* srcRect, const Rect* dstRect, short mode,
                RgnHandle mask);
void CopyBitsScale(PixMapHandle src, PixMapHandle dst, const Rect* srcRect, const Rect* dstRect, short mode,
                   RgnHandle mask);
void CopyBits1n(PixMapHandle src, PixMapHandle dst, const Rect* srcRect, const Rect* dstRect, short n);

// Whole worlds.
void CopyWorld(GWorldPtr a, GWorldPtr b);
void SwapWorld(GWorldPtr a, GWorldPtr b);
void VecCopyWorld(GWorldPtr a, GWorldPtr b);
void VecSwapWorld(GWorldPtr a, GWorldPtr b);
// ra of a into b from rb's top-left (ra's size).
void VecCopyWorld(GWorldPtr a, GWorldPtr b, Rect ra, Rect rb);
void VecSwapWorld(GWorldPtr a, GWorldPtr b, Rect ra, Rect rb);
// ra of a into b turned by 180 degrees, written backward from rb's bottom-right pixel; ra's size.
// Nothing when either rectangle leaves its world.
void CopyWorld180(GWorldPtr a, GWorldPtr b, Rect ra, Rect rb);
void CopyGWorld(GWorldPtr src, GWorldPtr dst);
void CopyGWorldWithRect(GWorldPtr src, const Rect* srcRect, GWorldPtr dst, const Rect* dstRect);
// Alpha 255 and c8 = (c5 × 255 + 15) / 31 per channel.
void CopyGWorld16To32(GWorldPtr src16, GWorldPtr dst32);
// A new 32-bit world (0, 0, height, width) holding the buffer's pixels; the caller disposes of it
// with DisposeGWorld. None for no buffer or no data.
GWorldPtr vImage2GWorld(const vImage_Buffer* buffer);
// New zero-filled memory (a pointer the caller frees with DisposePtr) holding the world's pixels
// as 32-bit rows (16-bit worlds widened by bit replication); row bytes (width × 4 + 31) & ~15.
void GWorld2vImage(GWorldPtr world, vImage_Buffer* out);

// The live frame into the board view: 1:1 from gZoomRect's top-left when gNowDZoom2 is 1, else the
// whole frame at half scale. Returns the zoom state. Only the part of the view the frame covers is
// written.
short VDWorld2World();
short VDWorld2WorldToCenter();
void VDWorld2World(GWorldPtr src, GWorldPtr dst);
void gVDWorld2TogWorld2();
// Copies r's rows and columns between two walks (source steps may be doubled for the half scale);
// at the end both pixPtr fields point at the row after the last.
void VDWorld2WorldLoop(PixBases* src, PixBases* dst, Rect r);
// Row kernels: count destination pixels per call, 16-bit pixels taking every second source pixel
// (x2) or each one (x1), and their 32-bit forms.
void SSE_VDWorld2WorldLoop16x2(const UInt8* src, UInt8* dst, long count);
void SSE_VDWorld2WorldLoop16x1(const UInt8* src, UInt8* dst, long count);
void SSE_VDWorld2WorldLoop32x2(const UInt8* src, UInt8* dst, long count);
void SSE_VDWorld2WorldLoop32x1(const UInt8* src, UInt8* dst, long count);
