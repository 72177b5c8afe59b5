// The alignment of cells to NC data. The grid pairing gives exactly the plain search's pairs: a
// pair needs both differences below the pair range, so its entry lies within the range's
// diagonal of the point; the grid's squares are wider than that diagonal, so the nearest free
// entry, whenever it could pair, is in the point's square or one of its eight neighbours, and
// ties there are settled by the entries' order as the plain search settles them.
#include "teach/real_to_nc.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <numbers>
#include <unordered_map>

#include "inspection/board_position.h"
#include "inspection/markers/marker_objects.h"
#include "model/objects/obj_lists.h"
#include "model/settings/board_units.h"
#include "model/stamps/pack_record.h"
#include "platform/log/debug_log.h"

namespace q7n::teach {
namespace {

// NC points are laid over the taught cells by matching the centres of their bounds, each point
// takes the nearest free cell entry within range, and the offsets found are averaged per cell.
// Entries come from realToNCEntry, rejectChildTortoise thins them out, p2_offset_NewPt_vs_NC works
// out the corrections and realToNCApply writes them to the objects. The steps communicate through
// the marks in the entries, so the corrections must be computed before they are applied. The last
// functions are separate arithmetic for zooming and scrolling the view.
constexpr float kSquareHalf = 3.0f; // the 6 x 6 squares of the bounds
// Wider than the pair range's diagonal (141.4).
constexpr float kGridSquare = 150.0f;

// The squared distance is enough for comparing, so callers compare it with squared limits or take
// the root themselves.
float distance2(RealToNCPoint a, RealToNCPoint b) {
    const float dx = a.x - b.x, dy = a.y - b.y;
    return dx * dx + dy * dy;
}

// The range is a square with open edges, not a circle. With a range of 100, differences of 99 and
// 99 pair although the distance is 140, while 100 and 0 do not.
bool withinPairRange(RealToNCPoint q, RealToNCPoint p) {
    return std::fabs(q.x - p.x) < kRealToNCPairRange && std::fabs(q.y - p.y) < kRealToNCPairRange;
}

// The first point replaces the rectangle, so whatever r held before cannot stretch the bounds. The
// small square gives even a single point bounds with an area, and leaves their centre on the
// point.
void unite(RealToNCRect& r, RealToNCPoint p, bool first) {
    const RealToNCRect square{p.x - kSquareHalf, p.y - kSquareHalf, p.x + kSquareHalf, p.y + kSquareHalf};
    if (first) {
        r = square;
        return;
    }
    r.left = std::min(r.left, square.left);
    r.top = std::min(r.top, square.top);
    r.right = std::max(r.right, square.right);
    r.bottom = std::max(r.bottom, square.bottom);
}

RealToNCPoint centreOf(const RealToNCRect& r) {
    return RealToNCPoint{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// The offset runs from the entry to the shifted NC point q, so adding it to the taught place gives
// the NC place. Clearing flag takes the entry out of the free ones, which is what keeps two points
// from sharing it.
void pairWith(RealToNCCell& cell, RealToNCPoint2& point, RealToNCPoint q) {
    cell.p2Offset = RealToNCPoint{q.x - cell.pt.x, q.y - cell.pt.y};
    cell.flag = false;
    cell.notFind = false;
    point.notFind = false;
}

// The zero offset matters as much as the marks: entries that stay unpaired are still summed later
// and must add nothing. The per-cell results are not cleared here because p2_offset_NewPt_vs_NC
// rewrites them for every entry.
void resetCells(std::vector<RealToNCCell>& cells) {
    for (RealToNCCell& c : cells) {
        c.notFind = true;
        c.noConvert = false;
        c.flag = true;
        c.p2Offset = RealToNCPoint{};
    }
}

// Two squares share a key when, for example, gx differs by 1 and gy by 1000003. That would merely
// put extra entries into one list, and the distance test still decides between them.
long gridKey(long gx, long gy) {
    return gx * 1000003L + gy;
}

// Rounding down keeps the squares equally wide across zero: 10 falls in square 0 and -10 in square
// -1, where truncation would put both in 0.
long gridIndex(float v) {
    return long(std::floor(v / kGridSquare));
}

} // namespace

// A 32-bit FNV-1a hash of the decimal digits, so 10000 and 20000 are hashed as the text
// 1000020000. Objects taught with the same move point get the same identifier, and that is what
// makes them one cell.
std::uint32_t realToNCCellID(long x, long y) {
    char text[48];
    std::snprintf(text, sizeof text, "%ld%ld", x, y);
    std::uint32_t hash = 2166136261u;
    for (const char* p = text; *p; ++p) {
        hash ^= std::uint8_t(*p);
        hash *= 16777619u;
    }
    return hash;
}

// Two places are kept apart: pt is the object's own place, used for pairing, and cellPt is the
// move point of its field, which receives the correction and by which realToNCApply finds the
// objects again.
RealToNCCell realToNCEntry(OBJ** obj) {
    RealToNCCell c;
    const LongPoint at = getObjRealLongPoint(obj);
    c.pt = RealToNCPoint{float(at.h), float(at.v)};
    const Rect r = (**obj).rect;
    const unsigned char zoomed = ((**obj).flags & kObjFlagZoomed) ? 1 : 0;
    c.size = RealToNCPoint{float(model::pixelToRealZoom(double(r.right - r.left), zoomed)),
                           float(model::pixelToRealZoom(double(r.bottom - r.top), zoomed))};
    c.area = std::int32_t(c.size.x * c.size.y);
    c.cellPt = RealToNCPoint{float((**obj).moveX), float((**obj).moveY)};
    c.cellID = realToNCCellID(long((**obj).moveX), long((**obj).moveY));
    c.oh = obj;
    return c;
}

// Drops entries whose frame lies wholly inside a larger entry's frame and returns how many went.
// The list is left sorted by falling area, also when nothing is dropped.
long rejectChildTortoise(std::vector<RealToNCCell>& cells) {
    std::stable_sort(cells.begin(), cells.end(),
                     [](const RealToNCCell& a, const RealToNCCell& b) { return a.area > b.area; });
    long count = 0;
    auto frame = [](const RealToNCCell& c) {
        return RealToNCRect{c.pt.x - c.size.x / 2, c.pt.y - c.size.y / 2, c.pt.x + c.size.x / 2,
                            c.pt.y + c.size.y / 2};
    };
    for (std::size_t j = 0; j < cells.size(); ++j) {
        // A dropped entry need not be tried as a container, because whatever lies inside it also
        // lies inside the larger frame that dropped it.
        if (cells[j].invalid) continue;
        const RealToNCRect outer = frame(cells[j]);
        for (std::size_t i = j + 1; i < cells.size(); ++i) {
            // Equal areas are passed over, so of two identical frames on one place neither removes
            // the other.
            if (cells[i].invalid || cells[i].area >= cells[j].area) continue;
            const RealToNCRect inner = frame(cells[i]);
            if (inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
                inner.bottom <= outer.bottom) {
                cells[i].invalid = true;
                ++count;
            }
        }
    }
    if (count > 0)
        cells.erase(
            std::remove_if(cells.begin(), cells.end(), [](const RealToNCCell& c) { return c.invalid; }),
            cells.end());
    return count;
}

RealToNCRect realToNCRectOfNC(const std::vector<RealToNCPoint2>& points) {
    RealToNCRect r;
    for (std::size_t i = 0; i < points.size(); ++i) unite(r, points[i].pt, i == 0);
    return r;
}

RealToNCRect realToNCRectOfCells(const std::vector<RealToNCCell>& cells) {
    RealToNCRect r;
    for (std::size_t i = 0; i < cells.size(); ++i) unite(r, cells[i].pt, i == 0);
    return r;
}

void realToNCTransform(std::vector<RealToNCPoint2>& points, bool mirrorY, bool mirrorX, bool roll,
                       bool appendOnly) {
    // Taken once from all points, also when just the appended ones move, and before the first
    // moves; inside the loop the centre would drift with every point already changed.
    const RealToNCPoint c = centreOf(realToNCRectOfNC(points));
    const double angle = std::numbers::pi / 2;
    for (RealToNCPoint2& p : points) {
        if (appendOnly && !p.add) continue;
        if (mirrorY) p.pt.y = -p.pt.y;
        if (mirrorX) p.pt.x = -p.pt.x;
        // A quarter turn about that centre: a point 10 to the right of it, dx 10 and dy 0, ends
        // with dx 0 and dy 10.
        if (roll) {
            const double dx = double(p.pt.x) - c.x, dy = double(p.pt.y) - c.y;
            const double x = c.x + dx * std::cos(angle) - dy * std::sin(angle);
            const double y = c.y + dx * std::sin(angle) + dy * std::cos(angle);
            p.pt = RealToNCPoint{float(x), float(y)};
        }
    }
}

// Points are served in list order, and an earlier point can take an entry that a later one is
// nearer to. On equal distance the earlier entry wins, since a later one must be strictly nearer.
void realToNCPairPlain(std::vector<RealToNCCell>& cells, std::vector<RealToNCPoint2>& points,
                       RealToNCPoint shift) {
    for (RealToNCPoint2& p : points) {
        p.notFind = true;
        const RealToNCPoint q{p.pt.x + shift.x, p.pt.y + shift.y};
        RealToNCCell* nearest = nullptr;
        float best = std::numeric_limits<float>::infinity();
        for (RealToNCCell& c : cells) {
            if (!c.flag) continue;
            const float d = distance2(q, c.pt);
            if (d < best) {
                best = d;
                nearest = &c;
            }
        }
        // The range is tested on the nearest entry alone. If that one lies at 101 and 0, the point
        // stays unpaired even when a farther entry at 99 and 99 would be in range.
        if (nearest && withinPairRange(q, nearest->pt)) pairWith(*nearest, p, q);
    }
}

void realToNCPair(std::vector<RealToNCCell>& cells, std::vector<RealToNCPoint2>& points,
                  RealToNCPoint shift) {
    // The free entries by grid square, each square's list in entry order.
    std::unordered_map<long, std::vector<std::size_t>> grid;
    grid.reserve(cells.size());
    for (std::size_t i = 0; i < cells.size(); ++i)
        if (cells[i].flag) grid[gridKey(gridIndex(cells[i].pt.x), gridIndex(cells[i].pt.y))].push_back(i);
    // The squared diagonal of the pair range: for a range of 100 this is 20000, the square of
    // 141.4.
    const float reach2 = 2 * kRealToNCPairRange * kRealToNCPairRange;
    for (RealToNCPoint2& p : points) {
        p.notFind = true;
        const RealToNCPoint q{p.pt.x + shift.x, p.pt.y + shift.y};
        const long gx = gridIndex(q.x), gy = gridIndex(q.y);
        std::size_t nearest = cells.size();
        float best = std::numeric_limits<float>::infinity();
        for (long dx = -1; dx <= 1; ++dx)
            for (long dy = -1; dy <= 1; ++dy) {
                const auto square = grid.find(gridKey(gx + dx, gy + dy));
                if (square == grid.end()) continue;
                for (std::size_t i : square->second) {
                    // The grid is filled once, so entries taken by earlier points are still in its
                    // lists and have to be skipped here.
                    if (!cells[i].flag) continue;
                    const float d = distance2(q, cells[i].pt);
                    // Squares are visited by position, so entry 7 may be met before entry 2.
                    // Comparing the indexes on equal distance restores the choice of the plain
                    // search.
                    if (d < best || (d == best && i < nearest)) {
                        best = d;
                        nearest = i;
                    }
                }
            }
        // Beyond the diagonal of the range no entry pairs, whichever is nearest.
        if (nearest == cells.size() || best >= reach2 || !withinPairRange(q, cells[nearest].pt)) continue;
        pairWith(cells[nearest], p, q);
    }
}

// A cell is taken to be a run of neighbouring entries with equal cellID, so the list has to be
// grouped that way; an identifier split over two runs would get two separate averages.
void p2_offset_NewPt_vs_NC(std::vector<RealToNCCell>& cells, std::vector<RealToNCPoint2>& points,
                           RealToNCPoint ncOffset) {
    resetCells(cells);
    const RealToNCPoint objCentre = centreOf(realToNCRectOfCells(cells));
    const RealToNCPoint ncCentre = centreOf(realToNCRectOfNC(points));
    // The shift brings the NC centre onto the cells' centre. The caller's offset enters with
    // opposite signs: a positive x moves the points to lower x, a positive y to higher y.
    const RealToNCPoint shift{objCentre.x - ncCentre.x - ncOffset.x, objCentre.y - ncCentre.y + ncOffset.y};
    realToNCPair(cells, points, shift);

    // Cell corrections over the runs of equal identifiers.
    for (std::size_t first = 0; first < cells.size();) {
        std::size_t end = first;
        while (end < cells.size() && cells[end].cellID == cells[first].cellID) ++end;
        const std::size_t n = end - first;
        std::size_t unpaired = 0;
        for (std::size_t i = first; i < end; ++i) unpaired += cells[i].notFind ? 1 : 0;
        bool hitMiss = false, noConvert = false;
        std::size_t divisor = n;
        if (unpaired > 0) {
            for (std::size_t i = first; i < end && !hitMiss; ++i) {
                if (!cells[i].notFind) continue;
                // Looks at all points, paired ones included. A point in range means the entry had
                // an NC place nearby and lost it or was passed over, which is a different case
                // from having no NC data at all.
                for (const RealToNCPoint2& p : points)
                    if (withinPairRange(RealToNCPoint{p.pt.x + shift.x, p.pt.y + shift.y}, cells[i].pt)) {
                        hitMiss = true;
                        break;
                    }
            }
            if (hitMiss) {
                noConvert = true;
                for (std::size_t i = first; i < end; ++i) cells[i].notFind = true;
            } else if (n <= unpaired) {
                noConvert = true;
            } else {
                // Unpaired entries add zero to the sum, so they must not count in the divisor.
                // Four entries with one unpaired and offsets adding up to -60 give -60 / 3 = -20,
                // not -15. In the other branches the divisor stays n, so it is never 0.
                divisor = n - unpaired;
            }
        }
        RealToNCPoint sum{};
        RealToNCRect bounds;
        for (std::size_t i = first; i < end; ++i) {
            sum.x += cells[i].p2Offset.x;
            sum.y += cells[i].p2Offset.y;
            unite(bounds, cells[i].pt, i == first);
        }
        for (std::size_t i = first; i < end; ++i) {
            cells[i].cellPt2Offset = RealToNCPoint{sum.x / float(divisor), sum.y / float(divisor)};
            cells[i].noConvert = noConvert;
            cells[i].hitMiss = hitMiss;
            cells[i].cellCenter = centreOf(bounds);
        }
        first = end;
    }

    // Borrowing, from the entries later in the list only.
    for (std::size_t s = 0; s < cells.size(); ++s) {
        if (!cells[s].hitMiss) continue;
        const std::uint32_t own = cells[s].cellID;
        std::size_t lender = cells.size();
        float best = std::numeric_limits<float>::infinity();
        for (std::size_t i = s; i < cells.size(); ++i) {
            const RealToNCCell& c = cells[i];
            // A cell that has borrowed loses hitMiss but keeps noConvert, so it is not accepted as
            // a lender and a borrowed correction is not handed on.
            if (c.cellID == own || c.hitMiss || c.noConvert) continue;
            const float d = distance2(c.cellCenter, cells[s].cellCenter);
            if (d < best) {
                best = d;
                lender = i;
            }
        }
        if (lender == cells.size() || std::sqrt(best) >= kRealToNCBorrowRange) continue;
        // The whole cell takes the correction at once, and clearing hitMiss keeps its remaining
        // entries from searching again. Since noConvert stays set, realToNCApply still marks these
        // objects.
        for (std::size_t i = s; i < cells.size(); ++i)
            if (cells[i].cellID == own) {
                cells[i].cellPt2Offset = cells[lender].cellPt2Offset;
                cells[i].hitMiss = false;
            }
    }
}

void realToNCApply(const std::vector<RealToNCCell>& cells) {
    // During this function refCon means already moved. Without it an object moved from 11020 to
    // 11000 could match a later entry whose cell is at 11000 and be moved twice. Any value kept
    // there before is lost.
    for (OBJ** o = getHeadObj(); o; o = obj::next(o)) (**o).refCon = 0;
    for (const RealToNCCell& entry : cells) {
        for (OBJ** o = getHeadObj(); o; o = obj::next(o)) {
            // Objects are found by their move point, so those sharing the field move too, even if
            // they have no entry of their own. Both sides are converted to float, so large
            // coordinates round alike and still compare equal.
            if ((**o).refCon != 0 || float((**o).moveX) != entry.cellPt.x ||
                float((**o).moveY) != entry.cellPt.y)
                continue;
            (**o).flags &= ~kObjFlagNG;
            (**o).inspected = 0;
            // The mark depends on the object's own entry, not on the one that matched its move
            // point; an object without an entry is moved but not marked.
            const auto own =
                std::find_if(cells.begin(), cells.end(), [o](const RealToNCCell& c) { return c.oh == o; });
            if (own != cells.end() && own->noConvert) {
                (**o).flags |= kObjFlagNG;
                (**o).inspected = 1;
            }
            // The conversion cuts the fraction off toward zero: 11000.7 becomes 11000.
            const SInt32 x = SInt32(entry.cellPt.x + entry.cellPt2Offset.x);
            const SInt32 y = SInt32(entry.cellPt.y + entry.cellPt2Offset.y);
            (**o).moveX = x;
            (**o).moveY = y;
            // Comes after the new move point is stored.
            if ((**o).kind < 0) updateMarkerPosition(o);
            (**o).refCon = 1;
            // The parts of a pack are given the pack's own new move point, so they stay in the
            // same field as the pack.
            if ((**o).kind == kKindPACK)
                if (SymbolObjUni** rec = pack::record(o))
                    for (long i = 0; i < pack::packEntries(rec); ++i)
                        if (OBJ** child = pack::instance(rec, i)) {
                            (**child).moveX = x;
                            (**child).moveY = y;
                        }
        }
    }
    for (OBJ** o = getHeadObj(); o; o = obj::next(o)) (**o).refCon = 0;
}

namespace {

constexpr double kWheelStep = 250.0;
constexpr double kFitMargin = 16.0;

} // namespace

// The fourth power makes the slider fine at the low end and fast at the top: 0.5 gives 0.0625, 1
// gives 1 and 2 gives 16.
double realToNCViewScale(double sliderValue) {
    const double square = sliderValue * sliderValue;
    return square * square;
}

double realToNCSliderAfterWheel(double value, double delta, double minimum, double maximum) {
    return std::min(maximum, std::max(minimum, value + delta / kWheelStep));
}

// Enlarges a drawing that would leave room on both axes. With a clip of 816 x 616, bounds of 1000
// x 400 and 0.5 requested, the candidates are 0.8 and 1.5, and the smaller one, 0.8, fits both.
// Empty bounds return the request and avoid a division by zero.
double realToNCShownScale(double requested, double clipWidth, double clipHeight, double boundsWidth,
                          double boundsHeight) {
    if (boundsWidth <= 0 || boundsHeight <= 0) return requested;
    if (clipWidth > boundsWidth * requested && clipHeight > boundsHeight * requested)
        return std::min((clipWidth - kFitMargin) / boundsWidth, (clipHeight - kFitMargin) / boundsHeight);
    return requested;
}

// Keeps the middle of the visible part in the middle. With left 100, width 200 and the size going
// from 1000 to 2000, the centre moves from 200 to 400 and the new left edge is 300.
RealToNCPoint realToNCScrollAfterScale(RealToNCRect visible, RealToNCPoint oldSize, RealToNCPoint newSize) {
    // visible holds x, y in left/top and the width and height in right/bottom.
    if (oldSize.x <= 0 || oldSize.y <= 0) return RealToNCPoint{visible.left, visible.top};
    const float ox = visible.left * newSize.x / oldSize.x, oy = visible.top * newSize.y / oldSize.y;
    const float cx = (visible.left + visible.right / 2) * newSize.x / oldSize.x;
    const float cy = (visible.top + visible.bottom / 2) * newSize.y / oldSize.y;
    return RealToNCPoint{ox + (cx - (ox + visible.right / 2)), oy + (cy - (oy + visible.bottom / 2))};
}

} // namespace q7n::teach
