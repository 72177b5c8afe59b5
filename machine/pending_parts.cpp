// Bodies of machine operations whose own parts are not built yet: each logs its name once and
// answers its failure result.
#include "machine/controller_setup.h"
#include "machine/loader_panel.h"
#include "platform/base/not_yet.h"

bool WriteMMCBPenUpStroke() {
    Q7N_NOT_YET("WriteMMCBPenUpStroke");
    return false;
}

Boolean gCanMoveWidth = 0;

void SetClinchStat(short) {
    Q7N_NOT_YET("SetClinchStat");
}

void StopLoader() {
    Q7N_NOT_YET("StopLoader");
}

void doPCBEjectAuto() {
    Q7N_NOT_YET("doPCBEjectAuto");
}
