// Bodies of machine operations whose own parts are not built yet: each logs its name once and
// answers its failure result.
#include "machine/controller_setup.h"
#include "machine/extra_axis_unit.h"
#include "machine/loader_channel.h"
#include "machine/loader_panel.h"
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

Boolean gCanMoveWidth = 0;

void SetClinchStat(short) {
    Q7N_NOT_YET("SetClinchStat");
}

bool moveBackUpPlate(long) {
    Q7N_NOT_YET("moveBackUpPlate");
    return false;
}

bool hasPCBOnLoader() {
    Q7N_NOT_YET("hasPCBOnLoader");
    return false;
}

bool ePI04M_HasAxis(int) {
    Q7N_NOT_YET("ePI04M_HasAxis");
    return false;
}

// Until the sequencer is built, no machine has its Z axis or back-up plate: nothing to move.
bool moveZAxisOrigin() {
    Q7N_NOT_YET("moveZAxisOrigin");
    return true;
}

bool moveZAxisOriginWait() {
    Q7N_NOT_YET("moveZAxisOriginWait");
    return true;
}

bool moveBackUpPlateOrigin() {
    Q7N_NOT_YET("moveBackUpPlateOrigin");
    return true;
}
