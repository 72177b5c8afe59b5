// Centring, fitting and scaling of 16-bit rectangles.
#include "platform/geometry/rect_geometry.h"

#include <algorithm>
#include <cmath>

#include "platform/base/not_yet.h"
#include "platform/geometry/fixed_math_impl.h"
#include "platform/geometry/rect_order_impl.h"
#include "platform/system/display.h"

namespace {

// The subtraction runs in int and is then cut to 16 bits, so a span above 32767 comes out
// negative: left -20000 and right 20000 give -25536, not 40000.
short width(const Rect* r) {
    return short(r->right - r->left);
}
short height(const Rect* r) {
    return short(r->bottom - r->top);
}

// Both edges of an axis move by the same amount, which keeps the size; each result is cut back to
// 16 bits.
void offset(Rect* r, int dh, int dv) {
    r->left = short(r->left + dh);
    r->right = short(r->right + dh);
    r->top = short(r->top + dv);
    r->bottom = short(r->bottom + dv);
}

bool pointIn(int h, int v, const Rect* r) {
    return h >= r->left && h < r->right && v >= r->top && v < r->bottom;
}

// Places a span of the given length about a centre, the first edge at centre - length / 2.
void placeSpan(short& lo, short& hi, int centre, int length) {
    // The far edge is built from the near one, so the length stays exact even when the halving
    // truncates: centre 10 and length 5 give 8 to 13.
    lo = short(centre - length / 2);
    hi = short(lo + length);
}

} // namespace

// The edges are added as int, so two large ones do not overflow a short. Point takes v first, then
// h.
Point Rect2Center(const Rect* r) {
    return Point{short((r->top + r->bottom) / 2), short((r->left + r->right) / 2)};
}

DoublePoint fRect2Center(const Rect* r) {
    return DoublePoint{(r->top + r->bottom) * 0.5, (r->left + r->right) * 0.5};
}

DoublePoint FloatRect2Center(const FloatRect* r) {
    // Widening to double before the addition keeps the low bits that a float sum could lose.
    return DoublePoint{(double(r->top) + r->bottom) * 0.5, (double(r->left) + r->right) * 0.5};
}

FloatRect* offsetFloatRect(FloatRect* r, float dx, float dy) {
    r->left += dx;
    r->right += dx;
    r->top += dy;
    r->bottom += dy;
    return r;
}

Boolean RectInRect(const Rect* a, const Rect* b) {
    return a->left >= b->left && a->top >= b->top && a->right <= b->right && a->bottom <= b->bottom;
}

// Only a's corners are looked at, so a rectangle that encloses b, or crosses it like a bar with
// its ends outside, also counts as out.
Boolean RectOutRect(const Rect* a, const Rect* b) {
    return !pointIn(a->left, a->top, b) && !pointIn(a->right, a->top, b) &&
           !pointIn(a->right, a->bottom, b) && !pointIn(a->left, a->bottom, b);
}

Boolean putInRectInRect(const Rect* outer, Rect* inner) {
    if (RectInRect(inner, outer)) return true;
    Rect s{std::max(inner->top, outer->top), std::max(inner->left, outer->left),
           std::min(inner->bottom, outer->bottom), std::min(inner->right, outer->right)};
    // While the two overlap, the distance from each inner edge to the shared part gives the shift.
    // Outer 0 to 100 and inner 90 to 120 share 90 to 100, so the shift is 0 + (100 - 120) = -20
    // and inner lands on 70 to 100.
    if (s.left < s.right && s.top < s.bottom) {
        // Both edge corrections are summed: an inner rectangle larger than the outer one is
        // pulled back on both sides at once and so stays where it was.
        offset(inner, (s.left - inner->left) + (s.right - inner->right),
               (s.top - inner->top) + (s.bottom - inner->bottom));
        return false;
    }
    // Without overlap, each axis that sticks out is aligned by itself, and an axis already within
    // the outer span stays put. A negative left distance means inner starts to the right of
    // outer's left edge, so the right edges are aligned instead: outer 0 to 100 and inner 150 to
    // 170 give -150, then 100 - 170 = -70, hence 80 to 100.
    int dh = 0, dv = 0;
    if (inner->left < outer->left || inner->right > outer->right) {
        dh = outer->left - inner->left;
        if (dh < 0) dh = outer->right - inner->right;
    }
    if (inner->top < outer->top || inner->bottom > outer->bottom) {
        dv = outer->top - inner->top;
        if (dv < 0) dv = outer->bottom - inner->bottom;
    }
    offset(inner, dh, dv);
    return false;
}

void InsetRect12(Rect* r) {
    // The centre must be read before placeSpan overwrites the edges. A span of 10 to 21 has centre
    // 15 and halved width 5, and becomes 13 to 18.
    Point c = Rect2Center(r);
    placeSpan(r->left, r->right, c.h, width(r) / 2);
    placeSpan(r->top, r->bottom, c.v, height(r) / 2);
}

void InsetRect21(Rect* r) {
    Point c = Rect2Center(r);
    placeSpan(r->left, r->right, c.h, width(r) * 2);
    placeSpan(r->top, r->bottom, c.v, height(r) * 2);
}

void InsetRectPercent(Rect* r, double percent) {
    // Leaving early matters: the half unit added below would otherwise shift even an unscaled
    // rectangle, for example 10 to 15 would come back as 9 to 14.
    if (percent == 100) return;
    double s = percent / 100;
    double w = width(r) * s + 0.5;
    double h = height(r) * s + 0.5;
    // The origin is worked out from the old edges, before r is overwritten with the new size at
    // (0, 0). At 50 percent, 10 to 20 gives w = 5.5 and dh = int(15 - 2.75) = 12, so the result is
    // 12 to 17.
    int dh = int((r->left + r->right) * 0.5 - w * 0.5);
    int dv = int((r->top + r->bottom) * 0.5 - h * 0.5);
    *r = Rect{0, 0, short(h), short(w)};
    offset(r, dh, dv);
}

void recenterScreen(Rect* r) {
    auto screen = q7n::display::mainDisplay().current();
    short w = width(r), h = height(r);
    *r = Rect{0, 0, h, w};
    // The old position plays no part; the screen's own origin is taken as (0, 0).
    offset(r, (screen.width - w) / 2, (screen.height - h) / 2);
}

void centerRectRect(const Rect* a, Rect* b) {
    // Both centres are truncated before they are subtracted, so half units drop out: a 0 to 10 and
    // b 0 to 5 give 5 - 2 = 3 and put b at 3 to 8.
    Point ca = Rect2Center(a), cb = Rect2Center(b);
    offset(b, ca.h - cb.h, ca.v - cb.v);
}

void centerRectRect_H(const Rect* a, Rect* b) {
    Point ca = Rect2Center(a), cb = Rect2Center(b);
    offset(b, ca.h - cb.h, 0);
}

void centerRectRect_V(const Rect* a, Rect* b) {
    Point ca = Rect2Center(a), cb = Rect2Center(b);
    offset(b, 0, ca.v - cb.v);
}

FloatRect fCenterRectRect(const Rect* a, const Rect* b) {
    DoublePoint ca = fRect2Center(a), cb = fRect2Center(b);
    // Here the half units survive: a 0 to 10 and b 0 to 5 give 5 - 2.5 = 2.5, so the result runs
    // from 2.5 to 7.5.
    double dh = ca.h - cb.h, dv = ca.v - cb.v;
    return FloatRect{float(b->left + dh), float(b->top + dv), float(b->right + dh), float(b->bottom + dv)};
}

void MoveRect(Rect* r, short h, short v) {
    Point c = Rect2Center(r);
    offset(r, h - c.h, v - c.v);
}

void MoveRect(Rect* r, Point p) {
    MoveRect(r, p.h, p.v);
}

void fMoveRect(Rect* r, double x, double y) {
    // nearbyint follows the default rounding mode: to nearest, ties to even.
    int dh = int(std::nearbyint(x - (r->left + r->right) * 0.5));
    // Rounding the offset rather than the edges keeps the size: 0 to 5 moved to centre 4 has
    // offset 1.5, which rounds to 2 and gives 2 to 7.
    int dv = int(std::nearbyint(y - (r->top + r->bottom) * 0.5));
    offset(r, dh, dv);
}

void fOffsetRect(Rect* r, double dh, double dv) {
    if (dh != 0) {
        // The width is saved before left changes. Only left is rounded and right is rebuilt from
        // it, so repeated fractional moves cannot stretch or shrink the rectangle.
        short w = width(r);
        r->left = short(r->left >= 0 ? std::trunc(r->left + dh + 0.5) : std::trunc(r->left + dh - 0.5));
        r->right = short(r->left + w);
    }
    if (dv != 0) {
        short h = height(r);
        r->top = short(r->top >= 0 ? std::trunc(r->top + dv + 0.5) : std::trunc(r->top + dv - 0.5));
        r->bottom = short(r->top + h);
    }
}

void shutUpRect(const Rect* frame, Rect* r) {
    namespace fx = q7n::fixed;
    if (width(r) > width(frame) || height(r) > height(frame)) {
        // The smaller ratio governs both axes, so the tighter one just fits: 200 by 50 in a frame
        // of 100 by 100 has ratios 0.5 and 2, and shrinks to 100 by 25.
        Fixed s = std::min(fx::ratio(width(frame), width(r)), fx::ratio(height(frame), height(r)));
        auto scale = [s](short c) { return short(fx::round(fx::mul(fx::fromInt(c), s))); };
        *r = Rect{scale(r->top), scale(r->left), scale(r->bottom), scale(r->right)};
    }
    short w = width(r), h = height(r);
    Point c = Rect2Center(frame);
    *r = Rect{0, 0, h, w};
    offset(r, c.h - w / 2, c.v - h / 2);
    // A very thin rectangle can round to nothing when scaled; it keeps at least one unit on each
    // axis.
    if (r->right <= r->left) r->right = short(r->left + 1);
    if (r->bottom <= r->top) r->bottom = short(r->top + 1);
}

double adjustRectRatio(const Rect* frame, Rect* r) {
    // A zero-sized rectangle or frame has no ratio; it is left alone.
    if (width(r) <= 0 || height(r) <= 0 || width(frame) <= 0 || height(frame) <= 0) return 1.0;
    double rh = double(width(frame)) / width(r);
    double rv = double(height(frame)) / height(r);
    // When the width is the tighter fit, the width stays and the height is recomputed: frame 200
    // by 100 and r 100 by 20 give rh = 2, rv = 5 and a new height of 100 / 2 = 50.
    if (rv > rh) {
        int f = int(height(frame) / rh);
        r->top = short((r->top + r->bottom) / 2 - f / 2);
        r->bottom = short(r->top + f);
        if (r->top < frame->top) offset(r, 0, frame->top - r->top);
        if (r->bottom > frame->bottom) offset(r, 0, frame->bottom - r->bottom);
        return rh;
    }
    int f = int(width(frame) / rv);
    r->left = short((r->left + r->right) / 2 - f / 2);
    r->right = short(r->left + f);
    if (r->left < frame->left) offset(r, frame->left - r->left, 0);
    if (r->right > frame->right) offset(r, frame->right - r->right, 0);
    return rv;
}

void justRectRect(const Rect* frame, Rect* r) {
    namespace fx = q7n::fixed;
    if (width(r) <= 0 || height(r) <= 0 || width(frame) <= 0 || height(frame) <= 0) return;
    Fixed g = fx::ratio(width(r), width(frame));
    Fixed l = fx::ratio(height(r), height(frame));
    Rect out;
    // The axis with the larger share of the frame fills it, and the other is divided by that
    // share. For r 20 by 40 in a frame of 100 by 100, g = 0.2 and l = 0.4, so the width becomes 20
    // / 0.4 = 50, centred at 25 to 75. Where r lay before has no influence.
    if (g < l) {
        short right = short(fx::round(fx::div(fx::fromInt(width(r)), l)));
        out = Rect{frame->top, 0, frame->bottom, right};
        offset(&out, (frame->left + frame->right) / 2 - right / 2, 0);
    } else {
        short bottom = short(fx::round(fx::div(fx::fromInt(height(r)), g)));
        out = Rect{0, frame->left, bottom, frame->right};
        offset(&out, 0, (frame->top + frame->bottom) / 2 - bottom / 2);
    }
    if (out.right == out.left) out.right = short(out.left + 1);
    if (out.bottom == out.top) out.bottom = short(out.top + 1);
    *r = out;
}

Boolean FitRect(Rect* r) {
    return q7n::geometry::orderEdges(r);
}

Point arrangeRect(const Rect* a, const Rect* b, Rect* out) {
    *out = *a;
    // out has already been overwritten here, so it must not be the same record as b, or the centre
    // read would be a's.
    Point cb = Rect2Center(b);
    MoveRect(out, cb);
    return cb;
}

Point roundPoint(Point anchor, Point p) {
    // Equal distances fall through to the column. With the anchor at h 10, v 10, a point at h 30,
    // v 15 becomes h 30, v 10.
    if (std::abs(p.h - anchor.h) > std::abs(p.v - anchor.v)) return Point{anchor.v, p.h};
    return Point{p.v, anchor.h};
}

void EnoughRect(Rect* r, short margin) {
    double w = width(r), h = height(r);
    // The diagonal is the widest extent a rotated rectangle can reach: 30 by 40 with margin 2
    // gives a side of 50 + 2 = 52.
    int side = int(std::sqrt(w * w + h * h) + margin);
    Point c = Rect2Center(r);
    placeSpan(r->left, r->right, c.h, side);
    placeSpan(r->top, r->bottom, c.v, side);
}
