/*
 * Forwards menu and window requests to the about window, the find-symbol panel and the ports, and
 * holds the large-memory flag; only the shutter switch has logic of its own.
 */
#include "app/shell_operations.h"

#include "calibration/temp_gain.h"

#include "app/unbuilt_port.h"
#include "editor/params/panels/symbol_panels.h"
#include "inspection/run/run_arming.h"
#include "model/settings/sys_config.h"
#include "model/shell_state.h"
#include "ui/about_window.h"

Boolean gVmem2G = false;

namespace q7n::app {

short doAbout() {
    return Open_AboutVuzo();
}

// The 1 is constant and tells nothing about whether the panel opened.
short doFindSymbol() {
    params::Open_doFindSymbol(nullptr);
    return 1;
}

void UpdateFindSymbol() {
    params::UpdateFindSymbolVuzo();
}

Boolean doConfigNew() {
    return configPort().Open_HS_ConfigVuzo_Win();
}

void doHeatUp() {
    serviceToolsPort().Open_HeatRun();
}

void CloseHeatUp() {
    serviceToolsPort().Close_HeatRun();
}

Boolean vmem_check() {
    return gVmem2G;
}

// Equal flags return early, so repeated calls leave a temporary shutter alone; a change from 0 to
// 1 stores 1 first, then resets once.
void switchForUseShutter() {
    SInt8 wanted = config::get<SInt8>(kConfigSecondShutter);
    if (wanted == gMyUseShutter2) return;
    gMyUseShutter2 = wanted;
    calibration::SetTempShutter(0);
}

ui::CMainWindow* GetMainWindowClass() {
    return gMainWindowClass;
}

} // namespace q7n::app
