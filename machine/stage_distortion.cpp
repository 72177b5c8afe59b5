/*
 * Maps a point from one four-cornered figure to another: its fractions across the source figure
 * are carried onto the target's edges, and the lines joining opposite edge points cross at the
 * result. Corners run 0 top right, 1 top left, 2 bottom left, 3 bottom right. The tables are read
 * from the preferences at each call, so a changed corner counts from the next point on. A point
 * that cannot be placed stays unchanged.
 */
#include "machine/stage_distortion.h"

#include <cmath>

#include "model/settings/prefers.h"
#include "model/settings/robot_marker_prefs.h"

namespace q7n::machine {

namespace {

// The crossing of lines a-b and c-d in double precision; false when they are parallel.
bool crossing(FloatCorner a, FloatCorner b, FloatCorner c, FloatCorner d, double& x, double& y) {
    // The denominator is the cross product of the two directions, also 0 when a line has no
    // length. The value t is the place on a-b, 0 at a and 1 at b; it may lie outside that range,
    // as the lines are not cut off at their ends.
    const double den = (double(b.y) - a.y) * (double(d.x) - c.x) - (double(b.x) - a.x) * (double(d.y) - c.y);
    if (den == 0) return false;
    const double t =
        ((double(c.y) - a.y) * (double(d.x) - c.x) - (double(c.x) - a.x) * (double(d.y) - c.y)) / den;
    x = a.x + (double(b.x) - a.x) * t;
    y = a.y + (double(b.y) - a.y) * t;
    return true;
}

FloatCorner along(FloatCorner from, FloatCorner to, float fraction) {
    // from + fraction (to - from), in single precision as the tables are kept.
    return FloatCorner{from.x + fraction * (to.x - from.x), from.y + fraction * (to.y - from.y)};
}

// Places a point by the four edge points (top, bottom, right, left); false when no crossing.
bool placeByEdges(LongPoint* p, FloatCorner top, FloatCorner bottom, FloatCorner right, FloatCorner left) {
    double x = 0, y = 0;
    if (!crossing(top, bottom, right, left, x, y) || !std::isfinite(x) || !std::isfinite(y)) return false;
    // Nearly parallel lines can cross very far away, and converting a value outside the SInt32
    // range is undefined, so this test must come before the casts. They drop the fraction towards
    // zero: 12.9 gives 12, -12.9 gives -12.
    if (std::fabs(x) > 2147483647.0 || std::fabs(y) > 2147483647.0) return false;
    p->h = SInt32(std::trunc(x));
    p->v = SInt32(std::trunc(y));
    return true;
}

bool tablesValid() {
    return q7n::prefs::read<SInt32>(kPrefDistortionValid) != 0;
}

} // namespace

FloatCorner robotCorner(std::size_t table, int k) {
    return FloatCorner{q7n::prefs::read<float>(robotCornerOffset(table, k)),
                       q7n::prefs::read<float>(robotCornerOffset(table, k) + 4)};
}

// Leaves kPrefDistortionValid alone; y lies 4 bytes after x, as robotCorner reads it.
void setRobotCorner(std::size_t table, int k, FloatCorner c) {
    q7n::prefs::write<float>(robotCornerOffset(table, k), c.x);
    q7n::prefs::write<float>(robotCornerOffset(table, k) + 4, c.y);
}

void robotCorners(std::size_t table, FloatCorner out[4]) {
    for (int k = 0; k < 4; ++k) out[k] = robotCorner(table, k);
}

} // namespace q7n::machine

using q7n::machine::FloatCorner;

short aidDistortion(LongPoint* p) {
    using namespace q7n::machine;
    if (!p || !tablesValid()) return 0;
    FloatCorner n[4], m[4];
    robotCorners(kPrefRobotNominal, n);
    robotCorners(kPrefRobotMeasured, m);
    const float du = n[0].x - n[1].x, dv = n[1].y - n[2].y;
    // A table without width or height cannot place a point: it stays where it is.
    if (du == 0 || dv == 0) return 0;
    const float u = (float(p->h) - n[1].x) / du;
    // v is 0 at the top edge and -1 at the bottom. With n[1].y = 0 and n[2].y = 800, dv is -800
    // and a point at 200 gets v = -0.25, so right lies a quarter of the way from m[0] to m[3].
    const float v = (float(p->v) - n[1].y) / dv;
    const FloatCorner top = along(m[1], m[0], u), bottom = along(m[2], m[3], u);
    const FloatCorner right{m[0].x + v * (m[0].x - m[3].x), m[0].y + v * (m[0].y - m[3].y)};
    const FloatCorner left{m[1].x + v * (m[1].x - m[2].x), m[1].y + v * (m[1].y - m[2].y)};
    return placeByEdges(p, top, bottom, right, left) ? 1 : 0;
}

short UnAidDistortion(LongPoint* p) {
    using namespace q7n::machine;
    if (!p || !tablesValid()) return 0;
    FloatCorner n[4], m[4];
    robotCorners(kPrefRobotNominal, n);
    robotCorners(kPrefRobotMeasured, m);
    // Opposite measured edges may differ in length, so each gets its own divisor and its own
    // fraction, where aidDistortion shares one per direction.
    const float dTop = m[0].x - m[1].x, dBottom = m[3].x - m[2].x;
    const float dRight = m[0].y - m[3].y, dLeft = m[1].y - m[2].y;
    if (dTop == 0 || dBottom == 0 || dRight == 0 || dLeft == 0) return 0;
    const float x = float(p->h), y = float(p->v);
    const FloatCorner top = along(n[1], n[0], (x - m[1].x) / dTop);
    const FloatCorner bottom = along(n[2], n[3], (x - m[2].x) / dBottom);
    const float vr = (y - m[0].y) / dRight, vl = (y - m[1].y) / dLeft;
    const FloatCorner right{n[0].x + vr * (n[0].x - n[3].x), n[0].y + vr * (n[0].y - n[3].y)};
    const FloatCorner left{n[1].x + vl * (n[1].x - n[2].x), n[1].y + vl * (n[1].y - n[2].y)};
    return placeByEdges(p, top, bottom, right, left) ? 1 : 0;
}
