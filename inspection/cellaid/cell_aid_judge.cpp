// The cell aid as the judgement of a cell-aid object runs it.
#include "inspection/cellaid/cell_aid_judge.h"

#include "inspection/cellaid/simple_cell_aid.h"
#include "model/objects/universal_handle.h"
#include "platform/base/not_yet.h"

UInt8 gCheckThetaByCellAid2 = 0;

namespace {
// The correction of a cell-aid object with its attachment (profile measurement and template
// search) is not built yet: it is broken off, so the run stops.
Boolean attachedCellAid(WindowRef, GWorldPtr, OBJ**, Rect*) {
    Q7N_NOT_YET("CellAid2");
    return false;
}
constexpr long kCellAidAttachment = 9;
} // namespace

Boolean cellAid(WindowRef window, GWorldPtr world, OBJ** obj, Rect* rect) {
    if (!obj || !rect) return false;
    if (getUniversalHandle(obj, kCellAidAttachment)) return attachedCellAid(window, world, obj, rect);
    return simpleCellAid(obj, world, rect) != 0;
}
