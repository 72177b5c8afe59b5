#include "inspection/markers/robot_markers.h"
#include "machine/loader_panel.h"
#include "machine/mmcb_panel.h"
#include "machine/origin_return.h"
#include "machine/panels/adjust_mapping_window.h"
#include "machine/panels/aging_pane.h"
#include "machine/panels/auto_adjust_move_point_window.h"
#include "machine/panels/bad_mark_set_window.h"
#include "machine/panels/extra_axis_window_view.h"
#include "machine/panels/loader_manual_window.h"
#include "machine/panels/loader_panel_window.h"
#include "machine/panels/mmcb_panel_window.h"
#include "machine/panels/monitor_windows.h"
#include "machine/panels/panels.h"
#include "machine/panels/pen_lift_up_window.h"
#include "machine/panels/robo_mk_edit_window.h"
#include "machine/panels/service_setup_dialog.h"
#include "machine/panels/terminal_windows.h"
#include "ui/panels/input_panels.h"

namespace q7n::machine {

void registerMachinePanels() {
    registerAgingPane();
    registerLoaderPanel();
    registerRoboMKEditWindow();
    registerAutoAdjustMovePointWindow();
    registerTerminalWindows();
    registerMonitorWindows();
    // The loader panel's manual button opens the manual windows.
    auto& panel = loaderPanelHooks();
    panel.OpenLoaderManualWindow = [] { return OpenLoaderManualWindow(); };
    panel.CloseLoaderManualWindow = [] { CloseLoaderManualWindow(); };
    registerAdjustMapping();
    // The origin return's slow-speed question takes the titled number panel.
    hooks::Hooks<OriginHooks>::get().inputFloatNumVuzoWithTitle = [](float* value, const char* title) {
        return ui::inputFloatNumVuzoWithTitle(value, title);
    };
    // The controller board settings panel and the service staff's set-up dialog; the panel's corner
    // test moves to the robot markers.
    registerMMCBPanel();
    registerServiceSetupDialog();
    mmcbPanelHooks().moveToRoboMarker = [](short n) { return moveToRoboMarker(n) != 0; };
    // The bad-mark marking settings and the marking pen's lift-up stroke.
    registerBadMarkSetWindow();
    registerPenLiftUpWindow();
}

} // namespace q7n::machine
