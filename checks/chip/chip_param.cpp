#include "checks/chip/chip_param.h"

#include "platform/base/not_yet.h"

ChipSampling sampleCopy{};

short makeChipParam(OBJ**, vImage_Buffer*, Chip*) {
    Q7N_NOT_YET("makeChipParam");
    return 0;
}
