#include "editor/boardview/morphing.h"

#include "editor/boardview/obj_geometry.h"
#include "inspection/markers/marker_objects.h"
#include "model/objects/obj_lists.h"
#include "model/objects/obj_record.h"
#include "platform/geometry/quad_remap.h"
#include "platform/ui/keyboard_mouse.h"

namespace q7n::boardview {

namespace {

// How far both quadrilaterals grow before the objects are remapped, in stage units.
constexpr SInt32 kMorphGrowth = 10;
// The move point of an object that has none.
constexpr SInt32 kNoMovePoint = -1;

bool isMarkerKind(short kind) {
    return kind == -1 || kind == -2 || kind == -3;
}

} // namespace

long morphMovePoints(const LongPoint before[4], const LongPoint after[4]) {
    if (!before || !after) return 0;
    const auto was = InsetLongPoly(before, -kMorphGrowth, -kMorphGrowth);
    const auto now = InsetLongPoly(after, -kMorphGrowth, -kMorphGrowth);
    long moved = 0;
    timerCursorSetUp();
    for (OBJ** o = getHeadObj(); o; o = obj::next(o)) {
        timerCursor();
        LongPoint p{(**o).moveX, (**o).moveY};
        // An object without a field of its own gets none: corners about the origin would hold it.
        const bool hasField = !(p.h == kNoMovePoint && p.v == kNoMovePoint);
        if (hasField && LongPointReMapping(&p, was.data(), now.data(), 2, 2)) {
            if (p.h != (**o).moveX || p.v != (**o).moveY) ++moved;
            SetMovePoint(o, p.h, p.v);
        }
        if (isMarkerKind((**o).kind)) updateMarkerPosition(o);
    }
    setCursor(0);
    if (moved > 0) ++upeddata;
    return moved;
}

} // namespace q7n::boardview
