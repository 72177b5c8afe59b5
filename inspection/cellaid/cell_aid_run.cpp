// The roles and retry flags of cell-aid objects with an attachment are not built yet.
#include "inspection/cellaid/cell_aid_run.h"

#include "platform/base/not_yet.h"

bool cellAidRoles(OBJ**, bool*, bool*) {
    Q7N_NOT_YET("cellAidRoles");
    return false;
}

SInt32* cellAidRetryFlags(OBJ**) {
    Q7N_NOT_YET("cellAidRetryFlags");
    return nullptr;
}
