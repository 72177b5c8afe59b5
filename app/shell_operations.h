// Small operations of the application shell that menus and windows call.
#pragma once

#include "platform/base/mac_types.h"

namespace q7n::ui {
class CMainWindow;
}

// The large-memory flag kept by program creation.
extern Boolean gVmem2G;

namespace q7n::app {

// Opens the about window; its result.
short doAbout();
// Opens the find-symbol panel; 1.
short doFindSymbol();
// Refreshes the find-symbol panel.
void UpdateFindSymbol();
// Opens the supervisor configuration panel; true when it was confirmed.
Boolean doConfigNew();
// Open and close the heat-run window.
void doHeatUp();
void CloseHeatUp();
// gVmem2G.
Boolean vmem_check();
// When the configuration table's second-shutter flag differs from gMyUseShutter2
// (inspection/run/run_arming.h), takes it and
// resets the temporary shutter.
void switchForUseShutter();
// The main window's object; null before it exists.
ui::CMainWindow* GetMainWindowClass();

} // namespace q7n::app
