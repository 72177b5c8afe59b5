#include "checks/chip/chip_image.h"

#include "platform/base/not_yet.h"

Boolean GetTargetVimage(OBJ**, short, vImage_Buffer* buffer) {
    buffer->data = nullptr;
    Q7N_NOT_YET("GetTargetVimage");
    return false;
}
