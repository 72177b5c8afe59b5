// Floating rectangles of the newer views and their bridges to QuickDraw rectangles.
#include "platform/cocoa/cocoa_geometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// The clamp comes before the cast because converting a float outside the range of short is
// undefined: 40000 becomes 32767. NaN would pass through the clamp unchanged, so it is turned into
// 0 first.
short toShort(float v) {
    if (std::isnan(v)) return 0;
    return short(std::clamp(std::nearbyint(v), -32768.0f, 32767.0f));
}

// Edges may coincide, so a rectangle contains itself, unlike the half-open NSPointInRect. The
// NSMin/NSMax helpers put negative sizes in order.
bool containsRect(const NSRect& outer, const NSRect& r) {
    return NSMinX(r) >= NSMinX(outer) && NSMaxX(r) <= NSMaxX(outer) && NSMinY(r) >= NSMinY(outer) &&
           NSMaxY(r) <= NSMaxY(outer);
}

} // namespace

NSPoint NSRectCenter(NSRect r) {
    return NSPoint{NSMidX(r), NSMidY(r)};
}

NSRect NSMoveRect(NSRect r, NSPoint p) {
    r.origin = NSPoint{p.x - r.size.width * 0.5f, p.y - r.size.height * 0.5f};
    return r;
}

NSRect NSCenterRectRect(NSRect a, NSRect b) {
    return NSMoveRect(b, NSRectCenter(a));
}

NSRect NSProportionalRect(NSRect frame, NSRect r, Boolean noEnlarge) {
    float rx = frame.size.width / r.size.width;
    float ry = frame.size.height / r.size.height;
    // Scaling is skipped only when both ratios exceed 1. If either is 1 or less, the minimum is
    // too, so the scaling below cannot enlarge r.
    if (!(noEnlarge && rx > 1 && ry > 1)) {
        float s = std::min(rx, ry);
        r.size.width *= s;
        r.size.height *= s;
    }
    return NSMoveRect(r, NSRectCenter(frame));
}

NSRect NSFitRect(NSRect r) {
    if (r.size.width < 0) {
        r.origin.x += r.size.width;
        r.size.width = -r.size.width;
    }
    if (r.size.height < 0) {
        r.origin.y += r.size.height;
        r.size.height = -r.size.height;
    }
    return r;
}

// Dragging a minimum side moves the origin and takes the same amount off the size, which keeps the
// opposite edge still; dragging a maximum side changes the size alone. A null part counts as
// kRectPartNone.
NSRect NSStretchRect(NSRect r, NSSize d, const int* part) {
    float dx = d.width, dy = d.height;
    switch (part ? *part : kRectPartNone) {
    case kRectPartMove:
        r.origin.x += dx;
        r.origin.y += dy;
        break;
    case kRectPartMinXMaxY:
        r.origin.x += dx;
        r.size.width -= dx;
        r.size.height += dy;
        break;
    case kRectPartMidMaxY:
        r.size.height += dy;
        break;
    case kRectPartMaxXMaxY:
        r.size.width += dx;
        r.size.height += dy;
        break;
    case kRectPartMaxXMid:
        r.size.width += dx;
        break;
    case kRectPartMaxXMinY:
        r.origin.y += dy;
        r.size.width += dx;
        r.size.height -= dy;
        break;
    case kRectPartMidMinY:
        r.origin.y += dy;
        r.size.height -= dy;
        break;
    case kRectPartMinXMinY:
        r.origin.x += dx;
        r.origin.y += dy;
        r.size.width -= dx;
        r.size.height -= dy;
        break;
    case kRectPartMinXMid:
        r.origin.x += dx;
        r.size.width -= dx;
        break;
    default:
        break;
    }
    // A side dragged past its opposite leaves a negative size, put in order here: x 0, width 10
    // with the minimum x side dragged by 15 gives x 15, width -5, then x 10, width 5.
    return NSFitRect(r);
}

int NSGetRectPart(NSRect r, NSPoint p) {
    NSRect outer = NSInsetRect(r, -2, -2);
    if (!NSPointInRect(p, outer)) return kRectPartNone;
    // Outer reaches 2 units beyond r, so insetting it by 4 puts the inner edge 2 units inside r.
    NSRect inner = NSInsetRect(outer, 4, 4);
    if (NSPointInRect(p, inner)) return kRectPartNone;
    // Inside the 4-unit band: which side of the inner area the point lies on. The maximum sides
    // are exclusive, as in the containment test, so that every point of the band has a side.
    bool left = p.x < NSMinX(inner), right = p.x >= NSMaxX(inner);
    bool below = p.y < NSMinY(inner), above = p.y >= NSMaxY(inner);
    int part;
    // Corners win over sides: a point beyond the inner area in both directions gets the corner
    // number.
    if (above)
        part = left ? kRectPartMinXMaxY : right ? kRectPartMaxXMaxY : kRectPartMidMaxY;
    else if (below)
        part = left ? kRectPartMinXMinY : right ? kRectPartMaxXMinY : kRectPartMidMinY;
    else
        part = left ? kRectPartMinXMid : right ? kRectPartMaxXMid : kRectPartMove;
    // A side handle is only near the side's middle.
    if ((part == kRectPartMidMaxY || part == kRectPartMidMinY) && std::fabs(p.x - NSMidX(inner)) > 3)
        return kRectPartMove;
    // For r from y 0 to 50 the middle is 25, so a point at y 28 still takes the side handle and
    // one at y 29 moves the rectangle.
    if ((part == kRectPartMaxXMid || part == kRectPartMinXMid) && std::fabs(p.y - NSMidY(inner)) > 3)
        return kRectPartMove;
    return part;
}

// Origin and size are rounded separately, so the far edge is the sum of two rounded values: x 0.6,
// width 1.6 gives left 1, right 3, although 2.2 alone would round to 2.
Rect NSRect2Rect(NSRect r) {
    float l = std::nearbyint(r.origin.x), t = std::nearbyint(r.origin.y);
    float w = std::nearbyint(r.size.width), h = std::nearbyint(r.size.height);
    // The sums are formed in float and clamped afterwards, so a far edge beyond the 16-bit range
    // stops at the limit instead of wrapping.
    Rect q{toShort(t), toShort(l), toShort(t + h), toShort(l + w)};
    if (w < 0) std::swap(q.left, q.right);
    if (h < 0) std::swap(q.top, q.bottom);
    return q;
}

// The far y edge becomes the top: in a view 100 high, y 10 with height 20 gives top 70, bottom 90.
Rect NSRect2Rect(NSRect r, float viewHeight) {
    r.origin.y = viewHeight - (r.origin.y + r.size.height);
    return NSRect2Rect(r);
}

NSRect NSRectFromRect(Rect r) {
    return NSMakeRect(r.left, r.top, float(r.right - r.left), float(r.bottom - r.top));
}

NSRect Rect2NSRect(Rect r, float viewHeight) {
    return NSMakeRect(r.left, viewHeight - r.bottom, float(r.right - r.left), float(r.bottom - r.top));
}

// lround takes halves away from zero, whereas NSRect2Rect takes them to even: 2.5 and 3 are equal
// here but convert to 2 and 3.
Boolean NSEqualRectsInt(NSRect a, NSRect b) {
    auto n = [](float v) { return std::lround(v); };
    return n(a.origin.x) == n(b.origin.x) && n(a.origin.y) == n(b.origin.y) &&
           n(a.size.width) == n(b.size.width) && n(a.size.height) == n(b.size.height);
}

// The source width and height are divisors and must not be zero; NSMapRect checks for empty frames
// before calling.
NSPoint NSMapPt(NSPoint p, NSRect s, NSRect d) {
    return NSPoint{(p.x - s.origin.x) * d.size.width / s.size.width + d.origin.x,
                   (p.y - s.origin.y) * d.size.height / s.size.height + d.origin.y};
}

CGPoint CGMapPt(CGPoint p, CGRect s, CGRect d) {
    return NSMapPt(p, s, d);
}

CGRect CGRectScale(CGRect r, float factor) {
    // The centre is taken before the size changes, since resizing alone would hold the origin
    // fixed instead.
    NSPoint c = NSRectCenter(r);
    r.size.width *= factor;
    r.size.height *= factor;
    return NSMoveRect(r, c);
}

NSRect NSMapRect(NSRect r, NSRect s, NSRect d) {
    if (NSIsEmptyRect(r) || NSIsEmptyRect(s) || NSIsEmptyRect(d)) return r;
    NSRect out;
    out.origin = NSMapPt(r.origin, s, d);
    out.size =
        NSSize{r.size.width * d.size.width / s.size.width, r.size.height * d.size.height / s.size.height};
    return out;
}

// Only a rectangle no larger than the bounds can end up wholly inside, because the size is kept.
NSRect NSPutInRectInRect(NSRect bounds, NSRect r) {
    if (containsRect(bounds, r)) return r;
    float ix0 = std::max(NSMinX(r), NSMinX(bounds)), ix1 = std::min(NSMaxX(r), NSMaxX(bounds));
    float iy0 = std::max(NSMinY(r), NSMinY(bounds)), iy1 = std::min(NSMaxY(r), NSMaxY(bounds));
    float dx = 0, dy = 0;
    // Rectangles that merely touch count as outside. With bounds 0 to 100, an r from 90 to 120
    // overlaps up to 100 and is moved by -20, to 70 to 100.
    if (ix0 < ix1 && iy0 < iy1) {
        // Partly inside: each edge that sticks out is pushed back onto the bounds' edge.
        dx = (ix0 - NSMinX(r)) + (ix1 - NSMaxX(r));
        dy = (iy0 - NSMinY(r)) + (iy1 - NSMaxY(r));
    } else {
        if (NSMinX(r) < NSMinX(bounds))
            dx = NSMinX(bounds) - NSMinX(r);
        else if (NSMaxX(r) > NSMaxX(bounds))
            dx = NSMaxX(bounds) - NSMaxX(r);
        // When r sticks out at both ends, this order lines up its maximum y edge, while the x test
        // above favours the minimum edge.
        if (NSMaxY(r) > NSMaxY(bounds))
            dy = NSMaxY(bounds) - NSMaxY(r);
        else if (NSMinY(r) < NSMinY(bounds))
            dy = NSMinY(bounds) - NSMinY(r);
    }
    return NSOffsetRect(r, dx, dy);
}

// The corner functions use origin and size as they stand, so a negative height puts this point at
// the smaller y.
NSPoint NSTopLeft(NSRect r) {
    return NSPoint{r.origin.x, r.origin.y + r.size.height};
}
NSPoint NSTopRight(NSRect r) {
    return NSPoint{r.origin.x + r.size.width, r.origin.y + r.size.height};
}
NSPoint NSBottomRight(NSRect r) {
    return NSPoint{r.origin.x + r.size.width, r.origin.y};
}
NSPoint NSBottomLeft(NSRect r) {
    return r.origin;
}

NSPoint NSRollPoint(NSPoint p, float cx, float cy, float angle) {
    float a = angle * std::numbers::pi_v<float> / 180.0f;
    float s = std::sin(a), c = std::cos(a);
    float dx = p.x - cx, dy = p.y - cy;
    return NSPoint{cx + dx * c - dy * s, cy + dy * c + dx * s};
}

// The result is an upright box around the turned corners, so it can grow: a 10 x 10 square turned
// by 45 degrees gives about 14.14 x 14.14, and turning back does not restore it.
NSRect NSRollRect(NSRect r, NSRect centre, float angle) {
    NSPoint c = NSRectCenter(centre);
    const NSPoint corners[4] = {NSTopLeft(r), NSTopRight(r), NSBottomRight(r), NSBottomLeft(r)};
    // The starting extremes assume turned corners with coordinates within a million of zero.
    float x0 = 1e6f, y0 = 1e6f, x1 = -1e6f, y1 = -1e6f;
    for (NSPoint p : corners) {
        NSPoint q = NSRollPoint(p, c.x, c.y, angle);
        x0 = std::min(x0, q.x);
        x1 = std::max(x1, q.x);
        y0 = std::min(y0, q.y);
        y1 = std::max(y1, q.y);
    }
    return NSMakeRect(x0, y0, x1 - x0, y1 - y0);
}

void NSRollArray(std::vector<NSArrayItem>& array, NSRect centre, float angle, int kind) {
    auto number = [](const NSArrayItem& item, double& out) {
        if (auto* d = std::get_if<double>(&item)) {
            out = *d;
            return true;
        }
        return false;
    };
    if (kind == 1 || kind == 2) {
        double v[4];
        if (array.size() < 4) return;
        // All four numbers are read before any is written, so one element of the wrong type leaves
        // the whole array as it was.
        for (int i = 0; i < 4; ++i)
            if (!number(array[std::size_t(i)], v[i])) return;
        NSRect r = NSRollRect(NSMakeRect(float(v[0]), float(v[1]), float(v[2]), float(v[3])), centre, angle);
        array[0] = double(r.origin.x);
        array[1] = double(r.origin.y);
        array[2] = double(r.size.width);
        array[3] = double(r.size.height);
    } else if (kind == 3 || kind == 4) {
        NSPoint c = NSRectCenter(centre);
        for (auto& item : array) {
            auto* pt = std::get_if<NSNumberList>(&item);
            // Unlike the rectangle kinds, an unsuitable element is skipped and the rest are still
            // turned. Values after the second in a point are kept.
            if (!pt || pt->size() < 2) continue;
            NSPoint q = NSRollPoint(NSPoint{float((*pt)[0]), float((*pt)[1])}, c.x, c.y, angle);
            (*pt)[0] = double(q.x);
            (*pt)[1] = double(q.y);
        }
    }
}

void GetCornerHandleNSRect(NSRect r, NSRect handles[8]) {
    // NSFitRect has to come first, because a negative size would shrink under this inset instead
    // of growing.
    NSRect g = NSInsetRect(NSFitRect(r), -1, -1);
    const NSPoint centres[8] = {
        {NSMinX(g), NSMaxY(g)}, {NSMaxX(g), NSMaxY(g)}, {NSMaxX(g), NSMinY(g)}, {NSMinX(g), NSMinY(g)},
        {NSMidX(g), NSMaxY(g)}, {NSMaxX(g), NSMidY(g)}, {NSMidX(g), NSMinY(g)}, {NSMinX(g), NSMidY(g)},
    };
    // For r at (0, 0) sized 100 x 50, the first centre is (-1, 51), so its square runs from (-3,
    // 49) to (1, 53).
    for (int i = 0; i < 8; ++i) handles[i] = NSMakeRect(centres[i].x - 2, centres[i].y - 2, 4, 4);
}
