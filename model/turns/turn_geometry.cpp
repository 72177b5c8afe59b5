// Turning rectangles and polygons.
#include "model/turns/turn_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "model/objects/obj_record.h"
#include "platform/cocoa/small_controls.h"
#include "platform/geometry/rect_geometry.h"
#include "platform/geometry/rotation.h"
#include "platform/qd/copy_bits.h"
#include "platform/system/hooks.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/quickdraw.h"

namespace {

// Turns rectangles, polygons and single points about a centre, and fits rectangles to other
// frames. Rectangles are turned through two opposite corners and then corrected in size and
// position, while polygons are turned point by point and get a new bounding box. The point
// routines share one rotation formula but differ in number type and rounding, so swapping one for
// another can shift results by a pixel. Most work on the caller's data in place; getPolyUnionRect
// also writes to the object it measures.
constexpr double kPi = 3.141592653589793;

// The point is copied by byte offset because the polygon is a variable-length block. The index is
// not checked, so callers must keep it below pointCount.
Point pointAt(const MacPolygon* p, long i) {
    Point pt;
    std::memcpy(&pt, reinterpret_cast<const char*>(p) + offsetof(MacPolygon, polyPoints) + i * sizeof(Point),
                sizeof pt);
    return pt;
}

void setPointAt(MacPolygon* p, long i, Point pt) {
    std::memcpy(reinterpret_cast<char*>(p) + offsetof(MacPolygon, polyPoints) + i * sizeof(Point), &pt,
                sizeof pt);
}

// The points a polygon holds, never more than its handle has room for.
long pointCount(PolyHandle poly) {
    long bytes = std::min<long>((**poly).polySize, GetHandleSize(reinterpret_cast<Handle>(poly)));
    long head = long(offsetof(MacPolygon, polyPoints));
    // A rectangle polygon gives (30 - 10) / 4 = 5 points; a block with no more than a header gives
    // 0.
    return bytes > head ? (bytes - head) / long(sizeof(Point)) : 0;
}

} // namespace

// The result can be negative: -450 gains 360 once and stays at -90, and -540 gives -180. Code that
// picks out quarter or half turns must therefore accept both signs.
int normalizeTurnAngle(int degrees) {
    if (degrees > 360) degrees -= 360;
    if (degrees == 360) degrees = 0;
    if (degrees < 0) degrees += 360;
    return degrees % 360;
}

long roundHalfAway(double v) {
    // Truncation drops the fraction toward zero, so the half is added with the value's own sign:
    // 2.5 gives 3 and -2.5 gives -3.
    return v > 0 ? long(std::trunc(v + 0.5)) : long(std::trunc(v - 0.5));
}

DoublePoint fRollRect(double cx, double cy, short degrees, Rect* r) {
    DoublePoint c{(r->top + r->bottom) * 0.5, (r->left + r->right) * 0.5};
    const int a = normalizeTurnAngle(degrees);
    if (a == 0) return c;
    // The sides are saved now because the edges are overwritten before the exact size is restored.
    const int oldW = r->right - r->left, oldH = r->bottom - r->top;
    DoublePoint tl{double(r->top), double(r->left)}, br{double(r->bottom), double(r->right)};
    fRollPoint(cx, cy, a, &c);
    fRollPoint(cx, cy, a, &tl);
    fRollPoint(cx, cy, a, &br);
    // A turn can swap which corner is upper or left, so the edges are sorted again to keep top <=
    // bottom and left <= right.
    r->top = short(std::min(tl.v, br.v));
    r->bottom = short(std::max(tl.v, br.v));
    r->left = short(std::min(tl.h, br.h));
    r->right = short(std::max(tl.h, br.h));
    // Quarter and half turns keep the exact size, whatever the corners rounded to.
    if (a == 90 || a == -90 || a == 270) {
        // Width and height change places on a quarter turn. There is no test for -270 because
        // normalising has already made it 90.
        r->bottom = short(r->top + oldW);
        r->right = short(r->left + oldH);
    } else if (a == 180 || a == -180) {
        r->bottom = short(r->top + oldH);
        r->right = short(r->left + oldW);
    }
    // Fixing the size from the top left may have moved the middle, so the rectangle is shifted
    // back to the turned centre. Sides of 7 and 4 cannot share a centre after a quarter turn,
    // which leaves it half a pixel off.
    const long dv = roundHalfAway(c.v - (r->top + r->bottom) * 0.5);
    const long dh = roundHalfAway(c.h - (r->left + r->right) * 0.5);
    r->top = short(r->top + dv);
    r->bottom = short(r->bottom + dv);
    r->left = short(r->left + dh);
    r->right = short(r->right + dh);
    return c;
}

void rollRect(double cx, double cy, short degrees, Rect* r) {
    fRollRect(cx, cy, degrees, r);
}

void turnRect(Rect* r, short degrees) {
    // Dividing by 2.0 keeps a half-pixel centre: edges 0 and 7 give 3.5, not 3.
    fRollRect((r->left + r->right) / 2.0, (r->top + r->bottom) / 2.0, degrees, r);
}

void rectPoly(PolyHandle poly, const Rect* r) {
    constexpr long kRectPolySize = 30;
    if (!poly || !r) return;
    Handle h = reinterpret_cast<Handle>(poly);
    if (GetHandleSize(h) != kRectPolySize) {
        SetHandleSize(h, kRectPolySize);
        // A failed resize shows only in the size, so it is read again; the points are not written
        // unless all 30 bytes are there.
        if (GetHandleSize(h) != kRectPolySize) return;
    }
    // The pointer is taken after the resize, which may have moved the block.
    MacPolygon* p = *poly;
    p->polySize = kRectPolySize;
    p->polyBBox = *r;
    const Point pts[5] = {{r->top, r->left},
                          {r->top, r->right},
                          {r->bottom, r->right},
                          {r->bottom, r->left},
                          {r->top, r->left}};
    for (long i = 0; i < 5; ++i) setPointAt(p, i, pts[i]);
}

Rect rollPoly(PolyHandle poly, long degrees, const Point* centre) {
    if (!poly || !*poly) return Rect{0, 0, 0, 0};
    // 3600 is ten full turns, so this remainder keeps the direction and makes any long fit an int.
    const int a = normalizeTurnAngle(int(degrees % 3600));
    if (a == 0) return (**poly).polyBBox;
    const Rect box = (**poly).polyBBox;
    // The default pivot is cut to a whole pixel: a box from 10 to 21 turns about 15, not 15.5.
    const long cv = centre ? centre->v : long((box.top + box.bottom) * 0.5);
    const long ch = centre ? centre->h : long((box.left + box.right) * 0.5);
    const double rad = a * kPi / 180.0;
    const double s = std::sin(rad), c = std::cos(rad);
    const long n = pointCount(poly);
    for (long i = 0; i < n; ++i) {
        Point pt = pointAt(*poly, i);
        // Both offsets are taken before the point changes, since each new coordinate needs both
        // old ones.
        const double dx = pt.h - ch, dy = pt.v - cv;
        pt.h = short(ch + roundHalfAway(dx * c - dy * s));
        pt.v = short(cv + roundHalfAway(dx * s + dy * c));
        setPointAt(*poly, i, pt);
    }
    // The box still describes the old position until it is rebuilt from the turned points, and the
    // next turn with a null centre relies on it.
    makePolyBBox(poly);
    return (**poly).polyBBox;
}

void fRollPoint(float cx, float cy, float degrees, FloatPoint* p) {
    if (degrees == 0.0f || !p) return;
    const float rad = float(double(degrees) * kPi / 180.0);
    const float s = std::sin(rad), k = std::cos(rad);
    const float dx = p->x - cx, dy = p->y - cy;
    p->x = cx + (dx * k - dy * s);
    p->y = cy + (dx * s + dy * k);
}

void rollPoint(long cx, long cy, double sinA, double cosA, long* x, long* y) {
    const double dx = double(*x - cx), dy = double(*y - cy);
    // The sine comes before the cosine in the argument list. With sine 1 and cosine 0, the point
    // (12, 1) about (0, 0) goes to (-1, 12).
    const double nx = dx * cosA - dy * sinA, ny = dx * sinA + dy * cosA;
    if (nx == dx && ny == dy) return;
    *x = cx + roundHalfAway(nx);
    *y = cy + roundHalfAway(ny);
}

void rollPoint(float cx, float cy, float sinA, float cosA, float* x, float* y) {
    const float dx = *x - cx, dy = *y - cy;
    *x = cx + (dx * cosA - dy * sinA);
    *y = cy + (dx * sinA + dy * cosA);
}

void rollPoint(double cx, double cy, double degrees, Point* p) {
    if (degrees == 0.0 || !p) return;
    long x = p->h, y = p->v;
    const double rad = degrees * kPi / 180.0;
    // A centre of 30.5 is used as 30 here, so callers that need the half pixel must use a form
    // that keeps a fractional centre.
    rollPoint(long(cx), long(cy), std::sin(rad), std::cos(rad), &x, &y);
    p->h = short(x);
    p->v = short(y);
}

void rollPoint2(long cx, long cy, double degrees, long* x, long* y) {
    if (degrees == 0.0) return;
    const double rad = degrees * kPi / 180.0;
    rollPoint(cx, cy, std::sin(rad), std::cos(rad), x, y);
}

void rollPoint3(long cx, long cy, double radians, long* x, long* y) {
    // There is no early return for 0; whole coordinates then come back unchanged from the
    // rounding.
    const double s = std::sin(radians), k = std::cos(radians);
    const double dx = double(*x - cx), dy = double(*y - cy);
    *x = cx + roundHalfAway(dx * k - dy * s);
    *y = cy + roundHalfAway(dx * s + dy * k);
}

void rollPoint4(double cx, double cy, double degrees, long* x, long* y) {
    if (degrees == 0.0) return;
    const double rad = degrees * kPi / 180.0, s = std::sin(rad), k = std::cos(rad);
    // The centre keeps its fraction and the final sum is truncated, so 7.9 gives 7 where the
    // rounding forms give 8.
    const double dx = double(*x) - cx, dy = double(*y) - cy;
    *x = long(cx + (dx * k - dy * s));
    *y = long(cy + (dx * s + dy * k));
}

CGRect rollCRRect(double cx, double cy, short degrees, CGRect r) {
    const int a = normalizeTurnAngle(degrees);
    if (a == 0) return r;
    // DoublePoint holds v first, so y is passed before x.
    DoublePoint p1{double(r.origin.y), double(r.origin.x)};
    DoublePoint p2{double(r.origin.y + r.size.height), double(r.origin.x + r.size.width)};
    fRollPoint(cx, cy, a, &p1);
    fRollPoint(cx, cy, a, &p2);
    // Sorting the two corners keeps width and height from going negative after the turn.
    const float x0 = float(std::min(p1.h, p2.h)), x1 = float(std::max(p1.h, p2.h));
    const float y0 = float(std::min(p1.v, p2.v)), y1 = float(std::max(p1.v, p2.v));
    return CGRectMake(x0, y0, x1 - x0, y1 - y0);
}

CGRect CGMapRect(CGRect r, CGRect from, CGRect to) {
    // The source frame needs a width and height other than zero, as both are divisors. Mapping a
    // frame 20 wide at 0 onto one 40 wide at 100 gives a scale of 2, so x 5 lands on 110.
    const float sx = float(to.size.width) / float(from.size.width);
    const float sy = float(to.size.height) / float(from.size.height);
    return CGRectMake((float(r.origin.x) - float(from.origin.x)) * sx + float(to.origin.x),
                      (float(r.origin.y) - float(from.origin.y)) * sy + float(to.origin.y),
                      float(r.size.width) * sx, float(r.size.height) * sy);
}

short getPolyUnionRect(OBJ** obj, Rect* out) {
    if (!obj || !out) return 1;
    PolyHandle p = q7n::obj::poly(obj);
    // Both the flag and a polygon are needed; with either one absent the plain rectangle is the
    // answer.
    if ((**obj).rollRectFlag != 0 && p) {
        const Rect box = (**p).polyBBox;
        Rect upright = (**obj).rect2;
        // The same rectangle is input and output, and the result goes back into rect2, so
        // measuring an object can change it.
        arrangeRect(&upright, &box, &upright);
        (**obj).rect2 = upright;
        UnionRect(&upright, &box, out);
    } else {
        *out = (**obj).rect;
    }
    return 1;
}

Boolean clipInTvRect(Rect* r) {
    if (!r) return false;
    Rect tv = ::tvRect;
    // Only the local copy shrinks. A frame from 0 to 100 becomes 1 to 99, so an edge at 99 passes
    // and one at 100 is clipped.
    InsetRect(&tv, 1, 1);
    if (r->left >= tv.left && r->top >= tv.top && r->right <= tv.right && r->bottom <= tv.bottom) return true;
    Rect clipped{};
    // With no overlap at all, r becomes the empty rectangle at 0, so callers that get false should
    // expect an empty result too.
    if (!SectRect(r, &tv, &clipped)) clipped = Rect{0, 0, 0, 0};
    *r = clipped;
    return false;
}
