/*
 * Connects the camera layer to its Qt windows at start-up: three port slots are filled directly,
 * and each panel group's own registration does the rest.
 */
#include "camera/panels/panels.h"

#include "camera/panels/doal_pane.h"
#include "camera/panels/main_led_window.h"
#include "camera/panels/up_down_cam_window.h"
#include "camera/panels/video_settings_dialog.h"
#include "camera/panels/z_windows.h"
#include "camera/z_windows_port.h"
#include "inspection/view_zoom.h"

namespace q7n::camera {

void registerCameraPanels() {
    auto& port = zWindowsPort();
    port.NewMovePointZ_Block = [](long height, long standardMode, long* result) {
        return NewMovePointZ_Block(height, standardMode, result);
    };
    port.setZAxisMoveLimit = [](long state) { return setZAxisMoveLimit(state); };
    // The leading colons pick the global function, since the slot being filled has the same name.
    port.UnZoomToZoomRect = [](Rect* rect) { ::UnZoomToZoomRect(rect); };
    registerZAxisPanel();
    registerZLimitWindows();
    registerUpDownCamWindow();
    registerLutSetupWindow();
    registerVideoSettingsDialog();
    registerFHDctlWindow();
    registerDOALPanels();
    registerMainLEDWindow();
}

} // namespace q7n::camera
