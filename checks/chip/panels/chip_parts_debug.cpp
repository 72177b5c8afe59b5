// The chip editor's debug pane: shown and hidden with Command and Control on Cancel; its filters
// show the object's image the way the chip measurement sees it, in the edit layer.
#include "checks/chip/panels/chip_parts.h"

namespace q7n::chip {

bool ChipParts::enterDebugMode() {
    return false;
}

void ChipParts::debugImage() {}

} // namespace q7n::chip
