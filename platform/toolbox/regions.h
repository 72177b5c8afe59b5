// Regions of the toolbox: arbitrary pixel sets in the classic scan-line format (see
// quickdraw_types.h), with their set operations, tests and conversions.
//
// Region handles are ordinary handles of the handle table, so a region can be stored,
// copied with HandToHand and given to code that reads the classic format. QDError() reports
// the result of the last region call (regionTooBigErr when a result would pass 32,767 bytes).
#pragma once

#include <functional>
#include <span>
#include <utility>
#include <vector>

#include "platform/toolbox/quickdraw_types.h"

enum : OSErr {
    regionTooBigErr = -500,
    rgnOverflowErr = -147,
    insufficientStackErr = -149,
    pixmapTooDeepErr = -148,
};

OSErr QDError();

RgnHandle NewRgn();
void DisposeRgn(RgnHandle rgn);
void CopyRgn(RgnHandle srcRgn, RgnHandle dstRgn);
void SetEmptyRgn(RgnHandle rgn);
void SetRectRgn(RgnHandle rgn, short left, short top, short right, short bottom);
void RectRgn(RgnHandle rgn, const Rect* r);
void OffsetRgn(RgnHandle rgn, short dh, short dv);
void InsetRgn(RgnHandle rgn, short dh, short dv);
void SectRgn(RgnHandle srcRgnA, RgnHandle srcRgnB, RgnHandle dstRgn);
void UnionRgn(RgnHandle srcRgnA, RgnHandle srcRgnB, RgnHandle dstRgn);
void DiffRgn(RgnHandle srcRgnA, RgnHandle srcRgnB, RgnHandle dstRgn);
void XorRgn(RgnHandle srcRgnA, RgnHandle srcRgnB, RgnHandle dstRgn);
Boolean RectInRgn(const Rect* r, RgnHandle rgn);
Boolean EqualRgn(RgnHandle rgnA, RgnHandle rgnB);
Boolean EmptyRgn(RgnHandle rgn);
Boolean PtInRgn(Point pt, RgnHandle rgn);
void MapRgn(RgnHandle rgn, const Rect* srcRect, const Rect* dstRect);
OSErr BitMapToRegion(RgnHandle region, const BitMap* bMap);
OSStatus HandleToRgn(Handle oldRegion, RgnHandle region);
Boolean IsRegionRectangular(RgnHandle region);
Rect* GetRegionBounds(RgnHandle region, Rect* bounds);

namespace q7n::rgn {

// A run of pixels [h0, h1) on one row.
struct Span {
    short h0;
    short h1;
};

// Calls f(v, spans) for every row of the region that holds pixels, top to bottom, with the
// row's spans in ascending order.
void forEachRow(RgnHandle rgn, const std::function<void(short v, std::span<const Span> spans)>& f);

// Walks a region's rows in ascending order, for clipping drawing row by row.
class RowCursor {
public:
    explicit RowCursor(RgnHandle rgn);
    // The spans of row v; rows must be asked for in ascending order.
    std::span<const Span> row(short v);

private:
    struct Impl;
    std::vector<short> data_;
    std::size_t pos_ = 0;
    short nextV_ = 0;
    bool rect_ = false;
    Rect bbox_{};
    std::vector<Span> cur_;
    std::vector<Span> out_;
};

// Sets rgn to the union of rows of spans; rows must come in ascending v, spans in ascending h
// and not overlapping. Returns noErr or regionTooBigErr (rgn then empty).
OSErr setFromRows(RgnHandle rgn, std::span<const std::pair<short, std::vector<Span>>> rows);

// An outline segment between pixel corners, for regions recorded by OpenRgn and for polygons.
struct Edge {
    Point from;
    Point to;
};
// Sets rgn to the pixels enclosed by the outline, by the even-odd rule with the toolbox's
// convention (a pixel is inside when its top-left corner's row crossing count is odd).
OSErr setFromOutline(RgnHandle rgn, std::span<const Edge> edges);

} // namespace q7n::rgn
