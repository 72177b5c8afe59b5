// Polygon outlines of objects: rotated-rectangle outlines, the two fixed frame shapes of special
// objects, the rectangle-polygon check, and the mouse operations of the board view that turn a
// rectangle or polygon, drag a polygon vertex, widen a rotated rectangle or drag one of its
// corners.
//
// Each mouse operation is a tracker (a state machine fed with mouse positions and the Shift key,
// its geometry in pure functions) and a loop that feeds it from the input-state service while the
// button stays as it was, drawing the feedback in XOR so that drawing a frame twice erases it.
#pragma once

#include <string_view>

#include "model/objects/obj_record.h"
#include "platform/system/hooks.h"
#include "platform/toolbox/quickdraw_types.h"

namespace q7n::model {

// Calls up to the main window. The board view's camera frame, its zoom view and the conversion of
// a zoom object's rectangle into it are asked of DupHooks (model/objects/dup_hooks.h), the
// message line of ObjectEditHooks (model/objects/edit_hooks.h); the stop alert is the platform's.
struct ShapingHooks {
    static constexpr const char* kHookBag = "model.shaping";
    template <class Sig> using Slot = q7n::hooks::Slot<Sig>;

    // Grey guide lines through the points over the camera frame: drawn (mode 1) or removed
    // (mode 0).
    Slot<void(const Point* points, short count, short mode)> drawGuides{"drawGuides",
                                                                        [](const Point*, short, short) {}};
};

inline ShapingHooks& shapingHooks() {
    return q7n::hooks::Hooks<ShapingHooks>::get();
}

} // namespace q7n::model

extern template class q7n::hooks::Hooks<q7n::model::ShapingHooks>;

// The refusal of doTurnPolyOperation.
inline constexpr long kTurnRefused = 0x7FFFFFFF;

// ---- Outlines --------------------------------------------------------------------------------

// The object's upright rectangle (+108) centred on the polygon's bounding box; the polygon
// becomes that rectangle's outline turned clockwise by (extra + the object's angle) modulo 360
// about its centre. The rectangle used.
Rect makeRollRectPoly(OBJ** obj, PolyHandle poly, long extra);
// A new 5-point polygon: the pixel outline of r (right and bottom less 1) turned by the angle
// about r's integer centre, each point truncated. Null when memory is short.
PolyHandle openRollRectPolygon(const Rect* r, long angle);
// The 7-point frame (38 bytes) of r: for variant 0 a hexagon pointed along r's long axis, for any
// other variant a rectangle notched at both short sides. Written into poly (which must hold 38
// bytes) or into a new handle when poly is null; null when memory is short.
PolyHandle cornerPoly(PolyHandle poly, const Rect* r, long variant);
// The 4-point parallelogram (26 bytes) slanted along r's long axis, the frame of slanted objects.
PolyHandle slantPoly(PolyHandle poly, const Rect* r);
// True for a rectangle polygon (30 bytes); a missing polygon shows "Null Polygon" and any other
// size "Abnormal RectPolygon" (both false).
Boolean checkAbnormalRectPoly(PolyHandle poly);

// ---- Pure geometry of the mouse operations -----------------------------------------------------

// The direction from m to the pivot, a quarter turn on: atan2(pivot.v − m.v, pivot.h − m.h) + π/2.
double pivotBearing(Point pivot, Point m);
// θ cut toward zero to a whole multiple of π/4.
double cutToEighthTurns(double theta);
// θ in whole degrees 0 to 359 (negative turns gain a full turn first).
long wholeDegrees(double theta);
// The angle as the message line shows it: above 180 less 360.
long shownDegrees(long degrees);
// The guide neighbours of vertex k of an n-point closed polygon.
void guideNeighbours(long n, long k, long* before, long* after);
// The upright rectangle of a rotated rectangle widened by the drag from m0 to m: the drag taken
// in the rectangle's own frame (turned back by angle) is the inset of each side, negative
// widening; a zero width or height becomes 1.
Rect expandedRect(const Rect& upright, short angle, Point m0, Point m);
// The upright rectangle with the given corner (0 or 4 top-left, 1 top-right, 2 bottom-right,
// 3 bottom-left) dragged from m0 to m, both turned back by angle about the rectangle's centre;
// with shift only the larger component of the drag counts. A moved edge stays at least 1 pixel
// inside the opposite one.
Rect stretchedCornerRect(const Rect& upright, short angle, short corner, Point m0, Point m, bool shift);

// ---- Trackers -----------------------------------------------------------------------------------

// Turning a rectangle about a pivot corner (pivot P, opposite corner Q).
class RectTurnTracker {
public:
    void start(Point pivot, Point corner);
    void move(Point mouse, bool shift);
    // 0 to 359; 0 until the mouse moved.
    long degrees() const { return degrees_; }
    const Point* points() const { return points_; }

private:
    Point base_[5]{};
    Point points_[5]{};
    double a0_ = 0;
    long degrees_ = 0;
};

// Turning a rectangle polygon about one of its points.
class PolyTurnTracker {
public:
    PolyTurnTracker() = default;
    ~PolyTurnTracker();
    PolyTurnTracker(const PolyTurnTracker&) = delete;
    PolyTurnTracker& operator=(const PolyTurnTracker&) = delete;

    // False when the copy cannot be made or is no rectangle polygon (the alert is shown then).
    bool start(PolyHandle poly, short startAngle, short pivotIndex, Point mouse);
    // False when the turned copy is no rectangle polygon (the copy is freed then).
    bool move(Point mouse, bool shift);
    // Hands the turned copy to the polygon; the angle turned, 0 to 359.
    long finish();
    long degrees() const { return degrees_; }
    // The angle shown: the start angle added.
    long shown() const;
    PolyHandle copy() const { return copy_; }

private:
    PolyHandle poly_ = nullptr;
    PolyHandle copy_ = nullptr;
    Point pivot_{};
    double a0_ = 0;
    long start_ = 0;
    long degrees_ = 0;
};

// Dragging one vertex of a polygon that may be turned by an angle.
class VertexDragTracker {
public:
    void start(PolyHandle poly, short vertex, short angle);
    void move(Point mouse);
    // Turns the polygon back to its angle about the centre it had; the last mouse position.
    Point finish();

private:
    PolyHandle poly_ = nullptr;
    long vertex_ = 0;
    short angle_ = 0;
    Point centre_{};
    Point last_{};
};

// ---- Mouse loops ---------------------------------------------------------------------------------

// Turns the rectangle of pivot and corner while Option is held and the button stays as it was;
// Shift gives whole eighth turns. out receives the turned rectangle polygon; the angle 0 to 359.
long doTurnRectOperation(Point pivot, Point corner, PolyHandle out);
// Turns the rectangle polygon about its point pivotIndex while the button stays as it was; the
// angle turned, or kTurnRefused (the polygon unchanged).
long doTurnPolyOperation(PolyHandle poly, short startAngle, short pivotIndex);
// Drags vertex k (the closing point with vertex 0); true when the last mouse position lies in
// limit and the polygon stays inside the camera frame ("Error,Big Polygon" otherwise).
Boolean stretchPoly(PolyHandle poly, short vertex, short angle, const Rect* limit);
// Widens the object's rotated rectangle by the drag; the new upright rectangle (the polygon is
// the new outline), or the empty rectangle when the outline became abnormal.
Rect expandPolyRect(OBJ** obj, PolyHandle poly, short unused);
// Drags one corner of the object's rotated rectangle, the opposite corner staying in place; the
// new upright rectangle, or the empty rectangle when an outline became abnormal.
Rect stretchPolyRect(OBJ** obj, PolyHandle poly, short corner);
