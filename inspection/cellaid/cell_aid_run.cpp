// The cell aid is not built yet: no correction is kept.
#include "inspection/cellaid/cell_aid_run.h"

#include "platform/base/not_yet.h"

void clearCellAid() {
    Q7N_NOT_YET("clearCellAid");
}

void setCellAidNGFlag() {
    Q7N_NOT_YET("setCellAidNGFlag");
}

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
