#include "platform/geometry/quad_remap.h"

#include <cmath>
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
