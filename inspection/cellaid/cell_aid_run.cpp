// The correction of cell-aid objects with an attachment is not built yet: nothing is re-applied.
#include "inspection/cellaid/cell_aid_run.h"

#include "platform/base/not_yet.h"

void CellAid2ForOutImage(OBJ**, OBJ**, short) {
    Q7N_NOT_YET("CellAid2ForOutImage");
}

bool cellAidRoles(OBJ**, bool*, bool*) {
    Q7N_NOT_YET("cellAidRoles");
    return false;
}

SInt32* cellAidRetryFlags(OBJ**) {
    Q7N_NOT_YET("cellAidRetryFlags");
    return nullptr;
}
