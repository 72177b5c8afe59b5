#include "checks/chip/chip_record.h"

#include "platform/base/not_yet.h"

Chip* getChipPartsPtr(OBJ**) {
    Q7N_NOT_YET("getChipPartsPtr");
    return nullptr;
}

void initChipParam(Chip*) {}

Boolean getBody_Color(OBJ**, UInt8* red, UInt8* green, UInt8* blue, short) {
    *red = *green = *blue = 0;
    return false;
}

Boolean addBody_Color(OBJ**, UInt8, UInt8, UInt8) {
    return false;
}
