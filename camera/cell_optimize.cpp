// The capture-cell optimisation.
//
// Invariants: a record's state only grows (free, placed; fixed from the start); a record is placed
// at most once, by the first field that holds it. The rearrangement moves an object's move point
// and its picture by the same board distance, so the board position stays; the remembered real
// position (+220, +224) is kept through the move and catches the rounding of that distance.
//
// The search counts, for every candidate field, the free extents it holds. A field of top-left
// (L, T) holds an extent exactly when L lies in [right - g + 1, left] and T in
// [bottom - h + 1, top], so each extent adds one to a rectangle of the candidate lattice; a 2-D
// difference table sums them in one pass instead of testing every extent against every field.
#include "camera/cell_optimize.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "camera/digital_zoom.h"
#include "files/program_records.h"
#include "files/variation_menu.h"
#include "imaging/labelling/bump_objects.h"
#include "imaging/numeric/image_debug.h"
#include "imaging/pixels/live_view_worlds.h"
#include "model/obj_moves.h"
#include "model/objects/board_display.h"
#include "model/objects/dup_hooks.h"
#include "model/objects/group_hooks.h"
#include "model/objects/obj_lists.h"
#include "model/objects/undo.h"
#include "model/settings/board_units.h"
#include "platform/cocoa/progress_window.h"
#include "platform/cocoa/small_controls.h"
#include "platform/geometry/long_rect.h"
#include "platform/geometry/rotation.h"
#include "platform/system/clock.h"
#include "platform/toolbox/event_wrappers.h"
#include "platform/toolbox/events.h"
#include "platform/toolbox/quickdraw.h"

// Regroups inspection objects under shared camera positions and rewrites their move points and
// pictures to match. Both working OptimizationCells forms go through cellRun, which passes one
// vector of records through collecting, grouping, search, key sort and rearrangement; each stage
// relies on the order or state that the one before left in it. set_viewCellRect borrows only the
// collecting and the key sort, and writes map rectangles instead of moving anything. Besides the
// records, the stages write to the objects themselves: work marks, remembered positions and NG
// flags.
Q7N_HOOK_BAG(q7n::camera::CellOptimizeHooks)

namespace q7n::camera {

namespace {

constexpr const char* kOptimizationTitle = "Optimization Cell";
constexpr std::int64_t kProgressAfterMicros = 1'000'000;
constexpr long kProgressEvery = 4;

// The digital zoom counts as on whenever the camera reports a zoom state.
bool cellZoomOn() {
    return getNowDZoom2() != -1;
}

// The caller names the zoom because reArrangement converts some lengths by the camera's zoom state
// and others by the object's own zoomed flag.
long cellToReal(long pixels, bool zoom) {
    return q7n::model::pixelToRealZoom(pixels, zoom ? 1 : 0);
}

long cellToPixel(long real, bool zoom) {
    return q7n::model::realToPixelZoom(real, zoom ? 1 : 0);
}

Rect cellLiveView() {
    return ::tvRect;
}

Rect cellWorldBounds(GWorldPtr world, const Rect& fallback) {
    Rect r = fallback;
    if (world) GetPortBounds(world, &r);
    return r;
}

// The live frame in the picture coordinates of the records: the zoomed picture doubles the live
// view about its centre, so the frame is the view rectangle doubled about the same centre. Its
// right and bottom edges then lie half a field beyond the view's centre, which is where the
// board positions are measured from.
Rect cellLiveFrame(const Rect& view) {
    // For a view of 640 x 480 at the origin the centre is (320, 240) and the frame runs from -320
    // to 960 across and from -240 to 720 down.
    const Point c = Point{SInt16((view.top + view.bottom) / 2), SInt16((view.left + view.right) / 2)};
    const short w = short(view.right - view.left), h = short(view.bottom - view.top);
    return Rect{SInt16(c.v - h), SInt16(c.h - w), SInt16(c.v + h), SInt16(c.h + w)};
}

bool cellIsZoomed(OBJ** o) {
    return ((**o).flags & kObjFlagZoomed) != 0;
}

// The object's rectangle turned by its angle, as the field must hold it.
void cellTurn(OBJ** o, Rect* r) {
    if ((**o).rollAngle != 0 && (**o).rollRectFlag == 0 && (**o).kind != kKindLBADM)
        FrameRectAngleRect(r, (**o).rollAngle);
}

// Both words zero stand for "nothing remembered", so one non-zero word is enough to count as a
// position.
bool cellHasRemembered(OBJ** o) {
    return (**o).runWords220[0] != 0 || (**o).runWords220[1] != 0;
}

void cellMarkNG(OBJ** o) {
    (**o).flags |= kObjFlagNG;
    (**o).inspected = 1;
}

// The idle timer held off for a scope; never lowered below 0 (Escape may have cleared it).
class CellIdleHold {
public:
    CellIdleHold() { ++full_block_timer_idle; }
    ~CellIdleHold() {
        if (full_block_timer_idle > 0) --full_block_timer_idle;
    }
    // A copy would lower the counter a second time for a single raise.
    CellIdleHold(const CellIdleHold&) = delete;
    CellIdleHold& operator=(const CellIdleHold&) = delete;
};

// C++ division cuts towards zero, which would shift lattice indices left of the origin. For -70 /
// 50 the quotient is -1 with a remainder and unlike signs, so the result becomes -2;
// cellCeilDiv(-70, 50) gives -1.
long cellFloorDiv(long a, long b) {
    long q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

long cellCeilDiv(long a, long b) {
    return -cellFloorDiv(-a, b);
}

// Lattice indices k (0 <= k < n) with origin + step x k in [lo, hi]; false when none.
bool cellLatticeRange(long lo, long hi, long origin, long n, long* first, long* last) {
    *first = std::max(0L, cellCeilDiv(lo - origin, kCellSearchStep));
    *last = std::min(n - 1, cellFloorDiv(hi - origin, kCellSearchStep));
    // With origin 0, the range 120 to 260 gives indices 3 to 5 (150 to 250). The range 60 to 90
    // gives first 2 and last 1: no lattice point lies in it, so the result is false.
    return *first <= *last;
}

Point cellCentre(const Rect& r) {
    return Point{SInt16((r.top + r.bottom) / 2), SInt16((r.left + r.right) / 2)};
}

// One run over the records for a live view rectangle; the number of distinct fields.
long cellRun(unsigned char all, bool undo, const Rect& view, Point offset) {
    std::vector<Cells> cells = getCellsPtr_(all, view);
    if (cells.empty()) return 0;
    getCellsPtr(cells);
    const bool zoom = cellZoomOn();
    // The field is the doubled live view, the same size as cellLiveFrame, so a view 640 pixels
    // wide searches with fields of 1280 pixels turned into real units.
    const long g = cellToReal(2L * (view.right - view.left), zoom);
    const long h = cellToReal(2L * (view.bottom - view.top), zoom);
    OptimizationCell(cells, g, h);
    // Sorts again by key, since the search worked in order of area; reArrangement needs the
    // records of one key side by side.
    const std::vector<Cells> fields = getMapCellsPtr(cells);
    reArrangement(cells, fields, undo, offset);
    // Counts every distinct key, so fields of fixed markers and of objects marked NG are included.
    return long(fields.size());
}

} // namespace

bool extentInField(const LongRect& extent, const LongRect& field) {
    return LongPtInRect(LongPoint{extent.left, extent.top}, &field) &&
           LongPtInRect(LongPoint{extent.right, extent.bottom}, &field);
}

std::vector<Cells> getCellsPtr_(unsigned char all, const Rect& view) {
    std::vector<Cells> cells;
    for (OBJ** o = getHeadObj(); o; o = obj::next(o)) {
        // The mark is written for all objects first, so those left out are reset to 0 and do not
        // keep a mark from an earlier run.
        const bool takesPart = !((**o).flags & kObjFlagHidden) && (all || ((**o).flags & kObjFlagActiveCell));
        (**o).refCon = takesPart ? 1 : 0;
    }
    const bool zoom = cellZoomOn();
    const Rect frame = cellLiveFrame(view);
    SInt32 number = 0;
    for (OBJ** o = getHeadObj(); o; o = obj::next(o)) {
        if ((**o).refCon == 0) continue;
        Cells c;
        c.object = o;
        c.number = ++number;
        c.oldMove = c.move = LongPoint{(**o).moveX, (**o).moveY};
        c.key = cellKey(c.move);

        Rect r = (**o).rect;
        // While the zoom is on, unzoomed pictures are first brought into the zoomed picture's
        // coordinates, because the frame they are measured against is given in those.
        if (zoom && !cellIsZoomed(o)) labelling::labellingHooks().unZoomToZoomRect(&r);
        // Taken before the turn and the margins are applied, so that pictureOffset refers to the
        // picture's own centre.
        const Point centre = cellCentre(r);
        cellTurn(o, &r);
        // The low byte is the horizontal margin, the high byte the vertical one. For 0x0C04 that
        // is 4 across, raised to the least margin 8, and 12 down; the negative inset widens the
        // rectangle.
        const UInt16 margins = (**o).searchMargins;
        const long marginH = std::max<long>(margins & 0xFF, kCellLeastMargin);
        const long marginV = std::max<long>(margins >> 8, kCellLeastMargin);
        InsetRect(&r, SInt16(-marginH), SInt16(-marginV));

        c.position = numeric::imageDebugHooks().getObjRealLongPoint(o);
        // The extent is laid around the real position, so only the size of the picture rectangle
        // counts here. Halving cuts an odd pixel off: a width of 41 gives 20 on each side.
        const long halfW = cellToReal((r.right - r.left) / 2, zoom);
        const long halfH = cellToReal((r.bottom - r.top) / 2, zoom);
        c.extent = LongRect{SInt32(c.position.h - halfW), SInt32(c.position.v - halfH),
                            SInt32(c.position.h + halfW), SInt32(c.position.v + halfH)};
        // Multiplied in 64 bits: an extent of 60000 x 60000 units is 3.6 billion, beyond a signed
        // 32-bit value.
        c.area = std::int64_t(c.extent.right - c.extent.left) * (c.extent.bottom - c.extent.top);
        c.pictureOffset = LongPoint{SInt32(cellToReal(frame.right - centre.h, zoom)),
                                    SInt32(cellToReal(frame.bottom - centre.v, zoom))};
        // A position remembered by an earlier run is left alone, so repeated runs all measure
        // against the first one.
        if (!cellHasRemembered(o)) {
            (**o).runWords220[0] = c.position.h;
            (**o).runWords220[1] = c.position.v;
        }
        // Objects of negative kind are never placed by the search nor counted in a field's score,
        // and their state keeps the whole field from being re-centred.
        if ((**o).kind < 0) c.state = kCellFixed;
        cells.push_back(c);
    }
    return cells;
}

void getCellsPtr(std::vector<Cells>& cells) {
    // Within one key the smaller areas come first, so a possible container always stands behind
    // the records it may hold and the inner loop need only look forward.
    std::stable_sort(cells.begin(), cells.end(), [](const Cells& a, const Cells& b) {
        if (a.key != b.key) return a.key < b.key;
        return a.area < b.area;
    });
    for (std::size_t i = 0; i < cells.size(); ++i) {
        // The tests use the starting area and extent while the record itself is being enlarged.
        // With nested areas 100, 400 and 900 the first record takes 400, then 900, and so ends
        // with its largest container.
        const std::int64_t startArea = cells[i].area;
        const LongRect startExtent = cells[i].extent;
        for (std::size_t j = i + 1; j < cells.size() && cells[j].key == cells[i].key; ++j) {
            const Cells& outer = cells[j];
            if (outer.area > startArea && LongPtInRect(cells[i].position, &outer.extent) &&
                extentInField(startExtent, outer.extent)) {
                cells[i].area = outer.area;
                cells[i].extent = outer.extent;
            }
        }
    }
    // The search takes its starting objects in this order, so large ones choose their field first
    // and smaller ones join where they fit. The number breaks ties, which keeps the result
    // repeatable.
    std::stable_sort(cells.begin(), cells.end(), [](const Cells& a, const Cells& b) {
        if (a.area != b.area) return a.area > b.area;
        return a.number < b.number;
    });
}

CellField bestCellField(const std::vector<LongRect>& free, std::size_t self, LongPoint position, long g,
                        long h) {
    if (g <= 0 || h <= 0 || self >= free.size()) return {};
    // The candidate corners begin one field size before the position and cover two field sizes.
    // With g = 1000, ni is 2049 / 50 = 40, giving corners from position - 1000 to position + 950.
    const long left0 = long(position.h) - g, top0 = long(position.v) - h;
    const long ni = (2 * g + kCellSearchStep - 1) / kCellSearchStep;
    const long nj = (2 * h + kCellSearchStep - 1) / kCellSearchStep;
    // The +1 comes from the half-open field, whose right edge must lie beyond the extent's. For an
    // extent 100 to 400, g = 1000 and left0 = -750, corners from -599 to 100 qualify, which are
    // columns 4 to 17.
    auto ranges = [&](const LongRect& e, long* i0, long* i1, long* j0, long* j1) {
        return cellLatticeRange(long(e.right) - g + 1, e.left, left0, ni, i0, i1) &&
               cellLatticeRange(long(e.bottom) - h + 1, e.top, top0, nj, j0, j1);
    };
    long si0 = 0, si1 = 0, sj0 = 0, sj1 = 0;
    // An extent that is too large for the field, or that no lattice corner suits, ends here with
    // score 0. Otherwise the object counts itself, so the score is at least 1.
    if (!ranges(free[self], &si0, &si1, &sj0, &sj1)) return {};

    // One spare row and column take the marks at i1 + 1 and j1 + 1 when a range reaches the last
    // candidate.
    const long stride = ni + 1;
    std::vector<long> table(std::size_t(stride * (nj + 1)), 0);
    auto at = [&](long j, long i) -> long& { return table[std::size_t(j * stride + i)]; };
    for (const LongRect& e : free) {
        long i0 = 0, i1 = 0, j0 = 0, j1 = 0;
        if (!ranges(e, &i0, &i1, &j0, &j1)) continue;
        // Four corner marks stand for a whole rectangle of ones. Along one row, columns 4 to 17
        // become +1 at 4 and -1 at 18, and the running sum is 1 exactly between them.
        ++at(j0, i0);
        --at(j0, i1 + 1);
        --at(j1 + 1, i0);
        ++at(j1 + 1, i1 + 1);
    }
    for (long j = 0; j < nj; ++j)
        for (long i = 0; i < ni; ++i) {
            // Turns the marks into counts in place. The left and upper neighbours both contain the
            // upper-left sum, so it is taken off once; the row-by-row order ensures that all three
            // are already final.
            long& v = at(j, i);
            if (i > 0) v += at(j, i - 1);
            if (j > 0) v += at(j - 1, i);
            if (i > 0 && j > 0) v -= at(j - 1, i - 1);
        }
    CellField best;
    // Only corners that hold the object's own extent are looked at, even if a field elsewhere
    // would hold more. The strict comparison keeps the earliest of equal scores.
    for (long j = sj0; j <= sj1; ++j)
        for (long i = si0; i <= si1; ++i)
            if (at(j, i) > best.score) {
                best.score = at(j, i);
                best.topLeft =
                    LongPoint{SInt32(left0 + i * kCellSearchStep), SInt32(top0 + j * kCellSearchStep)};
            }
    return best;
}

void OptimizationCell(std::vector<Cells>& cells, long g, long h) {
    CellIdleHold hold;
    const std::uint64_t start = time::microseconds();
    std::unique_ptr<MyProgressWindow> progress;
    const long count = long(cells.size());
    std::vector<LongRect> free;
    std::vector<std::size_t> freeIndex;
    for (long n = 0; n < count; ++n) {
        // The window opens only while less than half of the records are done, so a search close to
        // its end does not flash one up.
        if (!progress && time::microseconds() - start > std::uint64_t(kProgressAfterMicros) &&
            2 * n < count) {
            progress = std::make_unique<MyProgressWindow>();
            progress->setTitle(kOptimizationTitle);
            progress->indicator().maximum = double(count);
            progress->noteChanged();
        }
        if (progress && n % kProgressEvery == 0) {
            progress->indicator().value = double(n);
            progress->noteChanged();
            my_RunCurrentEventLoop(0.000001);
        }
        Cells& c = cells[std::size_t(n)];
        // Passes over markers and over records that an earlier record's field has already taken
        // in.
        if (c.state != kCellFree) continue;
        free.clear();
        freeIndex.clear();
        std::size_t self = 0;
        // The list is built anew for each record because the previous field may have removed
        // several. freeIndex leads from a place in it back to the record, and self is this
        // record's own place.
        for (std::size_t k = 0; k < cells.size(); ++k) {
            if (cells[k].state != kCellFree) continue;
            if (k == std::size_t(n)) self = free.size();
            free.push_back(cells[k].extent);
            freeIndex.push_back(k);
        }
        const CellField best = bestCellField(free, self, c.position, g, h);
        // The record stays free for now: a later record searches on a lattice around its own
        // position and may still take it in.
        if (best.score <= 0) continue;
        const LongRect field{best.topLeft.h, best.topLeft.v, SInt32(best.topLeft.h + g),
                             SInt32(best.topLeft.v + h)};
        const LongPoint centre{SInt32(field.left + g / 2), SInt32(field.top + h / 2)};
        for (std::size_t k : freeIndex) {
            Cells& placed = cells[k];
            // A grouped object carries its container's extent, so it passes or fails this test
            // together with the container.
            if (!extentInField(placed.extent, field)) continue;
            placed.state = kCellPlaced;
            placed.move = centre;
            placed.key = cellKey(centre);
            // Turns the distance to the old frame's edge into the shift the picture needs: old
            // distance less new distance. If the centre was 500 from the right edge and the object
            // lies 250 from the new field's left edge, 500 - 250 moves the picture 250 to the
            // right.
            placed.pictureOffset.h += field.left - placed.position.h;
            placed.pictureOffset.v += field.top - placed.position.v;
        }
    }
    // Marking waits until the whole search is over, since a record that found no field of its own
    // may have been placed by a later one.
    for (Cells& c : cells)
        if (c.state == kCellFree) cellMarkNG(c.object);
}

std::vector<Cells> getMapCellsPtr(std::vector<Cells>& cells) {
    std::stable_sort(cells.begin(), cells.end(),
                     [](const Cells& a, const Cells& b) { return a.key < b.key; });
    std::vector<Cells> fields;
    for (std::size_t i = 0; i < cells.size(); ++i)
        if (i == 0 || cells[i].key != cells[i - 1].key) fields.push_back(cells[i]);
    return fields;
}

void reArrangement(std::vector<Cells>& cells, const std::vector<Cells>& fields, bool undo, Point offset) {
    const bool zoom = cellZoomOn();
    const Rect view = cellLiveView();
    const Rect boardWorld = cellWorldBounds(gWorld, view);
    // A missing frame world falls back to the board world's bounds, and a missing board world to
    // the live view.
    const Rect liveFrame = cellWorldBounds(gVDWorld, boardWorld);
    bool recordUndo = undo;
    for (const Cells& field : fields) {
        auto first =
            std::find_if(cells.begin(), cells.end(), [&](const Cells& c) { return c.key == field.key; });
        auto last = std::find_if(first, cells.end(), [&](const Cells& c) { return c.key != field.key; });
        if (first == last) continue;
        LongRect all = first->extent;
        SInt32 highest = first->state;
        for (auto it = first; it != last; ++it) {
            all.left = std::min(all.left, it->extent.left);
            all.top = std::min(all.top, it->extent.top);
            all.right = std::max(all.right, it->extent.right);
            all.bottom = std::max(all.bottom, it->extent.bottom);
            // One marker in the run raises this to 2 and so holds the whole field in place, even
            // if the search put objects there too.
            highest = std::max(highest, it->state);
        }
        // Only fields the search made are re-centred; old fields and markers' fields stay.
        if (highest != kCellPlaced) continue;
        // If the extents run from 100 to 300 and from 500 to 900, the union's centre is 500; with
        // the field at 450, each move point and each picture shifts by 50.
        const LongPoint unionCentre = LongRect2Center(all);
        const long shiftH = long(unionCentre.h) - field.move.h, shiftV = long(unionCentre.v) - field.move.v;
        for (auto it = first; it != last; ++it) {
            OBJ** o = it->object;
            const LongPoint moved{SInt32(it->move.h + shiftH), SInt32(it->move.v + shiftV)};
            long dh = cellToPixel(it->pictureOffset.h + shiftH, zoom);
            long dv = cellToPixel(it->pictureOffset.v + shiftV, zoom);
            // An unzoomed picture covers the same board distance with half the pixels: 120 zoomed
            // pixels become 60, plus the offset between the views.
            if (zoom && !cellIsZoomed(o)) {
                dh = dh / 2 + offset.h;
                dv = dv / 2 + offset.v;
            }
            // The fit is tested on the turned rectangle without the search margins, against the
            // world that matches the object's own zoom.
            Rect r = (**o).rect;
            cellTurn(o, &r);
            OffsetRect(&r, SInt16(dh), SInt16(dv));
            const Rect& world = zoom && cellIsZoomed(o) ? liveFrame : boardWorld;
            const bool inside = r.left >= world.left && r.top >= world.top && r.right <= world.right &&
                                r.bottom <= world.bottom;
            if (cellHasRemembered(o)) {
                Rect shifted = (**o).rect;
                OffsetRect(&shifted, SInt16(dh), SInt16(dv));
                const LongPoint would =
                    cellOptimizeHooks().getRealLongPoint(moved, &shifted, cellIsZoomed(o) ? 1 : 0);
                // The gap between the position that would result and the remembered one goes back
                // into the shift. If 10030 would result instead of 10000 and a pixel is 10 units,
                // the picture moves 3 pixels more.
                dh += cellToPixel(long(would.h) - (**o).runWords220[0], cellIsZoomed(o));
                dv += cellToPixel(long(would.v) - (**o).runWords220[1], cellIsZoomed(o));
            }
            // Such an object keeps its old move point and picture, while the rest of the field
            // still moves.
            if (!inside) {
                cellMarkNG(o);
                continue;
            }
            // The copy has to be taken before OffsetObj and SetMovePoint, so that it holds the
            // object's old state.
            if (recordUndo && !makeClone(o)) {
                // Memory ran out: what this run moved goes back, and it goes on without undo.
                doUnDo();
                clearUndo(nullptr);
                recordUndo = false;
            }
            // Written back after the move so that the next run corrects against the same position
            // and rounding does not add up from run to run.
            const SInt32 rememberedH = (**o).runWords220[0], rememberedV = (**o).runWords220[1];
            model::OffsetObj(o, dh, dv);
            (**o).runWords220[0] = rememberedH;
            (**o).runWords220[1] = rememberedV;
            model::SetMovePoint(o, moved.h, moved.v);
            it->move = moved;
        }
    }
}

long OptimizationCells(unsigned char all, unsigned char undo) {
    auto& hooks = cellOptimizeHooks();
    hooks.removeRoboTypeTable();
    const long fields = cellRun(all, undo != 0, cellLiveView(), Point{0, 0});
    // With no records nothing has moved, so the map is not redrawn.
    if (fields > 0) q7n::model::boardDisplay::updateMap();
    return fields;
}

long OptimizationCells(Rect view) {
    auto& hooks = cellOptimizeHooks();
    hooks.removeRoboTypeTable();
    const Point from = cellCentre(cellLiveView()), to = cellCentre(view);
    // Half the distance between the two view centres, matching the halved shift of unzoomed
    // objects: centres 100 pixels apart add 50.
    const Point offset{SInt16((to.v - from.v) / 2), SInt16((to.h - from.h) / 2)};
    const long fields = cellRun(1, false, view, offset);
    if (fields > 0) q7n::model::boardDisplay::updateMap();
    return fields;
}

void OptimizationCells(CGContext*, CGRect) {}

void set_viewCellRect(Rect view) {
    // gSide indexes the global views, so it is checked first; outside the range the objects keep
    // the rectangles they had.
    if (gSide < 0 || gSide >= kGlobalViewCount) return;
    const GlobalView& gv = gGView[gSide];
    const double scale = gv.scale;
    if (scale == 0) return;
    const Rect tv = cellLiveView();
    // Nothing is searched or moved here, but getCellsPtr_ still rewrites the work marks and fills
    // in remembered positions that are missing.
    std::vector<Cells> cells = getCellsPtr_(1, tv);
    const std::vector<Cells> fields = getMapCellsPtr(cells);
    // One live view wide, not the doubled frame that cellRun uses, and converted without zoom
    // whatever the camera's state.
    const long fieldW = 2 * cellToReal((tv.right - tv.left) / 2, false);
    const long fieldH = 2 * cellToReal((tv.bottom - tv.top) / 2, false);
    // The view rectangle of the side's global view.
    const Rect gvRect = gv.viewRect;
    auto toView = [&](long real, SInt32 origin) { return SInt16(long(double(real - origin) * scale)); };
    auto ordered = [](SInt16 a, SInt16 b, SInt16* lo, SInt16* hi) {
        *lo = std::min(a, b);
        *hi = std::max(a, b);
    };
    for (const Cells& field : fields) {
        Rect r{};
        // Which edge comes out smaller depends on the sign of the scale, so the edges are sorted.
        // The inputs are passed by value, which lets the calls below read and write the same
        // rectangle.
        ordered(toView(field.move.h, gv.startX), toView(field.move.h + fieldW, gv.startX), &r.left, &r.right);
        ordered(toView(field.move.v, gv.startY), toView(field.move.v + fieldH, gv.startY), &r.top, &r.bottom);
        // The global view shows the board turned by half a turn.
        ordered(SInt16(gvRect.right - r.left), SInt16(gvRect.right - r.right), &r.left, &r.right);
        // With the view's bottom at 400, edges at 50 and 150 become 350 and 250, which are then
        // put back in order as 250 to 350.
        ordered(SInt16(gvRect.bottom - r.top), SInt16(gvRect.bottom - r.bottom), &r.top, &r.bottom);
        MapRect(&r, &gvRect, &view);
        // Shrinks the rectangle to three quarters about its centre, rounded to the nearest pixel:
        // 41 gives 31. The far edges below are the near edges plus this size, so halving an odd
        // size loses nothing.
        const long w = long(double(r.right - r.left) * 0.75 + 0.5);
        const long hgt = long(double(r.bottom - r.top) * 0.75 + 0.5);
        const Point c = cellCentre(r);
        r = Rect{SInt16(c.v - hgt / 2), SInt16(c.h - w / 2), SInt16(c.v - hgt / 2 + hgt),
                 SInt16(c.h - w / 2 + w)};
        // Keeps a tiny field visible: a width of 0 becomes 2 and a width of 1 becomes 3.
        if (r.right - r.left <= 1) {
            --r.left;
            ++r.right;
        }
        if (r.bottom - r.top <= 1) {
            --r.top;
            ++r.bottom;
        }
        // All objects that share the move point receive the same rectangle.
        for (const Cells& c2 : cells)
            if (c2.key == field.key) (**c2.object).kindRect = r;
    }
}

} // namespace q7n::camera
