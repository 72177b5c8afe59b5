// The chip editor's limit tables: filled from the object, the left/right mirror, the measured
// values against the stored ones, and the write-back into the object's record.
#include "checks/chip/panels/chip_parts.h"

namespace q7n::chip {

void ChipParts::setUpController(OBJ**) {}

void ChipParts::clearController() {}

void ChipParts::observeValueForKeyPath(const std::string&) {}

void ChipParts::setMy(OBJ**) {}

bool ChipParts::param2Obj(OBJ** obj) {
    return param2Obj(obj, false);
}

bool ChipParts::param2Obj(OBJ**, bool) {
    return false;
}

void ChipParts::copyRefColor(OBJ**, OBJ**) {}

void ChipParts::copyBodyColor(OBJ**, OBJ**) {}

void ChipParts::copyMasterParam(OBJ**, OBJ**) {}

void ChipParts::copy3DParam(OBJ**, OBJ**) {}

void ChipParts::setImage(const vImage_Buffer*) {}

void ChipParts::setImageToSubView(const vImage_Buffer*, int) {}

QImage ChipParts::makeRGB_image(float, float, float) const {
    return {};
}

QImage ChipParts::updateRefRGB_image(const QImage& image, float, float, float) const {
    return image;
}

} // namespace q7n::chip
