// The cell aid as the judgement of a cell-aid object runs it.
#include "inspection/cellaid/cell_aid_judge.h"

#include "inspection/cellaid/cell_aid2.h"
#include "inspection/cellaid/simple_cell_aid.h"

UInt8 gCheckThetaByCellAid2 = 0;

Boolean cellAid(WindowRef, GWorldPtr world, OBJ** obj, Rect* rect) {
    if (!obj || !rect) return false;
    if (q7n::cellaid::attachedCellAid(obj, world)) return true;
    return simpleCellAid(obj, world, rect) != 0;
}
