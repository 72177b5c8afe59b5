// Rotation of points and rectangles.
#include "platform/geometry/rotation.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <numbers>

#include "platform/cocoa/painter.h"
#include "platform/geometry/rect_geometry.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/qd_wrappers.h"

namespace {

// A coordinate truncated toward zero into 16 bits (clamped where it cannot be held).
short toShort(double x) {
    // NaN is caught first because clamp would let it through, and converting it to short is
    // undefined. Out-of-range values stop at the limit: 40000 gives 32767.
    return std::isnan(x) ? 0 : short(std::clamp(std::trunc(x), -32768.0, 32767.0));
}

} // namespace

void fRollPoint(double ch, double cv, double angle, DoublePoint* p) {
    if (angle == 0) return;
    double t = angle * std::numbers::pi / 180;
    // Both distances are taken before p is written, since each new coordinate needs both old ones.
    // With v growing downward, a positive angle in degrees turns clockwise: at 90, a point right
    // of the centre goes below it.
    double dh = p->h - ch, dv = p->v - cv;
    double c = std::cos(t), s = std::sin(t);
    p->v = cv + dv * c + dh * s;
    p->h = ch + dh * c - dv * s;
}

void FrameRectAngle(const Rect* r, const Rect* about, short angle, DoublePoint corners[4]) {
    DoublePoint c = fRect2Center(about);
    corners[0] = DoublePoint{double(r->top), double(r->left)};
    // The corners sit on the last row and column inside the rectangle, hence the - 1 on right and
    // bottom. They go round in order, so neighbours in the array share a side.
    corners[1] = DoublePoint{double(r->top), double(r->right - 1)};
    corners[2] = DoublePoint{double(r->bottom - 1), double(r->right - 1)};
    corners[3] = DoublePoint{double(r->bottom - 1), double(r->left)};
    for (int i = 0; i < 4; ++i) fRollPoint(c.h, c.v, angle, &corners[i]);
}

void FrameRectAngleRect(Rect* r, short angle) {
    DoublePoint corners[4];
    FrameRectAngle(r, r, angle, corners);
    BoundingRect(corners, 4, r);
    // This puts back the unit that the corners left out, so at angle 0 a rectangle of 0 to 10 goes
    // through 0 to 9 and returns as 0 to 10.
    r->right = short(r->right + 1);
    r->bottom = short(r->bottom + 1);
}

void BoundingRect(const DoublePoint* points, long count, Rect* out) {
    *out = Rect{32767, 32767, -32767, -32767};
    // The box starts reversed so that the first point sets its edges; with a count of 0 it stays
    // reversed. Right and bottom are the largest coordinates themselves, not one past them.
    for (long i = 0; i < count; ++i) {
        short h = toShort(points[i].h);
        short v = toShort(points[i].v);
        out->left = std::min(out->left, h);
        out->right = std::max(out->right, h);
        out->top = std::min(out->top, v);
        out->bottom = std::max(out->bottom, v);
    }
}

void makePolyBBox(PolyHandle poly) {
    if (!poly || !*poly) return;
    MacPolygon* p = *poly;
    // The size word names the points; never believe it past the handle's own size.
    long bytes = std::min<long>(p->polySize, GetHandleSize(reinterpret_cast<Handle>(poly)));
    long head = long(offsetof(MacPolygon, polyPoints));
    // The size includes the header, so that is taken off first, and a trailing partial point is
    // dropped by the division. With a 10-byte header, 22 bytes hold 3 points of 4 bytes.
    long count = bytes > head ? (bytes - head) / long(sizeof(Point)) : 0;
    Rect box{32767, 32767, -32767, -32767};
    for (long i = 0; i < count; ++i) {
        Point pt;
        std::memcpy(&pt,
                    reinterpret_cast<const char*>(p) + offsetof(MacPolygon, polyPoints) + i * sizeof(Point),
                    sizeof pt);
        box.left = std::min(box.left, pt.h);
        box.top = std::min(box.top, pt.v);
        box.right = std::max(box.right, pt.h);
        box.bottom = std::max(box.bottom, pt.v);
    }
    // The extra unit takes the outermost points inside the half-open box. A polygon without points
    // still gets a reversed box.
    box.right = short(box.right + 1);
    box.bottom = short(box.bottom + 1);
    p->polyBBox = box;
}

// Drawing forms: the pen outline through the current port and the painter's path.
void FrameRectAngle(const Rect* r, const Rect* about, short angle) {
    DoublePoint c[4];
    FrameRectAngle(r, about, angle, c);
    QDMoveTo(toShort(c[0].h), toShort(c[0].v));
    // Ending the list with corner 0 closes the outline.
    for (int i : {1, 2, 3, 0}) QDLineTo(toShort(c[i].h), toShort(c[i].v));
}

void FrameRectAngle(q7n::cocoa::Painter* context, const Rect* r, short angle) {
    if (!context) return;
    DoublePoint c[4];
    FrameRectAngle(r, r, angle, c);
    NSBezierPath path;
    path.moveToPoint({float(c[0].h), float(c[0].v)});
    // Corners keep their fractions here, unlike in the port form, and closePath supplies the
    // fourth side.
    for (int i = 1; i < 4; ++i) path.lineToPoint({float(c[i].h), float(c[i].v)});
    path.closePath();
    context->drawPath(path, q7n::cocoa::PathDrawingMode::Stroke);
}

void FrameRectAngle(Rect r, short angle) {
    FrameRectAngle(&r, &r, angle);
}
