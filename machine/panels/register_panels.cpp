#include "machine/loader_panel.h"
#include "machine/panels/aging_pane.h"
#include "machine/panels/loader_manual_window.h"
#include "machine/panels/loader_panel_window.h"
#include "machine/panels/monitor_windows.h"
#include "machine/panels/panels.h"
#include "machine/panels/terminal_windows.h"

namespace q7n::machine {

void registerMachinePanels() {
    registerAgingPane();
    registerLoaderPanel();
    registerTerminalWindows();
    registerMonitorWindows();
    // The loader panel's manual button opens the manual windows.
    auto& panel = loaderPanelHooks();
    panel.OpenLoaderManualWindow = [] { return OpenLoaderManualWindow(); };
    panel.CloseLoaderManualWindow = [] { CloseLoaderManualWindow(); };
}

} // namespace q7n::machine
