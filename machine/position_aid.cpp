/*
 * Turns a nominal board point into a machine position for the side that gSide selects, changing
 * the caller's point in place. aidPosoition tries the four-corner remap first; when that declines
 * or fails, the main aid turns and shifts the point instead, and in both cases the sub aid then
 * works on the result. The remap also runs in reverse. A point that has to be pulled inside the
 * corners for it takes the displacement found there.
 */
#include "machine/position_aid.h"

#include <algorithm>
#include <cmath>

#include "model/objects/obj_lists.h"
#include "platform/geometry/quad_remap.h"

// Zeroed at start, so points pass unchanged until an aid or a map is set.
AidParam mainAid[2]{};
AidParam subAid[2]{};
MarkerMap markerMap[2]{};

// The helpers sit in a namespace of their own: the library's sources are compiled in batches.
namespace q7n::machine::positionaid {
namespace {

constexpr long kEdgeInset = 2; // units a point beyond a side is put inside it
// Only gives the auxiliary line its direction; CrossPoint treats lines as endless, so the length
// does not affect the crossing.
constexpr SInt32 kAuxiliaryLength = 12;

// A point outside the measured quadrilateral put just inside the sides it lies beyond.
LongPoint insideMeasured(LongPoint p, const LongPoint m[4]) {
    // Bits: 1 high h, 2 low h, 4 high v, 8 low v. Passing either end corner of a slanted side
    // counts as beyond it.
    int sides = 0;
    if (p.h > m[0].h || p.h > m[3].h) sides |= 1;
    if (p.h < m[1].h || p.h < m[2].h) sides |= 2;
    if (p.v > m[0].v || p.v > m[1].v) sides |= 4;
    if (p.v < m[2].v || p.v < m[3].v) sides |= 8;
    switch (sides) {
    case 1 | 4:
        return m[0];
    case 2 | 4:
        return m[1];
    case 2 | 8:
        return m[2];
    case 1 | 8:
        return m[3];
    default:
        break;
    }
    // Each crossing lies on the point's own horizontal or vertical, so only the offending
    // coordinate changes: a side crossed at h 1000 gives 998. A parallel side leaves it as it was.
    LongPoint q = p, cross{0, 0};
    const LongPoint horizontal[2] = {{0, p.v}, {kAuxiliaryLength, p.v}};
    const LongPoint vertical[2] = {{p.h, 0}, {p.h, kAuxiliaryLength}};
    if ((sides & 1) && CrossPoint(m[0], m[3], horizontal[0], horizontal[1], &cross))
        q.h = cross.h - kEdgeInset;
    if ((sides & 2) && CrossPoint(m[1], m[2], horizontal[0], horizontal[1], &cross))
        q.h = cross.h + kEdgeInset;
    if ((sides & 4) && CrossPoint(m[0], m[1], vertical[0], vertical[1], &cross)) q.v = cross.v - kEdgeInset;
    if ((sides & 8) && CrossPoint(m[2], m[3], vertical[0], vertical[1], &cross)) q.v = cross.v + kEdgeInset;
    return q;
}

} // namespace
} // namespace q7n::machine::positionaid

namespace q7n::markers {

int aidSide() {
    return gSide == 0 ? 0 : 1;
}

double halfTowardZero(double value) {
    return value < 0 ? value + 0.5 : value - 0.5;
}

bool markerMapAid(LongPoint* p, bool inverse) {
    const MarkerMap& map = markerMap[aidSide()];
    if (!map.mapEnabled) return false;
    return inverse ? aidDistortion_MapMode(p, map.measuredLimits, map.nominalLimits) != 0
                   : aidDistortion_MapMode(p, map.nominalLimits, map.measuredLimits) != 0;
}

} // namespace q7n::markers

using q7n::markers::aidSide;
using q7n::markers::halfTowardZero;
using q7n::markers::markerMapAid;
using namespace q7n::machine::positionaid;

void aidPosoition2(LongPoint* p, const AidParam* aid) {
    if (!p || !aid || aid->word0 <= 0) return;
    if (aid->word0 == 2) {
        const long u = p->h - aid->longs2[2], v = p->v - aid->longs2[3];
        const double s = aid->doubles18[0], c = aid->doubles18[1];
        double x = double(u) * c - double(v) * s;
        double y = double(u) * s + double(v) * c;
        // A point the rotation leaves in place skips the half-unit step; otherwise an exact 5
        // would become 4.5 and truncate to 4.
        if (x != double(u) || y != double(v)) {
            x = halfTowardZero(x);
            y = halfTowardZero(y);
        }
        p->h = SInt32(long(x) + aid->longs2[2]);
        p->v = SInt32(long(y) + aid->longs2[3]);
    }
    p->h += aid->longs2[0];
    p->v += aid->longs2[1];
}

void aidPosoition(LongPoint* p) {
    if (!p) return;
    const int s = aidSide();
    if (!markerMapAid(p, false)) aidPosoition2(p, &mainAid[s]);
    aidPosoition2(p, &subAid[s]);
}

short CrossPoint(LongPoint a, LongPoint b, LongPoint c, LongPoint d, LongPoint* out) {
    const double den = (double(b.v) - a.v) * (double(d.h) - c.h) - (double(b.h) - a.h) * (double(d.v) - c.v);
    if (den == 0) {
        if (out) *out = LongPoint{0, 0};
        return 0;
    }
    // t is the position along ab and is not limited to 0..1. For a (100,0), b (120,100) and a
    // horizontal at v 50, t is 0.5 and the crossing (110,50).
    const double t =
        ((double(c.v) - a.v) * (double(d.h) - c.h) - (double(c.h) - a.h) * (double(d.v) - c.v)) / den;
    if (out)
        *out = LongPoint{SInt32(std::trunc(a.h + (double(b.h) - a.h) * t)),
                         SInt32(std::trunc(a.v + (double(b.v) - a.v) * t))};
    return 1;
}

short aidDistortion_MapMode(LongPoint* p, const LongPoint* source, const LongPoint* destination) {
    if (!p || !source || !destination) return 0;
    const MarkerMap& map = markerMap[aidSide()];
    if (!map.mapEnabled || mainAid[aidSide()].word0 != 2) return 0;
    // Direction is told by the array's address, not its contents: a copy of the nominal corners
    // would be taken as the inverse.
    const bool forward = source == map.nominalLimits || source == map.nominalCorners;
    LongPoint q = *p;
    if (forward) {
        const LongPoint hi = map.nominalLimits[0], lo = map.nominalLimits[2];
        q.h = std::clamp(q.h, std::min(lo.h, hi.h), std::max(lo.h, hi.h));
        q.v = std::clamp(q.v, std::min(lo.v, hi.v), std::max(lo.v, hi.v));
    } else {
        // Tried on a copy, so that the fallback still starts from the original point.
        LongPoint direct = *p;
        if (LongPointReMapping4(&direct, source, destination)) {
            *p = direct;
            return 1;
        }
        q = insideMeasured(*p, source);
    }
    const LongPoint clamped = q;
    const Boolean mapped = LongPointReMapping4(&q, source, destination);
    if (!mapped) return 0;
    if (clamped.h == p->h && clamped.v == p->v) {
        *p = q;
    } else {
        // The pulled-in point's displacement is added to the original: with a limit of 1000 mapped
        // to 1007, 1010 becomes 1017.
        p->h += q.h - clamped.h;
        p->v += q.v - clamped.v;
    }
    return 1;
}
