// The capture-cell optimisation: the inspection objects of the current side are gathered into as
// few camera fields of view (move points) as will hold them, each object's picture is moved to
// match its new field, and, for the board maps, every object's field rectangle is written in the
// coordinates of a view.
//
// Units: stage units of 10 um ("real") and pixels of the field-of-view picture. The conversions
// are the board view's (pixel to real: pixels x 1000 / the resolution preference, x 500 with the
// digital zoom on), asked of the model's bag that the board view fills; "zoom on" means that the
// camera reports a digital-zoom state at all (getNowDZoom2 is not -1).
//
// A run works on one record per taking part object (Cells), built and freed within the call:
//  - grouping sorts them by cell key and lets a small object that lies inside a larger one of the
//    same old field take the larger one's extent, so that it is placed with it;
//  - the search tries, for every record still free (state 0), the fields whose top-left corner
//    lies on a 50-unit lattice around it, and keeps the first field (scan order v, then h) that
//    holds its own extent and the most free extents; everything that field holds is placed
//    (state 1); what no field can hold is marked NG;
//  - the rearrangement re-centres each new field (a run of one key whose highest state is 1) on
//    the union of its objects' extents and moves every object's picture by the same board
//    distance, so that no object changes its board position. Fields holding a marker (state 2)
//    stay where they are.
//
// Invariant of the records: a record's key is always cellKey(its move point); the picture
// offset of a record, turned into pixels, is the picture's distance to the live frame's right and
// bottom edges as seen from its move point. The live frame is taken in the zoomed picture's
// coordinates, the live view rectangle doubled about its centre, so that a field's centre falls on
// the view's centre, from which board positions are measured.
//
// Main thread only; the idle timer is held off while the search runs.
#pragma once

#include <cstdint>
#include <vector>

#include "model/objects/obj_record.h"
#include "platform/geometry/geometry_types.h"
#include "platform/qd/cg_types.h"
#include "platform/system/hooks.h"
#include "platform/toolbox/quickdraw_types.h"

struct CGContext;

namespace q7n::camera {

// What the optimisation asks of the layers above: the inspection run's board positions and the
// main window's map. Until they register, an object's board position is its move point (no view,
// every picture at the view's centre), there is no robot step table and no map to update.
struct CellOptimizeHooks {
    static constexpr const char* kHookBag = "camera.cellOptimize";
    template <class Sig> using Slot = hooks::Slot<Sig>;

    // The object's real board position is the picture debugger's question
    // (numeric::ImageDebugHooks::getObjRealLongPoint), answered by the inspection run.
    // Inspection run: the real board position of a picture rectangle seen at a move point.
    Slot<LongPoint(LongPoint cell, const Rect* rect, unsigned char zoomed)> getRealLongPoint{
        "getRealLongPoint", [](LongPoint cell, const Rect*, unsigned char) { return cell; }};
    // Main window: clears the robot layout's step table before the move points change.
    Slot<void()> removeRoboTypeTable{"removeRoboTypeTable", [] {}};
};

inline CellOptimizeHooks& cellOptimizeHooks() {
    return hooks::Hooks<CellOptimizeHooks>::get();
}

// Candidate fields' lattice step (0.5 mm).
inline constexpr long kCellSearchStep = 50;
// The least margin around an object's picture, in pixels, on each axis.
inline constexpr long kCellLeastMargin = 8;
// Record states.
enum : SInt32 { kCellFree = 0, kCellPlaced = 1, kCellFixed = 2 };

// The move point as one value: high word h, low word v, compared as unsigned.
constexpr std::uint64_t cellKey(LongPoint move) {
    return (std::uint64_t(std::uint32_t(move.h)) << 32) | std::uint32_t(move.v);
}

// One taking part object.
struct Cells {
    OBJ** object = nullptr;
    LongPoint oldMove{};
    LongPoint move{};
    // Real distance from the picture's centre to the frame's right and bottom edges.
    LongPoint pictureOffset{};
    std::uint64_t key = 0;
    LongPoint position{};
    LongRect extent{};
    SInt32 state = kCellFree;
    // Width x height of the extent (after grouping, of the enclosing object's).
    std::int64_t area = 0;
    // 1-based creation order.
    SInt32 number = 0;
};

// A real extent lies in a field when both its top-left and bottom-right corners do (half-open).
bool extentInField(const LongRect& extent, const LongRect& field);

// The records of the current side's objects that are not hidden and (all, or with the active-cell
// flag), in list order, for a live view rectangle `view`; an object's work mark (+88) tells
// whether it took part. Objects without a remembered real position (+220, +224 both 0) remember
// the one computed here.
std::vector<Cells> getCellsPtr_(unsigned char all, const Rect& view);
// Grouping: a contained object takes its container's extent; then ordered by area, larger first,
// equal areas by number.
void getCellsPtr(std::vector<Cells>& cells);
// The candidate search over the records in their order with fields of g x h real units; records
// left free get the NG flag (and the judged byte). The idle timer is held off meanwhile, and a
// progress window titled "Optimization Cell" shows a search that takes longer than a second.
void OptimizationCell(std::vector<Cells>& cells, long g, long h);
// Orders the records by key; the first record of each key, one per distinct field.
std::vector<Cells> getMapCellsPtr(std::vector<Cells>& cells);
// Re-centres every new field on its objects and moves their pictures; undo copies first when asked
// (a failed copy undoes what was done and records no more). `offset`: pixels added to the halved
// shift of an unzoomed object while the zoom is on.
void reArrangement(std::vector<Cells>& cells, const std::vector<Cells>& fields, bool undo, Point offset);

// The search of one record: the top-left corner of the first best field of g x h that holds
// extents[self], scoring every extent of `free` it holds; its score (0: no field holds it).
struct CellField {
    LongPoint topLeft{};
    long score = 0;
};
CellField bestCellField(const std::vector<LongRect>& free, std::size_t self, LongPoint position, long g,
                        long h);

// The full run over every visible object (all 1) or those of the active cell (all 0), undo copies
// when asked: the number of distinct fields, 0 when no object took part.
long OptimizationCells(unsigned char all, unsigned char undo);
// The same for every visible object without undo, with `view` standing for the live view
// rectangle.
long OptimizationCells(Rect view);
// The global view's grid drawing asks this form; it draws nothing.
void OptimizationCells(CGContext* context, CGRect rect);

// Every object's view cell rectangle (+26) in the coordinates of `view`, from the side's global
// view; nothing while the global view's scale is 0.
void set_viewCellRect(Rect view);

} // namespace q7n::camera

extern template class q7n::hooks::Hooks<q7n::camera::CellOptimizeHooks>;
