#include "app/ports_board_map.h"

#include "app/cell_buttons.h"
#include "app/command_row.h"
#include "app/program_commands.h"
#include "editor/globalview/global_view_scan.h"
#include "platform/system/hooks.h"

namespace q7n::app {

// The global view scan redraws the main window before it starts, releases the tool-bar button of
// the remake when the operator cancels, and redraws the screen map when it is done.
void registerGlobalViewScanPorts() {
    auto& scan = q7n::hooks::Hooks<q7n::globalview::GlobalViewScanHooks>::get();
    scan.doUpdate = [](WindowRef w) { doUpdate(w); };
    scan.hiliteButton = [](short number, short state) { hiliteButton(number, state); };
    scan.updateMap = [] { updateMap(); };
}

} // namespace q7n::app
