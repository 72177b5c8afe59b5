#include "app/ports_color.h"

#include "checks/color/solder_bridge.h"
#include "inspection/diff_cell_grid.h"
#include "inspection/run/checks_port.h"
#include "inspection/view_zoom.h"

namespace q7n::app {

void registerColorCheckPorts() {
    inspection::checksPort().CheckSolderBridge = [](WindowRef window, GWorldPtr world, OBJ** obj,
                                                    int analysis) {
        ::CheckSolderBridge(window, world, obj, analysis);
    };
    auto& bridge = color::solderBridgeHooks();
    bridge.SolderBridge_setUniInspectionResultMessage = [](int slot, const char* text) {
        ::setUniInspectionResultMessage(slot, text);
    };
    bridge.SolderBridge_RectToViewRect = [](Rect* rect, OBJ** obj) { ::RectToViewRect(rect, obj); };
}

} // namespace q7n::app
