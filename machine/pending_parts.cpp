// Bodies of machine operations whose own parts are not built yet: each logs its name once and
// answers its failure result.
#include "machine/controller_setup.h"
#include "machine/extra_axis_unit.h"
#include "machine/loader_sequencer.h"
#include "platform/base/not_yet.h"

int ePI04M_DetectAxis(int) {
    Q7N_NOT_YET("ePI04M_DetectAxis");
    return -1;
}

void ePI04M_AddAxis(int, int) {
    Q7N_NOT_YET("ePI04M_AddAxis");
}

bool WriteMMCBPenUpStroke() {
    Q7N_NOT_YET("WriteMMCBPenUpStroke");
    return false;
}

void getSequensorVersion() {
    Q7N_NOT_YET("getSequensorVersion");
}
