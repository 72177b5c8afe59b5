#include "app/shell_operations.h"

#include "model/settings/sys_config.h"
#include "model/shell_state.h"
#include "ui/about_window.h"
#include "ui/services/calibration_services.h"
#include "ui/services/config_services.h"
#include "ui/services/service_tools_services.h"
#include "ui/services/stamp_editor_services.h"

Boolean gVmem2G = false;
SInt8 gMyUseShutter2 = 0;

namespace q7n::app {

short doAbout() {
    return Open_AboutVuzo();
}

short doFindSymbol() {
    services::stampEditorServices().Open_doFindSymbol(nullptr);
    return 1;
}

void UpdateFindSymbol() {
    services::stampEditorServices().UpdateFindSymbolVuzo();
}

Boolean doConfigNew() {
    return services::configServices().Open_HS_ConfigVuzo_Win();
}

void doHeatUp() {
    services::serviceToolsServices().Open_HeatRun();
}

void CloseHeatUp() {
    services::serviceToolsServices().Close_HeatRun();
}

Boolean vmem_check() {
    return gVmem2G;
}

void switchForUseShutter() {
    SInt8 wanted = config::get<SInt8>(kConfigSecondShutter);
    if (wanted == gMyUseShutter2) return;
    gMyUseShutter2 = wanted;
    services::calibrationServices().SetTempShutter(0);
}

ui::CMainWindow* GetMainWindowClass() {
    return gMainWindowClass;
}

} // namespace q7n::app
