// Turning rectangles about a point.
#include "model/objects/rect_turns.h"

#include <algorithm>
#include <cmath>

#include "platform/geometry/rotation.h"

namespace {

long roundAway(double v) {
    return v > 0 ? long(std::trunc(v + 0.5)) : long(std::trunc(v - 0.5));
}

} // namespace

double normaliseAngle(double a) {
    if (a > 360) a -= 360;
    if (a == 360) a = 0;
    if (a < 0) a += 360;
    return std::fmod(a, 360.0);
}

DoublePoint fRollRect(double cx, double cy, short degrees, Rect* r) {
    double a = normaliseAngle(degrees);
    DoublePoint c{(r->top + r->bottom) * 0.5, (r->left + r->right) * 0.5};
    if (a == 0) return c;
    short w = short(r->right - r->left), h = short(r->bottom - r->top);
    DoublePoint p1{double(r->top), double(r->left)}, p2{double(r->bottom), double(r->right)};
    fRollPoint(cx, cy, a, &c);
    fRollPoint(cx, cy, a, &p1);
    fRollPoint(cx, cy, a, &p2);
    r->top = short(std::trunc(std::min(p1.v, p2.v)));
    r->bottom = short(std::trunc(std::max(p1.v, p2.v)));
    r->left = short(std::trunc(std::min(p1.h, p2.h)));
    r->right = short(std::trunc(std::max(p1.h, p2.h)));
    if (a == 90 || a == -90 || a == 270) {
        r->bottom = short(r->top + w);
        r->right = short(r->left + h);
    } else if (a == 180 || a == -180) {
        r->bottom = short(r->top + h);
        r->right = short(r->left + w);
    }
    double nowV = (r->top + r->bottom) * 0.5, nowH = (r->left + r->right) * 0.5;
    short dv = short(roundAway(c.v - nowV)), dh = short(roundAway(c.h - nowH));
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
    fRollRect((r->left + r->right) / 2.0, (r->top + r->bottom) / 2.0, degrees, r);
}
