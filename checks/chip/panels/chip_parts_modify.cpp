// The chip editor's result rectangles and its false-call modify menu: the corrections that would
// make the failing checks pass, offered after a test and applied on choice.
#include "checks/chip/panels/chip_parts.h"

namespace q7n::chip {

int ChipParts::drawResultRects(OBJ**, bool) {
    return 0;
}

void ChipParts::removeResultsRect() {}

void ChipParts::setModifyMenu(OBJ**) {}

void ChipParts::modifyMenuAction(OBJ**) {}

long ChipParts::ShouldAddPicture(OBJ**) {
    return -50;
}

} // namespace q7n::chip
