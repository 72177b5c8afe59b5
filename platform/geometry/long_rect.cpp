// The algebra of 32-bit board and stage rectangles.
#include "platform/geometry/long_rect.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <utility>

#include "platform/geometry/rect_order_impl.h"

void SetLongRect(LongRect* r, SInt32 left, SInt32 top, SInt32 right, SInt32 bottom) {
    *r = LongRect{left, top, right, bottom};
}

void SetLongPt(LongPoint* p, SInt32 h, SInt32 v) {
    *p = LongPoint{h, v};
}

// The half is cut toward zero: edges 0 and 5 give 2, edges -5 and 0 give -2.
LongPoint LongRect2Center(LongRect r) {
    // Summed in 64 bits so that far-apart edges do not overflow; the centre itself always fits.
    return LongPoint{SInt32((std::int64_t(r.left) + r.right) / 2),
                     SInt32((std::int64_t(r.top) + r.bottom) / 2)};
}

Boolean LongPtInRect(LongPoint p, const LongRect* r) {
    return p.h >= r->left && p.h < r->right && p.v >= r->top && p.v < r->bottom;
}

Boolean LongPtInRect(Point p, const LongRect* r) {
    return LongPtInRect(LongPoint{p.h, p.v}, r);
}

namespace {

// One axis of the intersection: the low edge, or `none` when a lies wholly past b.
// 32-bit sums wrap as the stored fields always did, without undefined behaviour.
SInt32 add(SInt32 a, SInt32 b) {
    // Unsigned addition wraps by definition: the largest value plus 1 becomes the smallest.
    return SInt32(UInt32(a) + UInt32(b));
}
SInt32 sub(SInt32 a, SInt32 b) {
    return SInt32(UInt32(a) - UInt32(b));
}

// A float result stored into a 32-bit field, clamped where it cannot be held.
// nearbyint rounds to nearest with ties to even, the rounding of the stored values.
SInt32 toLong(float x) {
    x = std::nearbyint(x);
    // The range is tested before the cast, since converting a float that does not fit is
    // undefined. The negated form sends NaN to INT_MIN.
    if (!(x > -2147483648.0f)) return INT_MIN;
    if (!(x < 2147483648.0f)) return INT_MAX;
    return SInt32(x);
}

// The larger of the two low edges. Against b from 0 to 10, a low edge of -3 gives 0, 5 gives 5,
// and 12 gives `none`.
template <typename T> T sectLow(T aLo, T bLo, T bHi, T none) {
    return aLo < bLo ? bLo : aLo < bHi ? aLo : none;
}
// The mirror image for the high edge: the smaller of the two, or `none` when a ends at or before
// b's low edge.
template <typename T> T sectHigh(T aHi, T bLo, T bHi, T none) {
    return aHi > bHi ? bHi : aHi > bLo ? aHi : none;
}

} // namespace

// The `none` values make a missing overlap an empty result. With a from 12 to 20 and b from 0 to
// 10, left becomes INT_MAX and right 10, so the answer is false. The rectangle is written in that
// case too, and since it is computed first, out may be a or b.
Boolean SectLongRect(const LongRect* a, const LongRect* b, LongRect* out) {
    LongRect s{sectLow(a->left, b->left, b->right, SInt32(INT_MAX)),
               sectLow(a->top, b->top, b->bottom, SInt32(INT_MAX)),
               sectHigh(a->right, b->left, b->right, SInt32(-1)),
               sectHigh(a->bottom, b->top, b->bottom, SInt32(-1))};
    *out = s;
    bool allZero = s.left == 0 && s.top == 0 && s.right == 0 && s.bottom == 0;
    return s.left < s.right && s.top < s.bottom && !allZero;
}

// Each edge ends up between b's own edges or at a `none` value of 32767 or -32767, so the casts to
// short lose nothing however large a is.
Boolean LongSectRect(const LongRect* a, const Rect* b, Rect* out) {
    SInt32 left = sectLow(a->left, SInt32(b->left), SInt32(b->right), SInt32(32767));
    SInt32 top = sectLow(a->top, SInt32(b->top), SInt32(b->bottom), SInt32(32767));
    SInt32 right = sectHigh(a->right, SInt32(b->left), SInt32(b->right), SInt32(-32767));
    SInt32 bottom = sectHigh(a->bottom, SInt32(b->top), SInt32(b->bottom), SInt32(-32767));
    *out = Rect{short(top), short(left), short(bottom), short(right)};
    return out->left < out->right && out->top < out->bottom;
}

Boolean EmptyLongRect(const LongRect* r) {
    bool allZero = r->left == 0 && r->top == 0 && r->right == 0 && r->bottom == 0;
    return allZero || r->left >= r->right || r->top >= r->bottom;
}

// Positive amounts shrink the rectangle, negative ones grow it. The result is true when nothing is
// left: a width of 10 inset by 5 makes left equal to right.
Boolean InsetLongRect(LongRect* r, SInt32 dh, SInt32 dv) {
    r->left = add(r->left, dh);
    r->right = sub(r->right, dh);
    r->top = add(r->top, dv);
    r->bottom = sub(r->bottom, dv);
    return EmptyLongRect(r);
}

LongRect* OffsetLongRect(LongRect* r, SInt32 dh, SInt32 dv) {
    r->left = add(r->left, dh);
    r->right = add(r->right, dh);
    r->top = add(r->top, dv);
    r->bottom = add(r->bottom, dv);
    return r;
}

Boolean EqualLongRect(const LongRect* a, const LongRect* b) {
    return a->left == b->left && a->top == b->top && a->right == b->right && a->bottom == b->bottom;
}

Boolean FitLongRect(LongRect* r) {
    return q7n::geometry::orderEdges(r);
}

// The casts keep just 16 bits, so the edges must already lie within -32768 to 32767. The order
// also changes here, from left first to top first.
Rect LongRectToRect(const LongRect* r) {
    return Rect{short(r->top), short(r->left), short(r->bottom), short(r->right)};
}
Rect LongRect2Rect(LongRect r) {
    return LongRectToRect(&r);
}

LongRect RectToLongRect(const Rect* r) {
    return LongRect{r->left, r->top, r->right, r->bottom};
}
LongRect Rect2LongRect(Rect r) {
    return RectToLongRect(&r);
}

// Compares edges alone, so a rectangle equal to b counts as inside.
Boolean LongRectInRect(const LongRect* a, const Rect* b) {
    return a->left >= b->left && a->top >= b->top && a->right <= b->right && a->bottom <= b->bottom;
}

Boolean LongRectInLongRect(const LongRect* a, const LongRect* b) {
    return a->left >= b->left && a->top >= b->top && a->right <= b->right && a->bottom <= b->bottom;
}

// Takes the edges as they are, without leaving out empty rectangles: an input of four zeros
// stretches the result to the origin.
void UnionLongRect(const LongRect* a, const LongRect* b, LongRect* out) {
    *out = LongRect{std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right),
                    std::max(a->bottom, b->bottom)};
}

// Moves r from the coordinates of one rectangle to those of another. Mapping 0 to 100 onto 200 to
// 400 gives a scale of 2, so edges 10 and 30 become 220 and 260.
void MapLongRect(LongRect* r, const LongRect* from, const LongRect* to) {
    float fw = float(std::int64_t(from->right) - from->left);
    float fh = float(std::int64_t(from->bottom) - from->top);
    // Without a width or height there is no scale to divide by, and r stays unchanged.
    if (fw == 0 || fh == 0) return;
    float sx = float(std::int64_t(to->right) - to->left) / fw;
    float sy = float(std::int64_t(to->bottom) - to->top) / fh;
    float l = float(to->left) + float(std::int64_t(r->left) - from->left) * sx;
    float t = float(to->top) + float(std::int64_t(r->top) - from->top) * sy;
    // Builds on the unrounded left edge, so each edge is rounded once, at the end.
    float rr = l + float(std::int64_t(r->right) - r->left) * sx;
    float b = t + float(std::int64_t(r->bottom) - r->top) * sy;
    *r = LongRect{toLong(l), toLong(t), toLong(rr), toLong(b)};
}
