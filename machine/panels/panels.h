// The machine's Qt windows.
#pragma once

#include "machine/panels/adjust_mapping_window.h"
#include "machine/panels/aging_pane.h"
#include "machine/panels/auto_adjust_move_point_window.h"
#include "machine/panels/bad_mark_set_window.h"
#include "machine/panels/extra_axis_window_view.h"
#include "machine/panels/loader_manual_window.h"
#include "machine/panels/loader_panel_window.h"
#include "machine/panels/mmcb_panel_window.h"
#include "machine/panels/monitor_windows.h"
#include "machine/panels/pen_lift_up_window.h"
#include "machine/panels/robo_mk_edit_window.h"
#include "machine/panels/service_setup_dialog.h"
#include "machine/panels/set_serial_dialog.h"
#include "machine/panels/suggest_calib.h"
#include "machine/panels/terminal_windows.h"

namespace q7n::machine {

// Fills the slots through which the machine layer and the shell open these windows; the
// application calls it at start-up.
void registerMachinePanels();

} // namespace q7n::machine
