// The drawing view's geometry. Invariants: a stretched rectangle is always normal (non-negative
// size) and its dragged corner is the one under the pointer; the hit test never picks a frame whose
// bounds area is kHitAreaStart or more.
#include "checks/learndiff/hist_view_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/cocoa/cocoa_geometry.h"

namespace q7n::hist {

namespace {

// Curves are followed by this many straight pieces for the containment test.
constexpr int kViewCurvePieces = 16;

// The winding contribution of the piece a -> b for a ray from p to the right.
int viewWinding(NSPoint a, NSPoint b, NSPoint p) {
    // Positive when p lies to the left of a -> b. For a (10, 0), b (10, 10) and p (5, 5) it is 50:
    // the piece rises to the right of p, so the ray crosses it and the answer is 1.
    const double cross = double(b.x - a.x) * double(p.y - a.y) - double(p.x - a.x) * double(b.y - a.y);
    // The lower end of a piece counts and the upper one does not, so a ray through a shared corner
    // is not counted twice, and a horizontal piece adds nothing.
    if (a.y <= p.y) {
        if (b.y > p.y && cross > 0) return 1;
    } else if (b.y <= p.y && cross < 0) {
        return -1;
    }
    return 0;
}

// The four weights sum to 1. At t = 1 only d is left and the result is exactly p3, so a curve
// followed in pieces joins the next segment without a gap.
NSPoint viewCubicAt(NSPoint p0, NSPoint c1, NSPoint c2, NSPoint p3, double t) {
    const double u = 1 - t;
    const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
    return NSMakePoint(float(a * p0.x + b * c1.x + c * c2.x + d * p3.x),
                       float(a * p0.y + b * c1.y + c * c2.y + d * p3.y));
}

// Rectangles that share area (touching edges do not count).
bool viewRectsMeet(NSRect a, NSRect b) {
    return NSMinX(a) < NSMaxX(b) && NSMinX(b) < NSMaxX(a) && NSMinY(a) < NSMaxY(b) && NSMinY(b) < NSMaxY(a);
}

} // namespace

// Turns a y measured downwards from the top into the view's upward y: in a view 100 high, 30 from
// the top becomes 70.
NSPoint viewPointOf(float x, float yDown, float viewHeight) {
    return NSMakePoint(x, viewHeight - yDown);
}

// Takes any two opposite corners in either order: (8, 2) and (3, 6) give origin (3, 2) and size 5
// × 4.
NSRect normalizedRect(NSPoint a, NSPoint b) {
    return NSMakeRect(std::min(a.x, b.x), std::min(a.y, b.y), std::fabs(b.x - a.x), std::fabs(b.y - a.y));
}

NSRect viewImageArea(NSRect bounds, float imageWidth, float imageHeight) {
    const NSRect inner = NSInsetRect(bounds, kViewImageInset, kViewImageInset);
    // The inset can use up a small view entirely, and a picture may have no size; both give a zero
    // rectangle before any proportion is worked out.
    if (imageWidth <= 0 || imageHeight <= 0 || inner.size.width <= 0 || inner.size.height <= 0)
        return NSRect{};
    return NSProportionalRect(inner, NSMakeRect(0, 0, imageWidth, imageHeight), false);
}

void cornerHandles(NSRect bounds, NSRect out[4]) {
    // GetCornerHandleNSRect fills eight entries, so the array must have room for all of them
    // although only the first four are used.
    NSRect all[8];
    GetCornerHandleNSRect(bounds, all);
    // The shared handles run top-left, top-right, bottom-right, bottom-left: the view's numbering.
    for (int i = 0; i < 4; ++i) out[i] = all[i];
}

int cornerHandleAt(NSRect bounds, NSPoint p) {
    NSRect h[4];
    cornerHandles(bounds, h);
    // On a frame so small that its handles overlap, the first one in the numbering wins.
    for (int i = 0; i < 4; ++i)
        if (NSPointInRect(p, h[i])) return i + 1;
    return kCornerNone;
}

// Uses the nonzero winding rule: an inner subpath drawn against the direction of the outer one
// makes a hole (1 - 1 = 0), while one drawn the same way does not (1 + 1 = 2).
bool pathContainsPoint(const NSBezierPath& path, NSPoint p) {
    int winding = 0;
    NSPoint start{}, current{};
    bool open = false;
    // Adds the straight piece back to the start, as filling a path does. Clearing open keeps a
    // subpath that has its own Close from being closed a second time by the next MoveTo or the
    // final call.
    auto closeSubpath = [&] {
        if (open) winding += viewWinding(current, start, p);
        open = false;
    };
    for (const NSBezierPath::Segment& s : path.segments()) {
        switch (s.kind) {
        case NSBezierPath::Element::MoveTo:
            closeSubpath();
            start = current = s.points[0];
            open = true;
            break;
        case NSBezierPath::Element::LineTo:
            winding += viewWinding(current, s.points[0], p);
            current = s.points[0];
            open = true;
            break;
        case NSBezierPath::Element::CurveTo: {
            // Only from moves along the curve; current has to stay at the curve's start until the
            // loop ends, because every point is computed from it.
            NSPoint from = current;
            for (int i = 1; i <= kViewCurvePieces; ++i) {
                const NSPoint to =
                    viewCubicAt(current, s.points[0], s.points[1], s.points[2], double(i) / kViewCurvePieces);
                winding += viewWinding(from, to, p);
                from = to;
            }
            current = s.points[2];
            open = true;
            break;
        }
        case NSBezierPath::Element::Close:
            closeSubpath();
            // Segments that follow a Close without a MoveTo continue from the subpath's start.
            current = start;
            break;
        }
    }
    // Closes a last subpath that ends without Close; otherwise its missing side would falsify the
    // count.
    closeSubpath();
    return winding != 0;
}

FrameHit hitTestFrames(std::span<const std::optional<NSBezierPath>> paths, NSPoint p) {
    FrameHit hit;
    float smallest = kHitAreaStart;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        // A missing path is skipped but keeps its place, so the index reported is the caller's
        // own.
        if (!paths[i]) continue;
        const NSRect b = paths[i]->bounds();
        // Tested apart from the outline because the handles sit at the corners of the bounds,
        // which a round outline does not reach.
        const bool onHandle = cornerHandleAt(b, p) != kCornerNone;
        if (!onHandle && !pathContainsPoint(*paths[i], p)) continue;
        const float area = b.size.width * b.size.height;
        // The smallest frame wins, so one inside another can be picked; on equal areas the earlier
        // stays. Areas 400, 100, 100 give index 1. If the smallest is met at a handle, -1 replaces
        // an index found before.
        if (area < smallest) {
            smallest = area;
            hit.under = onHandle ? -1 : int(i);
        }
    }
    return hit;
}

StretchStep stretchRect(NSRect r, int corner, float dx, float dy) {
    float x = r.origin.x, y = r.origin.y, w = r.size.width, h = r.size.height;
    // The corners a rectangle turned inside out hands the drag to: both sizes, only width, only
    // height negative (index 0 unused).
    static constexpr int kBoth[5] = {0, 3, 4, 1, 2};
    static constexpr int kWidthOnly[5] = {0, 2, 1, 4, 3};
    static constexpr int kHeightOnly[5] = {0, 4, 3, 2, 1};
    switch (corner) {
    // In upward coordinates the origin is the bottom left: dragging a top corner changes only the
    // height, while a bottom corner moves y and takes the same amount off the height. Left corners
    // treat x and the width alike.
    case kCornerTopLeft:
        x += dx, w -= dx, h += dy;
        break;
    case kCornerTopRight:
        w += dx, h += dy;
        break;
    case kCornerBottomRight:
        w += dx, y += dy, h -= dy;
        break;
    case kCornerBottomLeft:
        x += dx, y += dy, w -= dx, h -= dy;
        break;
    default:
        return {r, corner};
    }
    StretchStep out{NSMakeRect(x, y, w, h), corner};
    // The signs must be read before NSFitRect removes them. Dragging the bottom right corner (3)
    // of a 10 × 10 rectangle at 0, 0 by -15 gives width -5: the corner becomes 4, bottom left, and
    // the rectangle spans x from -5 to 0.
    if (w < 0 && h < 0)
        out.corner = kBoth[corner];
    else if (w < 0)
        out.corner = kWidthOnly[corner];
    else if (h < 0)
        out.corner = kHeightOnly[corner];
    out.rect = NSFitRect(out.rect);
    return out;
}

NSPoint constrainDragPoint(NSPoint p, NSPoint press, bool shift, NSRect limits) {
    if (shift) {
        // Keeps the axis with the larger movement: from (10, 10) to (30, 15) the y returns to 10.
        // On a tie the movement is vertical.
        if (std::fabs(p.x - press.x) > std::fabs(p.y - press.y))
            p.y = press.y;
        else
            p.x = press.x;
    }
    // Clamping comes after the shift rule, so the limits hold in either case. The max is needed
    // because std::clamp is undefined when its upper bound is below the lower one, as with limits
    // of negative size.
    p.x = std::clamp(p.x, NSMinX(limits), std::max(NSMinX(limits), NSMaxX(limits)));
    p.y = std::clamp(p.y, NSMinY(limits), std::max(NSMinY(limits), NSMaxY(limits)));
    return p;
}

NSPoint movedOrigin(NSPoint storedOrigin, NSRect stored, NSRect area, NSPoint press, NSPoint current) {
    // The drag is added in view coordinates and the sum mapped back, which takes the zoom into
    // account: in an area twice the stored size, dragging by 20 moves the origin by 10.
    NSPoint v = NSMapPt(storedOrigin, stored, area);
    v.x += current.x - press.x;
    v.y += current.y - press.y;
    return NSMapPt(v, area, stored);
}

std::optional<std::vector<long>> bandOrNumbers(std::span<const NSRect> bounds,
                                               std::span<const long> orNumbers, NSRect band) {
    std::vector<std::size_t> met;
    for (std::size_t i = 0; i < bounds.size(); ++i)
        if (!NSIsEmptyRect(bounds[i]) && viewRectsMeet(bounds[i], band)) met.push_back(i);
    std::vector<long> out(orNumbers.begin(), orNumbers.end());
    if (met.empty()) {
        // A band that meets no frame clears every number, not just some.
        std::fill(out.begin(), out.end(), 0L);
        return out;
    }
    // One frame alone forms no group; the empty optional tells the caller to leave the numbers as
    // they are, unlike the all-zero list above.
    if (met.size() == 1) return std::nullopt;
    long number = 0;
    // Finds the lowest number from 1 to 31 that no frame uses: with {1, 1, 0, 0} and a band over
    // the last two, the result is {1, 1, 2, 2}. When all 31 are taken, number stays 0.
    for (long n = 1; n <= 31 && number == 0; ++n)
        if (std::find(orNumbers.begin(), orNumbers.end(), n) == orNumbers.end()) number = n;
    for (std::size_t i : met)
        if (i < out.size()) out[i] = number;
    return out;
}

std::string frameSizeLabel(NSRect imageBounds, bool withCount, long percentageHC) {
    const Rect r = NSRect2Rect(imageBounds);
    const long w = long(r.right) - long(r.left), h = long(r.bottom) - long(r.top);
    char text[64];
    if (withCount)
        std::snprintf(text, sizeof text, "%d, %d ( %d)", int(w), int(h), int(percentageHC * w * h / 100));
    else
        std::snprintf(text, sizeof text, "%d, %d", int(w), int(h));
    return text;
}

NSRect searchAreaRect(NSRect bounds, int steps, float viewScale) {
    const float grow = float(steps) * viewScale;
    // A negative inset enlarges: 4 steps at scale 2 add 8 on each side, so width and height grow
    // by 16.
    return NSInsetRect(bounds, -grow, -grow);
}

NSPoint trialShift(long offX, long offY, float viewScale) {
    // The y is negated because the offset counts downwards while the view counts upwards: (3, 2)
    // at scale 2 becomes (6, -4).
    return NSMakePoint(float(offX) * viewScale, -float(offY) * viewScale);
}

} // namespace q7n::hist
