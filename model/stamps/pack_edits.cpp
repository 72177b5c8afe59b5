// Group operations whose own code is not here yet: each logs its debt and does nothing.
#include "model/stamps/pack_edits.h"

#include "platform/base/not_yet.h"

void doGroupEdit(OBJ**) {
    Q7N_NOT_YET("doGroupEdit");
}
void UpdateStampGroupInformation(OBJ**) {
    Q7N_NOT_YET("UpdateStampGroupInformation");
}
