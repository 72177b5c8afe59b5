// Rectangle and point arithmetic, mapping between rectangles, and local and global coordinates.
//
// Rectangles are top, left, bottom, right with right and bottom exclusive; a rectangle whose
// right is not beyond its left, or whose bottom is not below its top, is empty.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/toolbox/quickdraw.h"

namespace {

// Works on 16-bit rectangles and points, widening to long where clamping is wanted and casting
// straight back to short where a plain sum may wrap. EmptyRect decides emptiness for InsetRect and
// SectRect, which turn an empty result into a zero rectangle. Mapping runs from MapRect through
// MapPt to mapCoord, one axis at a time. LocalToGlobal and GlobalToLocal undo each other through
// the bounds of the current port's pixel map, the only outside state used here.
short geomClampShort(long x) {
    return short(std::clamp<long>(x, -32768, 32767));
}

// x mapped from [s0, s1) onto [d0, d1); an empty source leaves the offset unscaled.
short mapCoord(short x, short s0, short s1, short d0, short d1) {
    long sw = long(s1) - s0, dw = long(d1) - d0;
    if (sw == 0) return geomClampShort(long(x) - s0 + d0);
    // Offset 5 of a source 10 wide lands halfway: x 15 from [10, 20) onto [100, 200) gives 5 * 100
    // / 10 + 100 = 150. Points outside the source extrapolate.
    return geomClampShort((long(x) - s0) * dw / sw + d0);
}

GrafPtr current() {
    GrafPtr p = nullptr;
    GetPort(&p);
    return p;
}

} // namespace

void SetRect(Rect* r, short left, short top, short right, short bottom) {
    // The arguments come left first, but the structure stores top first.
    if (r) *r = Rect{top, left, bottom, right};
}

// The sums wrap to 16 bits instead of clamping: 32767 moved by 1 becomes -32768.
void OffsetRect(Rect* r, short dh, short dv) {
    if (!r) return;
    r->left = short(r->left + dh);
    r->right = short(r->right + dh);
    r->top = short(r->top + dv);
    r->bottom = short(r->bottom + dv);
}

void InsetRect(Rect* r, short dh, short dv) {
    if (!r) return;
    // Clamping keeps a large inset from wrapping round into a rectangle that looks non-empty.
    // Negative insets grow the rectangle.
    Rect n{geomClampShort(long(r->top) + dv), geomClampShort(long(r->left) + dh),
           geomClampShort(long(r->bottom) - dv), geomClampShort(long(r->right) - dh)};
    *r = EmptyRect(&n) ? Rect{0, 0, 0, 0} : n;
}

Boolean SectRect(const Rect* a, const Rect* b, Rect* dst) {
    if (!a || !b) return kFalse;
    // The overlap is built in a local, so dst may be a or b. Rectangles that only touch, such as
    // [0, 10) and [10, 20), do not intersect.
    Rect s{std::max(a->top, b->top), std::max(a->left, b->left), std::min(a->bottom, b->bottom),
           std::min(a->right, b->right)};
    bool empty = EmptyRect(&s);
    if (dst) *dst = empty ? Rect{0, 0, 0, 0} : s;
    return empty ? kFalse : kTrue;
}

void UnionRect(const Rect* a, const Rect* b, Rect* dst) {
    if (!a || !b || !dst) return;
    *dst = Rect{std::min(a->top, b->top), std::min(a->left, b->left), std::max(a->bottom, b->bottom),
                std::max(a->right, b->right)};
}

Boolean EmptyRect(const Rect* r) {
    return (!r || r->right <= r->left || r->bottom <= r->top) ? kTrue : kFalse;
}

Boolean EqualRect(const Rect* a, const Rect* b) {
    if (!a || !b) return kFalse;
    return (a->top == b->top && a->left == b->left && a->bottom == b->bottom && a->right == b->right)
               ? kTrue
               : kFalse;
}

Boolean PtInRect(Point pt, const Rect* r) {
    if (!r) return kFalse;
    return (pt.h >= r->left && pt.h < r->right && pt.v >= r->top && pt.v < r->bottom) ? kTrue : kFalse;
}

// The corners may come in either order; two points sharing a row or column give an empty
// rectangle.
void Pt2Rect(Point a, Point b, Rect* dst) {
    if (!dst) return;
    *dst = Rect{std::min(a.v, b.v), std::min(a.h, b.h), std::max(a.v, b.v), std::max(a.h, b.h)};
}

void PtToAngle(const Rect* r, Point pt, short* angle) {
    if (!r || !angle) return;
    double cx = (double(r->left) + r->right) / 2.0, cy = (double(r->top) + r->bottom) / 2.0;
    // A half size of at least 1 keeps the divisions below defined for an empty rectangle.
    double hw = std::max(1.0, (double(r->right) - r->left) / 2.0);
    double hh = std::max(1.0, (double(r->bottom) - r->top) / 2.0);
    double dx = (pt.h - cx) / hw, dy = (pt.v - cy) / hh;
    // With v growing downwards, atan2(dx, -dy) puts 0 at the top and runs clockwise. Scaling by
    // the half sizes makes a corner 45 degrees in any proportions; the left middle gives -90,
    // folded to 270.
    long a = std::lround(std::atan2(dx, -dy) * 180.0 / std::numbers::pi);
    *angle = short(((a % 360) + 360) % 360);
}

void SetPt(Point* pt, short h, short v) {
    if (pt) *pt = Point{v, h};
}

void AddPt(Point src, Point* dst) {
    if (!dst) return;
    dst->h = short(dst->h + src.h);
    dst->v = short(dst->v + src.v);
}

void SubPt(Point src, Point* dst) {
    if (!dst) return;
    dst->h = short(dst->h - src.h);
    dst->v = short(dst->v - src.v);
}

Boolean EqualPt(Point a, Point b) {
    return (a.h == b.h && a.v == b.v) ? kTrue : kFalse;
}

void MapPt(Point* pt, const Rect* src, const Rect* dst) {
    if (!pt || !src || !dst) return;
    pt->h = mapCoord(pt->h, src->left, src->right, dst->left, dst->right);
    pt->v = mapCoord(pt->v, src->top, src->bottom, dst->top, dst->bottom);
}

void MapRect(Rect* r, const Rect* src, const Rect* dst) {
    if (!r || !src || !dst) return;
    // Right and bottom are mapped as edges, so rectangles sharing an edge still share it
    // afterwards.
    Point tl{r->top, r->left}, br{r->bottom, r->right};
    MapPt(&tl, src, dst);
    MapPt(&br, src, dst);
    *r = Rect{tl.v, tl.h, br.v, br.h};
}

void ScalePt(Point* pt, const Rect* src, const Rect* dst) {
    if (!pt || !src || !dst) return;
    auto scale = [](short x, long sw, long dw) {
        // The point is a size, so only the rectangles' extents count: 10 from width 100 to 50
        // becomes 5. A result below 1 is raised to 1.
        long s = sw == 0 ? x : long(x) * dw / sw;
        return geomClampShort(std::max<long>(s, 1));
    };
    pt->h = scale(pt->h, long(src->right) - src->left, long(dst->right) - dst->left);
    pt->v = scale(pt->v, long(src->bottom) - src->top, long(dst->bottom) - dst->top);
}

// The global origin is the top-left pixel of the port's pixel map.
void LocalToGlobal(Point* pt) {
    GrafPtr port = current();
    if (!pt || !port || !port->portPixMap || !*port->portPixMap) return;
    const Rect& b = (**port->portPixMap).bounds;
    // With bounds.left at -20, local 5 becomes global 25.
    pt->h = geomClampShort(long(pt->h) - b.left);
    pt->v = geomClampShort(long(pt->v) - b.top);
}

void GlobalToLocal(Point* pt) {
    GrafPtr port = current();
    if (!pt || !port || !port->portPixMap || !*port->portPixMap) return;
    const Rect& b = (**port->portPixMap).bounds;
    pt->h = geomClampShort(long(pt->h) + b.left);
    pt->v = geomClampShort(long(pt->v) + b.top);
}
