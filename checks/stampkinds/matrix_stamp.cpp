// The Matrix object's check entry, outline and neighbour search. The search links each element to
// the nearest later element in each of four sectors of ±15° about the axes, both ways, so that a
// link found from the left-hand element is the right-hand element's link to the left as well.
#include "checks/stampkinds/matrix_stamp.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "imaging/quartz/quartz_drawing.h"
#include "inspection/board_position.h"
#include "model/objects/obj_lists.h"
#include "model/settings/prefers.h"

namespace q7n::stampkinds {

namespace {

// The corners' ovals, pixels.
constexpr short kMatrixOvalSize = 12;
// The preference's board-width word the map mirrors x with.
constexpr std::size_t kMatrixMirrorWord = 92;

// The angle is worked out in double and rounded to float once. A comparison with a double angle
// widens that rounded limit again, so the edge of a sector is the float value and not the exact
// angle.
constexpr float radians(double degrees) {
    return float(degrees * std::numbers::pi / 180.0);
}

// Sector limits as the float values of their angles, radians.
constexpr float kLeftLow = radians(180 - kMatrixSectorHalf), kLeftHigh = radians(180 + kMatrixSectorHalf);
constexpr float kUpLow = radians(90 - kMatrixSectorHalf), kUpHigh = radians(90 + kMatrixSectorHalf);
// The right-hand sector runs through zero, so its limits are 15° and 345° and a test must join
// them with "or". The other three sectors are plain low-to-high ranges.
constexpr float kRightLow = radians(kMatrixSectorHalf), kRightHigh = radians(360 - kMatrixSectorHalf);
constexpr float kDownLow = radians(270 - kMatrixSectorHalf), kDownHigh = radians(270 + kMatrixSectorHalf);

} // namespace

int matrixDirectionOf(double dx, double dy) {
    // Two elements on the same spot have no direction. Without this line atan2(0, 0) would give 0
    // and count them as right-hand neighbours.
    if (dx == 0 && dy == 0) return -1;
    double a = std::atan2(dy, dx);
    // atan2 answers from -180° to 180°, which would split the left sector in two. Shifted to
    // 0..360°, an offset at -170° becomes 190° and falls between 165° and 195°.
    if (a < 0) a += 2 * std::numbers::pi;
    if (a > kLeftLow && a < kLeftHigh) return 0;
    if (a > kUpLow && a < kUpHigh) return 1;
    if (a > kRightHigh || a < kRightLow) return 2;
    if (a > kDownLow && a < kDownHigh) return 3;
    // The gaps between the sectors end here: the offset (100, 30) lies at about 16.7°, past the
    // right sector's 15° and well short of the upper one's 75°.
    return -1;
}

// Expects entries whose links are still -1, as a new MatrixEntry has them. Links are indices into
// the entries, so reordering or removing entries afterwards would make them point at the wrong
// elements.
void linkMatrixNeighbours(MatrixTable& table) {
    auto& e = table.entries;
    if (e.empty()) {
        table.left = table.top = table.right = table.bottom = 0;
        return;
    }
    table.left = table.right = e.front().mx;
    table.top = table.bottom = e.front().my;
    for (const MatrixEntry& m : e) {
        table.left = std::min(table.left, m.mx), table.right = std::max(table.right, m.mx);
        table.top = std::min(table.top, m.my), table.bottom = std::max(table.bottom, m.my);
    }
    // With the edges one past the maximum, a single element still spans 1 by 1.
    table.right += 1;
    table.bottom += 1;

    const std::size_t n = e.size();
    for (std::size_t j = 0; j < n; ++j) {
        for (int k = 0; k < kMatrixDirections; ++k) {
            // A direction filled by an earlier element's back link is not searched again.
            if (e[j].neighbour[std::size_t(k)] != -1) continue;
            double best = kMatrixFarAway;
            long found = -1;
            for (std::size_t i = j + 1; i < n; ++i) {
                const double dx = double(e[i].mx) - double(e[j].mx);
                const double dy = double(e[i].my) - double(e[j].my);
                if (matrixDirectionOf(dx, dy) != k) continue;
                const double d = std::sqrt(dx * dx + dy * dy);
                // The strict comparison keeps the first in list order when two candidates are
                // equally far.
                if (d < best) best = d, found = long(i);
            }
            if (found < 0) continue;
            // The opposite direction is two steps on: 0 pairs with 2, and 1 with 3, as (3 + 2) % 4
            // is 1.
            const auto back = std::size_t((k + 2) % kMatrixDirections);
            e[j].neighbour[std::size_t(k)] = SInt32(found);
            e[j].distance[std::size_t(k)] = float(best);
            e[std::size_t(found)].neighbour[back] = SInt32(j);
            e[std::size_t(found)].distance[back] = float(best);
        }
    }
}

MatrixTable matrixTableFor(OBJ** edited) {
    MatrixTable table;
    if (!edited || !*edited) return table;
    const SInt16 stamp = (**edited).stampNo;
    const SInt32 mirror = prefs::read<SInt32>(kMatrixMirrorWord);
    for (OBJ** o = getHeadObj(); o; o = q7n::obj::next(o)) {
        if ((**o).kind != kKindMatrix || (**o).stampNo != stamp) continue;
        const LongPoint p = getObjRealLongPoint(o);
        MatrixEntry m;
        m.obj = o;
        m.x = p.h, m.y = p.v;
        // Mirroring swaps left and right: with a board width of 50000, x = 12000 becomes 38000 and
        // x = 20000 becomes 30000, left of it.
        m.mx = mirror - p.h, m.my = p.v;
        table.entries.push_back(m);
    }
    linkMatrixNeighbours(table);
    return table;
}

bool matrixLinkOutside(double delta, double pitch, double limit) {
    // Only the size of the difference counts, not its sign. For a pitch of 1000 and a limit of 20,
    // a difference of -1030 is off by 30 and outside, while 1020 is exactly at the limit and
    // inside.
    return std::fabs(std::fabs(delta) - pitch) > limit;
}

MatrixMapFit matrixMapFit(const MatrixTable& table, double areaLeft, double areaTop, double areaWidth,
                          double areaHeight) {
    MatrixMapFit fit;
    // An empty table has all bounds at 0; the least span of 1 keeps the divisions below defined.
    const double w = std::max(1.0, double(table.right) - double(table.left));
    const double h = std::max(1.0, double(table.bottom) - double(table.top));
    // The tighter side decides. Bounds of 200 × 100 in an area of 400 × 400 give min(2, 4) = 2, so
    // the map is 400 × 200 with 100 left free above and below.
    fit.scale = std::min(areaWidth / w, areaHeight / h);
    fit.width = w * fit.scale;
    fit.height = h * fit.scale;
    fit.left = areaLeft + (areaWidth - fit.width) / 2;
    fit.top = areaTop + (areaHeight - fit.height) / 2;
    return fit;
}

MatrixMapPoint matrixMapPoint(const MatrixTable& table, const MatrixMapFit& fit, SInt32 mx, SInt32 my) {
    return MatrixMapPoint{fit.left + (double(mx) - double(table.left)) * fit.scale,
                          fit.top + (double(my) - double(table.top)) * fit.scale};
}

} // namespace q7n::stampkinds

Boolean CheckMatrix(WindowRef, GWorldPtr, OBJ**, int) {
    // The array's layout serves the operator's map only: an element is never judged.
    return 1;
}

void DrawMatrix(OBJ** obj, Rect view, short angle, short dx, short dy, short flag) {
    if (!obj || !*obj || (**obj).kind != kKindMatrix || flag != 0) return;
    SetCGRoundDash(q7n::prefs::read<SInt16>(kPrefFrameColor));
    frameRoundRect(&view, angle, dx, dy, q7n::stampkinds::kMatrixOvalSize, q7n::stampkinds::kMatrixOvalSize);
    SetCGRoundDash(0);
}
