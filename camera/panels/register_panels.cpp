#include "camera/panels/panels.h"

#include "camera/panels/z_windows.h"
#include "camera/z_windows_port.h"

namespace q7n::camera {

void registerCameraPanels() {
    auto& port = zWindowsPort();
    port.NewMovePointZ_Block = [](long height, long standardMode, long* result) {
        return NewMovePointZ_Block(height, standardMode, result);
    };
    port.setZAxisMoveLimit = [](long state) { return setZAxisMoveLimit(state); };
}

} // namespace q7n::camera
