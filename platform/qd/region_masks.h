// Regions as mask images: a region becomes a 32-bit mask (A, R, G, B bytes; inside pixels 0xFF in
// all four bytes, outside 0) over its bounds, and a mask becomes a classic region again. Around the
// two conversions stand the `_mm` region calls (set operations, offsetting, insetting, mapping,
// hit tests, drawing), and the stored form of a region inside program files.
//
// Region handles read here come in three forms, told apart by their first 16-bit word (host
// order): 0 the empty region, 10 a rectangle (bounds only), more than 10 the classic scan-line
// form of regions.h, and 2 the large form (a 32-bit size at byte 2, the bounds at byte 6, then
// 32-bit records after the marker 0x80000000). Regions made here are always classic, with at
// most kMaxMaskRgnEntries 16-bit words of scan-line data.
//
// A region "has content" when its handle exists, its first word is not 0 and its bounds are
// neither empty nor the wide-open rectangle (top -32767, bottom 32767, right 32767).
//
// Mask buffers filled here own their pixels: free them with std::free(buffer.data).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/qd/cg_context.h"
#include "platform/toolbox/quickdraw_types.h"
#include "platform/toolbox/vimage_buffer.h"

constexpr int kMaxMaskRgnEntries = 16000;

// Conversions.
// Mask of a region with content over its bounds: 1, or 0 (buffer untouched) for a region without
// content or when the pixels cannot be had.
int Rgn2Vimage_Buffer(RgnHandle region, vImage_Buffer* buffer);
// New classic region of the mask's inside pixels (alpha byte not 0); the mask's top-left pixel is
// bounds' top-left. Null when the region would need kMaxMaskRgnEntries entries or more.
RgnHandle vImage2Region(const vImage_Buffer* mask, const Rect* bounds);
// A 32-bit buffer of width x height pixels, cleared; row bytes (width * 4 + 31) & ~15. 0 when
// either size is 0, the size is beyond the frame limit (frame_limits.h) or the pixels cannot be
// had.
int makeMaskBuffer(long width, long height, vImage_Buffer* buffer);
void clearVimage_Buffer(vImage_Buffer* buffer);
// The outline of a mask of at least 4 x 4 pixels: inside pixels touching the outside or the edge
// keep alpha 255, every other pixel gets alpha 0 (its colour bytes stay).
void FrameRgn_Frame(vImage_Buffer* mask);
// An 8-bit image mask over the region's bounds (rows padded to a multiple of 16 bytes): sample 0
// inside, so that paint passes there, and 255 outside. Null for a region without content. The
// caller releases it. Regions in the large form go through NewRgn2CGImageMask, which reads every
// form.
CGImageRef Rgn2CGImageMask(RgnHandle region);
CGImageRef NewRgn2CGImageMask(RgnHandle region);

// Queries.
long GetReginType_mm(RgnHandle region);
long GetRegionSize_mm(RgnHandle region);
void GetRegionBounds_mm(RgnHandle region, Rect* bounds);
RgnHandle getRgnHandle_mm(RgnHandle region);
Boolean EmptyRgn_mm(RgnHandle region);
void testRgn(RgnHandle region);
RgnHandle getClipRgn(CGrafPtr port);
long getClipRect_mm(CGrafPtr port, Rect* rect);

// Shape regions (new handles; null when the region cannot be made).
RgnHandle rect2rgn_mm(const Rect* rect);
RgnHandle ovale2rgn_mm(const Rect* rect);
RgnHandle poly2rgn_mm(PolyHandle polygon);

// Region calls on handles.
RgnHandle NewRgn_mm();
void DisposeRgn_mm(RgnHandle region);
void CopyRgn_mm(RgnHandle src, RgnHandle dst);
void RectRgn_mm(RgnHandle region, const Rect* rect);
void SetRectRgn_mm(RgnHandle region, short left, short top, short right, short bottom);
void SetEmptyRgn_mm(RgnHandle region);
// Set operations: nothing unless both regions have content (SectRgn_mm then sets d to the
// rectangle (0, 0, 0, 0) and answers false; it answers true when d has content afterwards). A
// result that would pass the entry limit leaves d unchanged.
void UnionRgn_mm(RgnHandle a, RgnHandle b, RgnHandle d);
Boolean SectRgn_mm(RgnHandle a, RgnHandle b, RgnHandle d);
void DiffRgn_mm(RgnHandle a, RgnHandle b, RgnHandle d);
void XorRgn_mm(RgnHandle a, RgnHandle b, RgnHandle d);
void OffsetRgn_mm(RgnHandle region, short dh, short dv);
// The mask drawn scaled into the bounds inset by (dh, dv); a collapsed side keeps one pixel in
// its middle.
void InsetRgn_mm(RgnHandle region, short dh, short dv);
// The mask drawn scaled into the region's bounds mapped from `from` to `to`.
void MapRgn_mm(RgnHandle region, const Rect* from, const Rect* to);
// The mask drawn scaled into new bounds.
void ResizeRgn_mm(RgnHandle region, const Rect* bounds);
// The region becomes its bounding rectangle minus the rectangles, each grown by 8 on every side;
// the first empty rectangle ends the list.
void SubRgnRects_mm(RgnHandle region, const Rect* rects, short count);
Boolean PtInRgn_mm(Point point, RgnHandle region);
// Whether rect meets the region's bounds (the shape is not examined).
Boolean RectInRgn_mm(const Rect* rect, RgnHandle region);
// Whether both regions hold the same pixels (two regions without content are equal).
Boolean EqualRgn_mm(RgnHandle a, RgnHandle b);

// Drawing of region masks into the toolbox's current port (or the given port), source over, the
// mask colour being white unless given.
void FrameRgn_mm(RgnHandle region);
void PaintRgn_mm(RgnHandle region);
void PaintRgn_mm(CGrafPtr port, RgnHandle region, float red, float green, float blue);
void InvertRgn_mm(RgnHandle region);
// The picture (PNG or QuickDraw data) scaled into rect, nearest pixel, drawn into the toolbox's
// current port; with a region that has content, the region's mask (at the region's place) is the
// picture's alpha, so only the part inside the region shows.
void DrawMaskPicture_mm(PicHandle picture, const Rect* rect, RgnHandle region);

// Polygon mapping: every point from rectangle `from` to rectangle `to` in floating point,
// truncated; then the polygon's bounds are recomputed.
void _MapPoly(PolyHandle polygon, const Rect* from, const Rect* to);

namespace q7n::rgn {

// The stored form of a region inside a file: the classic layout, every 16-bit field big-endian
// (size, bounds top, left, bottom, right, then the scan-line words). Regions in the large form
// are stored as their classic equivalent.
std::vector<std::uint8_t> writeStoredRegion(RgnHandle region);
// A new region from stored bytes; null when the bytes are short, the size field is out of range,
// the scan lines are damaged or the bounds (those of its runs) are beyond the frame limit
// (frame_limits.h). Bytes after the region's size are not read.
RgnHandle readStoredRegion(std::span<const std::uint8_t> bytes);

} // namespace q7n::rgn
