// Paths and their transforms.
#include "platform/cocoa/bezier_path.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/cocoa/cocoa_geometry.h"

namespace {

// The share of a quarter circle's radius at which its cubic control points lie.
constexpr float kArcControl = 0.55228475f;

NSPoint add(NSPoint a, NSPoint b) {
    return {a.x + b.x, a.y + b.y};
}
NSPoint sub(NSPoint a, NSPoint b) {
    return {a.x - b.x, a.y - b.y};
}
NSPoint mul(NSPoint a, float s) {
    return {a.x * s, a.y * s};
}
float length(NSPoint a) {
    return std::hypot(a.x, a.y);
}

// Extremes of one coordinate of a cubic Bézier: the parameters in (0, 1) where its derivative
// vanishes.
void cubicExtremes(float p0, float p1, float p2, float p3, std::vector<float>& ts) {
    // These are the coefficients of a third of the derivative, a t² + b t + c, in double to limit
    // cancellation. For the values 0, 1, 1, 0 they are a = 0, b = -2, c = 1, so the extreme lies
    // at t = 0.5, where the curve reaches 0.75 and not the control value 1.
    double a = -p0 + 3.0 * p1 - 3.0 * p2 + p3;
    double b = 2.0 * (p0 - 2.0 * p1 + p2);
    double c = p1 - double(p0);
    auto keep = [&](double t) {
        if (t > 0 && t < 1) ts.push_back(float(t));
    };
    // With a near 0 the derivative is linear, and the quadratic formula would divide by zero. With
    // b near 0 as well the coordinate changes evenly, so the end points hold its extremes.
    if (std::fabs(a) < 1e-12) {
        if (std::fabs(b) > 1e-12) keep(-c / b);
        return;
    }
    double disc = b * b - 4 * a * c;
    // Without a real root the coordinate only rises or only falls, and its end points bound it.
    if (disc < 0) return;
    double s = std::sqrt(disc);
    keep((-b + s) / (2 * a));
    keep((-b - s) / (2 * a));
}

NSPoint cubicAt(NSPoint p0, NSPoint p1, NSPoint p2, NSPoint p3, float t) {
    float u = 1 - t;
    float a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
    return NSPoint{a * p0.x + b * p1.x + c * p2.x + d * p3.x, a * p0.y + b * p1.y + c * p2.y + d * p3.y};
}

} // namespace

NSAffineTransform NSAffineTransform::rotation(float degrees) {
    float r = degrees * std::numbers::pi_v<float> / 180.0f;
    float s = std::sin(r), c = std::cos(r);
    // Gives x' = c x - s y and y' = s x + c y, so 90 degrees takes (1, 0) to (0, 1) but for
    // rounding.
    return NSAffineTransform{c, s, -s, c, 0, 0};
}

NSBezierPath NSBezierPath::bezierPathWithRect(NSRect r) {
    NSBezierPath p;
    p.appendBezierPathWithRect(r);
    return p;
}

NSBezierPath NSBezierPath::bezierPathWithRoundedRect(NSRect r, float radius) {
    NSBezierPath p;
    p.appendBezierPathWithRoundedRect(r, radius);
    return p;
}

NSBezierPath NSBezierPath::bezierPathWithOvalInRect(NSRect r) {
    NSBezierPath p;
    r = NSFitRect(r);
    float cx = NSMidX(r), cy = NSMidY(r), rx = r.size.width / 2, ry = r.size.height / 2;
    float kx = rx * kArcControl, ky = ry * kArcControl;
    // Starts at the side of maximum x and goes round by way of maximum y. Each control point lies
    // kx or ky along the tangent from its end of the arc, so neighbouring arcs join without a
    // corner.
    p.moveToPoint({cx + rx, cy});
    p.curveToPoint({cx, cy + ry}, {cx + rx, cy + ky}, {cx + kx, cy + ry});
    p.curveToPoint({cx - rx, cy}, {cx - kx, cy + ry}, {cx - rx, cy + ky});
    p.curveToPoint({cx, cy - ry}, {cx - rx, cy - ky}, {cx - kx, cy - ry});
    p.curveToPoint({cx + rx, cy}, {cx + kx, cy - ry}, {cx + rx, cy - ky});
    p.closePath();
    return p;
}

void NSBezierPath::moveToPoint(NSPoint p) {
    segments_.push_back({Element::MoveTo, {p, {}, {}}});
    current_ = subpathStart_ = p;
}

void NSBezierPath::lineToPoint(NSPoint p) {
    segments_.push_back({Element::LineTo, {p, {}, {}}});
    current_ = p;
}

void NSBezierPath::curveToPoint(NSPoint end, NSPoint c1, NSPoint c2) {
    segments_.push_back({Element::CurveTo, {c1, c2, end}});
    current_ = end;
}

void NSBezierPath::closePath() {
    segments_.push_back({Element::Close, {}});
    // A line added after the close starts where the subpath began, not at the last point drawn.
    current_ = subpathStart_;
}

void NSBezierPath::appendBezierPathWithRect(NSRect r) {
    r = NSFitRect(r);
    moveToPoint({NSMinX(r), NSMinY(r)});
    lineToPoint({NSMaxX(r), NSMinY(r)});
    lineToPoint({NSMaxX(r), NSMaxY(r)});
    lineToPoint({NSMinX(r), NSMaxY(r)});
    closePath();
}

void NSBezierPath::appendBezierPathWithRoundedRect(NSRect r, float radius) {
    if (NSIsEmptyRect(r)) return;
    if (radius <= 0) {
        appendBezierPathWithRect(r);
        return;
    }
    // Two arcs share each side, so neither may take more than half of the smaller one: a 100 by 40
    // rectangle with radius 30 gets 20.
    float rr = std::min(radius, std::min(r.size.width, r.size.height) / 2);
    float x0 = NSMinX(r), x1 = NSMaxX(r), y0 = NSMinY(r), y1 = NSMaxY(r);
    // Starting in the middle of a side leaves a straight piece before the first corner. After the
    // fourth arc the current point is at x1 - rr on the same side, and closePath draws the rest.
    moveToPoint({NSMidX(r), y1});
    appendBezierPathWithArcFromPoint({x0, y1}, {x0, y0}, rr);
    appendBezierPathWithArcFromPoint({x0, y0}, {x1, y0}, rr);
    appendBezierPathWithArcFromPoint({x1, y0}, {x1, y1}, rr);
    appendBezierPathWithArcFromPoint({x1, y1}, {x0, y1}, rr);
    closePath();
}

void NSBezierPath::appendBezierPathWithArcFromPoint(NSPoint p1, NSPoint p2, float radius) {
    NSPoint p0 = current_;
    // Both vectors point away from the corner p1, one back to the current point and one on to p2.
    // The tangent points and control points below are measured along them.
    NSPoint a = sub(p0, p1), b = sub(p2, p1);
    float la = length(a), lb = length(b);
    // A current point or p2 that equals p1 gives no direction, and dividing by its length would
    // fail; the path then simply goes to the corner.
    if (radius <= 0 || la == 0 || lb == 0) {
        lineToPoint(p1);
        return;
    }
    NSPoint v1 = mul(a, 1 / la), v2 = mul(b, 1 / lb);
    // Rounding can push the product of two unit vectors slightly past 1, for which acos gives no
    // number.
    float cosTheta = std::clamp(v1.x * v2.x + v1.y * v2.y, -1.0f, 1.0f);
    float theta = std::acos(cosTheta); // angle at p1 between the two lines
    if (theta < 1e-6f || std::fabs(theta - std::numbers::pi_v<float>) < 1e-6f) {
        lineToPoint(p1); // the lines are one: no arc fits
        return;
    }
    // The arc touches both lines at distance d from the corner. At a right angle tan(theta / 2) is
    // 1, so d equals the radius. Nothing here shortens d to the length of the lines, so a caller
    // with short lines must limit the radius, as the rounded rectangle does.
    float d = radius / std::tan(theta / 2);
    NSPoint t1 = add(p1, mul(v1, d)), t2 = add(p1, mul(v2, d));
    float sweep = std::numbers::pi_v<float> - theta;
    // The control distance for an arc of this sweep. A quarter turn gives 4/3 tan(22.5°), about
    // 0.5523 radii, the same share as kArcControl.
    float k = 4.0f / 3.0f * std::tan(sweep / 4) * radius;
    lineToPoint(t1);
    curveToPoint(t2, sub(t1, mul(v1, k)), sub(t2, mul(v2, k)));
}

void NSBezierPath::appendBezierPath(const NSBezierPath& other) {
    for (const auto& s : other.segments_) {
        segments_.push_back(s);
        // Both points are followed segment by segment, as if the other path had been drawn here,
        // so that drawing can go on after its end.
        if (s.kind == Element::MoveTo) subpathStart_ = s.points[0];
        if (s.kind == Element::Close)
            current_ = subpathStart_;
        else
            current_ = s.kind == Element::CurveTo ? s.points[2] : s.points[0];
    }
}

NSRect NSBezierPath::bounds() const {
    if (segments_.empty()) return NSRect{};
    float x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    auto take = [&](NSPoint p) {
        x0 = std::min(x0, p.x);
        x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y);
        y1 = std::max(y1, p.y);
    };
    NSPoint cur{};
    for (const auto& s : segments_) {
        switch (s.kind) {
        case Element::MoveTo:
        case Element::LineTo:
            cur = s.points[0];
            take(cur);
            break;
        case Element::CurveTo: {
            std::vector<float> ts;
            cubicExtremes(cur.x, s.points[0].x, s.points[1].x, s.points[2].x, ts);
            cubicExtremes(cur.y, s.points[0].y, s.points[1].y, s.points[2].y, ts);
            // The extremes of x and y go into one list, and the whole point is taken at each. That
            // never makes the bounds too large, since each such point lies on the curve.
            for (float t : ts) take(cubicAt(cur, s.points[0], s.points[1], s.points[2], t));
            cur = s.points[2];
            take(cur);
            break;
        }
        case Element::Close:
            break;
        }
    }
    // Holds when no point was taken, as in a path of closes alone; the infinities must not reach
    // the width and height.
    if (x0 > x1) return NSRect{};
    return NSMakeRect(x0, y0, x1 - x0, y1 - y0);
}

void NSBezierPath::transformUsingAffineTransform(const NSAffineTransform& t) {
    for (auto& s : segments_) {
        int n = s.kind == Element::CurveTo ? 3 : s.kind == Element::Close ? 0 : 1;
        for (int i = 0; i < n; ++i) s.points[i] = t.apply(s.points[i]);
    }
    // The current point and the subpath's start move with the segments; otherwise the next line or
    // arc would set out from the old place.
    current_ = t.apply(current_);
    subpathStart_ = t.apply(subpathStart_);
}

namespace {

// Moves the path so that the centre of its bounds is c.
void centreOn(NSBezierPath* path, NSPoint c) {
    // The bounds are measured afresh after the caller's scaling or turn, so the centre is exact
    // whatever that did to the extents.
    NSPoint now = NSRectCenter(path->bounds());
    path->transformUsingAffineTransform(NSAffineTransform::translation(c.x - now.x, c.y - now.y));
}

} // namespace

NSBezierPath* NSOffsetPath(NSBezierPath* path, float dx, float dy) {
    if (path && !path->isEmpty()) path->transformUsingAffineTransform(NSAffineTransform::translation(dx, dy));
    return path;
}

NSBezierPath* NSScalePath(NSBezierPath* path, NSRect rect, float factor) {
    return NSScalePathXY(path, rect, factor, factor);
}

NSBezierPath* NSScalePathXY(NSBezierPath* path, NSRect, float xFactor, float yFactor) {
    if (!path || path->isEmpty()) return path;
    // The centre must be read before scaling. The transform scales about the origin and so shifts
    // the path as well; centreOn brings it back.
    NSPoint c = NSRectCenter(path->bounds());
    path->transformUsingAffineTransform(NSAffineTransform::scale(xFactor, yFactor));
    centreOn(path, c);
    return path;
}

NSBezierPath* NSRollPath(NSBezierPath* path, NSRect rect, float angle) {
    if (!path || path->isEmpty()) return path;
    NSPoint rc = NSRectCenter(rect);
    // Only the centre of the bounds is turned about the rect; the shape itself turns about the
    // origin and is then moved there. The centre must be taken before the path is rotated, since
    // the bounds of the turned shape differ.
    NSPoint c = NSRollPoint(NSRectCenter(path->bounds()), rc.x, rc.y, angle);
    path->transformUsingAffineTransform(NSAffineTransform::rotation(angle));
    centreOn(path, c);
    return path;
}

NSBezierPath* NSMapPath(NSBezierPath* path, NSRect source, NSRect destination) {
    if (!path || path->isEmpty()) return path;
    NSRect b = path->bounds();
    if (b.size.width == 0) b.size.width = 1;
    if (b.size.height == 0) b.size.height = 1;
    NSRect m = NSMapRect(b, source, destination);
    // Bounds of 10 by 10 that map to 20 by 40 are scaled by (2 + 4) / 2 = 3 and become 30 by 30.
    // The shape keeps its proportions but need not fill the mapped rectangle or stay within it.
    float scale = (m.size.width / b.size.width + m.size.height / b.size.height) * 0.5f;
    path->transformUsingAffineTransform(NSAffineTransform::scale(scale, scale));
    centreOn(path, NSRectCenter(m));
    return path;
}
