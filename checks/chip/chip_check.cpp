#include "checks/chip/chip_check.h"

#include "platform/base/not_yet.h"

Boolean CheckChipParts(WindowRef, GWorldPtr, OBJ**, int) {
    Q7N_NOT_YET("CheckChipParts");
    return false;
}

double thetaOfChipResult(const Chip*) {
    return 0.0;
}
