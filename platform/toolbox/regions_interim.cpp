// Rectangle-only stand-ins for the region calls the drawing layer uses, until the full region
// algebra replaces regions.cpp. Every region here is its bounding box.
#include <algorithm>

#include "platform/toolbox/memory.h"
#include "platform/toolbox/regions.h"

// Taking the bounds into a local rectangle first means dstRgn is written only after srcRgn has
// been read. A null or identical handle leaves both regions as they were.
void CopyRgn(RgnHandle srcRgn, RgnHandle dstRgn) {
    if (!srcRgn || !dstRgn || srcRgn == dstRgn) return;
    Rect b{};
    GetRegionBounds(srcRgn, &b);
    RectRgn(dstRgn, &b);
}

Boolean PtInRgn(Point pt, RgnHandle rgn) {
    if (!rgn) return kFalse;
    Rect b{};
    GetRegionBounds(rgn, &b);
    // Half-open on both axes: with left 10 and right 20, h 10 is inside and h 20 is not.
    return (pt.h >= b.left && pt.h < b.right && pt.v >= b.top && pt.v < b.bottom) ? kTrue : kFalse;
}

namespace q7n::rgn {

RowCursor::RowCursor(RgnHandle rgn) {
    rect_ = true;
    if (rgn) GetRegionBounds(rgn, &bbox_);
}

// The span views out_, which the next call clears and refills, so use one row's result before
// asking for another.
std::span<const Span> RowCursor::row(short v) {
    out_.clear();
    if (v >= bbox_.top && v < bbox_.bottom && bbox_.left < bbox_.right)
        out_.push_back(Span{bbox_.left, bbox_.right});
    return out_;
}

OSErr setFromOutline(RgnHandle rgn, std::span<const Edge> edges) {
    if (!rgn) return noErr;
    if (edges.empty()) {
        SetEmptyRgn(rgn);
        return noErr;
    }
    // Starting from a real point keeps zeros out of the minimum: one edge from v 2, h 3 to v 8, h
    // 5 gives top 2, left 3, bottom 8, right 5.
    Rect b{edges[0].from.v, edges[0].from.h, edges[0].from.v, edges[0].from.h};
    for (const Edge& e : edges)
        for (Point p : {e.from, e.to}) {
            b.top = std::min(b.top, p.v);
            b.left = std::min(b.left, p.h);
            b.bottom = std::max(b.bottom, p.v);
            b.right = std::max(b.right, p.h);
        }
    RectRgn(rgn, &b);
    return noErr;
}

} // namespace q7n::rgn
