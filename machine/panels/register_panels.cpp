#include "machine/loader_panel.h"
#include "machine/origin_return.h"
#include "machine/panels/adjust_mapping_window.h"
#include "machine/panels/aging_pane.h"
#include "machine/panels/auto_adjust_move_point_window.h"
#include "machine/panels/extra_axis_window_view.h"
#include "machine/panels/loader_manual_window.h"
#include "machine/panels/loader_panel_window.h"
#include "machine/panels/panels.h"
#include "machine/panels/robo_mk_edit_window.h"
#include "ui/panels/input_panels.h"

namespace q7n::machine {

void registerMachinePanels() {
    registerAgingPane();
    registerLoaderPanel();
    registerRoboMKEditWindow();
    registerAutoAdjustMovePointWindow();
    // The loader panel's manual button opens the manual windows.
    auto& panel = loaderPanelHooks();
    panel.OpenLoaderManualWindow = [] { return OpenLoaderManualWindow(); };
    panel.CloseLoaderManualWindow = [] { CloseLoaderManualWindow(); };
    registerAdjustMapping();
    registerExtraAxisWindow();
    // The origin return's slow-speed question takes the titled number panel.
    hooks::Hooks<OriginHooks>::get().inputFloatNumVuzoWithTitle = [](float* value, const char* title) {
        return ui::inputFloatNumVuzoWithTitle(value, title);
    };
}

} // namespace q7n::machine
