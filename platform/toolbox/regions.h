// Regions of the toolbox: arbitrary pixel sets in the classic scan-line format (see
// quickdraw_types.h), with their set operations, tests and conversions.
//
// Region handles are ordinary handles of the handle table, so a region can be stored,
// copied with HandToHand and given to code that reads the classic format. QDError() reports
// the result of the last region call (regionTooBigErr when a result would pass 32,767 bytes).
//
// Every region this layer writes is normalised: an empty region is 10 bytes with bounds
// (0, 0, 0, 0), a rectangle is 10 bytes with its bounds, and any other shape carries the minimal
// scan-line data (a line only where the shape changes, each inversion point once) with tight
// bounds. Two equal shapes therefore have equal bytes.
//
// Reading is defensive: a handle shorter than its rgnSize, an rgnSize between 1 and 9 or odd, or
// scan-line data that runs past rgnSize, is out of order, or leaves spans open at its end counts
// as damaged. A call given a damaged region sets QDError() to paramErr, leaves its destination
// alone and answers as for an empty region. A first word of 0 reads as the empty region (the
// mask layer above writes that form). Bounds stored in a non-rectangular region are not
// trusted: the scan lines decide the shape.
//
// Coordinates of scan-line data stop at 32,766 because 0x7FFF marks the ends of lines; a
// non-rectangular result reaching past that is cut there. Rectangular regions keep the whole
// range (the wide-open clip -32767 ... 32767 is one).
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

// Notes on the calls below, where the toolbox leaves room:
//  - A destination may be the same handle as a source.
//  - InsetRgn moves every edge inwards: positive dh, dv shrink (erosion), negative ones grow
//    (dilation); the shape is first treated horizontally by dh, then vertically by dv. A shape
//    that vanishes leaves the empty region.
//  - MapRgn maps every coordinate as MapPt does: to.left + (h - from.left) * width(to) /
//    width(from), truncated, and likewise vertically; an empty from leaves the region unchanged
//    (paramErr), an empty to empties it.
//  - RectInRgn answers whether the rectangle shares a pixel with the region (not just with its
//    bounds); PtInRgn whether the pixel whose top-left corner is pt belongs to it.
//  - BitMapToRegion takes the set bits of a one-bit map inside its bounds; paramErr for a missing
//    map or rows too short for the bounds.
//  - HandleToRgn reads classic region data from any handle and writes its normalised form into
//    region; damaged data gives paramErr and leaves region unchanged.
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

// Walks a region's rows in ascending order, for clipping drawing row by row. The region is read
// (and checked) once, when the cursor is made; later changes to the handle are not seen. A row
// costs nothing while the shape does not change and O(spans) where it does; after the first
// rows no memory is allocated. Asking for a row above the previous one starts again from the
// top, so it stays correct, only slower.
class RowCursor {
public:
    explicit RowCursor(RgnHandle rgn);
    // The spans of row v, ascending; valid until the next call.
    std::span<const Span> row(short v);
    // Tight bounds of the region's pixels, (0, 0, 0, 0) when it has none (or is damaged).
    Rect bounds() const { return bbox_; }
    bool empty() const { return bbox_.top >= bbox_.bottom; }

private:
    void restart();
    void applyLine();

    std::vector<short> data_; // normalised scan lines: v, points..., 0x7FFF per line
    std::size_t pos_ = 0;     // next line of data_ to apply
    bool rect_ = false;
    bool started_ = false;
    short lastV_ = 0;
    Rect bbox_{};
    std::vector<Span> cur_; // spans of the rows from the last applied line on
    std::vector<Span> out_; // scratch for the next state
};

// Sets rgn to the union of rows of spans; rows must come in ascending v, spans in ascending h
// and not overlapping (touching spans join, empty ones are ignored); rows not listed are empty.
// Returns noErr or regionTooBigErr (rgn then empty); paramErr, with rgn unchanged, when the
// rows or spans are out of order.
OSErr setFromRows(RgnHandle rgn, std::span<const std::pair<short, std::vector<Span>>> rows);

// An outline segment between pixel corners, for regions recorded by OpenRgn and for polygons.
// Coordinates name grid lines: pixel (h, v) covers h ... h + 1 across and v ... v + 1 down.
struct Edge {
    Point from;
    Point to;
};
// Sets rgn to the pixels enclosed by the outline, by the even-odd rule with the toolbox's
// convention: pixel (h, v) is inside when its top-left corner (h, v) is. Each row v is sampled
// along the grid line y = v; an edge crosses it when v lies in [min(y), max(y)) of the edge (so a
// shared vertex counts once and horizontal edges count never), at x rounded up to a whole column;
// the pixel is inside when the number of crossings at x <= h is odd. The outline of a rectangle
// (left, top) - (right, bottom) thus gives exactly the rectangle's pixels, and a polygon gives the
// pixels the toolbox paints for it. The edges may come in any order; on a row where an outline
// that is not closed leaves an odd count, the rightmost crossing is ignored. Returns noErr, or
// regionTooBigErr (rgn then empty).
OSErr setFromOutline(RgnHandle rgn, std::span<const Edge> edges);

} // namespace q7n::rgn
