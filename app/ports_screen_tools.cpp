// The live view's screen tools answering the layers below: the offset between two grabs that
// places the crack picture.
#include "app/ports_board_map.h"

#include "checks/matching/shell_port.h"
#include "editor/globalview/grab_offset.h"

namespace q7n::app {

void registerScreenToolPorts() {
    matching::shellPort().getMainImageOffset = [](GWorldPtr first, GWorldPtr second) {
        return globalview::getMainImageOffset(first, second);
    };
}

} // namespace q7n::app
