// The cell-aid correction is not built yet: it is broken off, so the run stops.
#include "inspection/cellaid/cell_aid_judge.h"

#include "platform/base/not_yet.h"

UInt8 gCheckThetaByCellAid2 = 0;

Boolean cellAid(WindowRef, GWorldPtr, OBJ**, Rect*) {
    Q7N_NOT_YET("cellAid");
    return false;
}

void getCellOffset(OBJ**, Rect*) {
    Q7N_NOT_YET("getCellOffset");
}
