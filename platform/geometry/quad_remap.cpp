#include "platform/geometry/quad_remap.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>

namespace {

bool remapFitsLong(double v) {
    return std::isfinite(v) && v > double(std::numeric_limits<SInt32>::min()) - 1.0 &&
           v < double(std::numeric_limits<SInt32>::max()) + 1.0;
}

// The crossing of the line through a and b with the line through c and e; false when they are
// parallel.
bool remapCrossing(double xa, double ya, double xb, double yb, double xc, double yc, double xe, double ye,
                   double* x, double* y) {
    const double den = (yb - ya) * (xe - xc) - (ye - yc) * (xb - xa);
    if (den == 0) return false;
    *x =
        ((yc - ya) * (xb - xa) * (xe - xc) + (xa * (yb - ya) * (xe - xc) - xc * (ye - yc) * (xb - xa))) / den;
    const double deny = (xb - xa) * (ye - yc) - (xe - xc) * (yb - ya);
    *y = ((xc - xa) * (yb - ya) * (ye - yc) + (ya * (xb - xa) * (ye - yc) - yc * (xe - xc) * (yb - ya))) /
         deny;
    return std::isfinite(*x) && std::isfinite(*y);
}

// A cell or triangle of the grid in units of 0.1 mm, as the grid test compares it. The rightmost
// and the lowest corner (the first of equal ones; the search starts from 0) are pushed out by
// one unit: the point test below takes the left and top edges in and the right and bottom edges
// out, and the push brings those in too.
struct RemapPoly {
    std::int64_t x[5];
    std::int64_t y[5];
    int count = 0;
};

std::int64_t remapTenth(double v) {
    return std::int64_t(std::trunc((v + 5) / 10));
}

RemapPoly remapScaledPoly(std::initializer_list<DoublePoint> corners) {
    RemapPoly poly;
    for (const DoublePoint& c : corners) {
        poly.x[poly.count] = remapTenth(c.h);
        poly.y[poly.count] = remapTenth(c.v);
        ++poly.count;
    }
    int right = 0, low = 0;
    std::int64_t maxX = 0, maxY = 0;
    for (int i = 0; i < poly.count; ++i) {
        if (poly.x[i] > maxX) maxX = poly.x[i], right = i;
        if (poly.y[i] > maxY) maxY = poly.y[i], low = i;
    }
    poly.x[right] += 1;
    poly.y[low] += 1;
    return poly;
}

// Even-odd test of the point itself (not a pixel centre), as a polygon's region holds it: a
// point on a left or top edge is inside, on a right or bottom edge outside.
bool remapPointInPoly(const RemapPoly& poly, std::int64_t px, std::int64_t py) {
    bool inside = false;
    for (int i = 0, j = poly.count - 1; i < poly.count; j = i++) {
        const std::int64_t xi = poly.x[i], yi = poly.y[i], xj = poly.x[j], yj = poly.y[j];
        if ((yi > py) == (yj > py)) continue;
        // px < the edge's x at py, kept exact in integers (yj - yi is never 0 here).
        const std::int64_t num = (xj - xi) * (py - yi);
        const std::int64_t den = yj - yi;
        const std::int64_t lhs = (px - xi) * den;
        if (den > 0 ? lhs < num : lhs > num) inside = !inside;
    }
    return inside;
}

DoublePoint remapCorner(const LongPoint& p) {
    return {double(p.v), double(p.h)};
}

} // namespace

Boolean calcTriangle(double x1, double y1, double x2, double y2, double x3, double y3, double X1, double Y1,
                     double X2, double Y2, double X3, double Y3, LongPoint* p, Boolean test) {
    if (!p) return false;
    const double d = x1 * y2 + x2 * y3 + x3 * y1 - x2 * y1 - x3 * y2 - x1 * y3;
    if (d == 0 || !std::isfinite(d)) return false;
    const auto c = [&](double A1, double A2, double A3) {
        return (x3 * y1 * A2 + x2 * y3 * A1 + x1 * y2 * A3 - A3 * y1 * x2 - A1 * y2 * x3 - A2 * x1 * y3) / d;
    };
    const auto a = [&](double A1, double A2, double A3) {
        return (y1 * A3 + y3 * A2 + y2 * A1 - y1 * A2 - y2 * A3 - y3 * A1) / d;
    };
    const auto b = [&](double A1, double A2, double A3) {
        return (x3 * A1 + x2 * A3 + x1 * A2 - x2 * A1 - x3 * A2 - x1 * A3) / d;
    };
    const double px = p->h, py = p->v;
    if (test) {
        // Single precision, as the stored maps were made with; an edge counts as inside.
        const float fx = float(px), fy = float(py);
        const float s1 = (float(x3) - fx) * (float(y1) - fy) - (float(y3) - fy) * (float(x1) - fx);
        const float s2 = (float(x2) - fx) * (float(y3) - fy) - (float(y2) - fy) * (float(x3) - fx);
        const float s3 = (float(y2) - fy) * (float(x1) - fx) - (float(y1) - fy) * (float(x2) - fx);
        const bool inside = (s1 >= 0 && s2 >= 0 && s3 >= 0) || (s1 <= 0 && s2 <= 0 && s3 <= 0);
        if (!inside) return false;
    }
    const double X = c(X1, X2, X3) + a(X1, X2, X3) * px + b(X1, X2, X3) * py;
    const double Y = c(Y1, Y2, Y3) + a(Y1, Y2, Y3) * px + b(Y1, Y2, Y3) * py;
    if (!remapFitsLong(X) || !remapFitsLong(Y)) return false;
    p->h = SInt32(std::trunc(X));
    p->v = SInt32(std::trunc(Y));
    return true;
}

Boolean LongPointReMapping4(LongPoint* p, const LongPoint before[4], const LongPoint after[4]) {
    if (!p || !before || !after) return false;
    double cx, cy, Cx, Cy;
    if (!remapCrossing(before[0].h, before[0].v, before[2].h, before[2].v, before[1].h, before[1].v,
                       before[3].h, before[3].v, &cx, &cy) ||
        !remapCrossing(after[0].h, after[0].v, after[2].h, after[2].v, after[1].h, after[1].v, after[3].h,
                       after[3].v, &Cx, &Cy))
        return false;
    for (int t = 0; t < 4; ++t) {
        const LongPoint& a = before[t];
        const LongPoint& b = before[(t + 1) % 4];
        const LongPoint& A = after[t];
        const LongPoint& B = after[(t + 1) % 4];
        if (calcTriangle(a.h, a.v, b.h, b.v, cx, cy, A.h, A.v, B.h, B.v, Cx, Cy, p, true)) return true;
    }
    return false;
}

Boolean calcVertex(double a, double b, double c, double d, double e, double f, double g, double h, double* x,
                   double* y) {
    if (!x || !y) return false;
    double cx, cy;
    if (!remapCrossing(a, b, e, f, c, d, g, h, &cx, &cy)) return false;
    *x = cx;
    *y = cy;
    return true;
}

Boolean LongPointReMapping(LongPoint* p, const LongPoint* before, const LongPoint* after, SInt32 a,
                           SInt32 n) {
    if (!p || !before || !after || n <= 1 || a <= 1) return false;
    const std::int64_t px = remapTenth(p->h), py = remapTenth(p->v);
    for (SInt32 i = 0; i + 1 < n; ++i) {
        for (SInt32 j = 0; j + 1 < a; ++j) {
            const std::size_t top = std::size_t(a) * std::size_t(i) + std::size_t(j);
            const std::size_t bottom = top + std::size_t(a);
            // Corners of the cell in the order the triangles go round it: TL, TR, BR, BL.
            const LongPoint* was[4] = {&before[top], &before[top + 1], &before[bottom + 1], &before[bottom]};
            const LongPoint* now[4] = {&after[top], &after[top + 1], &after[bottom + 1], &after[bottom]};
            const RemapPoly cell = remapScaledPoly(
                {remapCorner(*was[0]), remapCorner(*was[1]), remapCorner(*was[2]), remapCorner(*was[3])});
            if (!remapPointInPoly(cell, px, py)) continue;

            double cx, cy, Cx, Cy;
            if (!remapCrossing(was[0]->h, was[0]->v, was[2]->h, was[2]->v, was[1]->h, was[1]->v, was[3]->h,
                               was[3]->v, &cx, &cy) ||
                !remapCrossing(now[0]->h, now[0]->v, now[2]->h, now[2]->v, now[1]->h, now[1]->v, now[3]->h,
                               now[3]->v, &Cx, &Cy))
                return false;
            for (int t = 0; t < 4; ++t) {
                const LongPoint& u = *was[t];
                const LongPoint& w = *was[(t + 1) % 4];
                const RemapPoly tri = remapScaledPoly({remapCorner(u), remapCorner(w), DoublePoint{cy, cx}});
                if (!remapPointInPoly(tri, px, py)) continue;
                const LongPoint& U = *now[t];
                const LongPoint& W = *now[(t + 1) % 4];
                // A flat triangle has no map: the point cannot be carried, so say so.
                return calcTriangle(u.h, u.v, w.h, w.v, cx, cy, U.h, U.v, W.h, W.v, Cx, Cy, p, false);
            }
            return true;
        }
    }
    return false;
}

std::array<LongPoint, 4> InsetLongPoly(const LongPoint q[4], SInt32 dx, SInt32 dy) {
    std::array<LongPoint, 4> out{};
    if (!q) return out;
    for (int i = 0; i < 4; ++i) out[std::size_t(i)] = q[i];
    double cx, cy;
    if (!remapCrossing(q[0].h, q[0].v, q[3].h, q[3].v, q[1].h, q[1].v, q[2].h, q[2].v, &cx, &cy)) return out;
    for (LongPoint& c : out) {
        const std::int64_t x = c.h < cx ? std::int64_t(c.h) + dx : std::int64_t(c.h) - dx;
        const std::int64_t y = c.v < cy ? std::int64_t(c.v) + dy : std::int64_t(c.v) - dy;
        c.h = SInt32(std::clamp<std::int64_t>(x, std::numeric_limits<SInt32>::min(),
                                              std::numeric_limits<SInt32>::max()));
        c.v = SInt32(std::clamp<std::int64_t>(y, std::numeric_limits<SInt32>::min(),
                                              std::numeric_limits<SInt32>::max()));
    }
    return out;
}
