#include "app/ports_run.h"

#include "app/cell_buttons.h"
#include "app/command_row.h"
#include "app/main_keys.h"
#include "checks/led/lot_control.h"
#include "editor/boardview/board_blocks.h"
#include "editor/boardview/board_coords.h"
#include "editor/boardview/cell_capture.h"
#include "editor/boardview/draw_pass.h"
#include "editor/boardview/filter_chain.h"
#include "editor/boardview/obj_geometry.h"
#include "editor/boardview/obj_selection.h"
#include "editor/boardview/refind.h"
#include "editor/boardview/result_banner.h"
#include "editor/boardview/take_pictures.h"
#include "editor/boardview/zoom_attribute.h"
#include "inspection/board_view_port.h"
#include "inspection/shell_port.h"

namespace q7n::app {

namespace {

// The board view's banner for the run (its conversions, geometry and selection are filled with the
// rest of the inspection layer's, app/ports_inspection.cpp).
void registerRunBoardViewPort() {
    using namespace boardview;
    auto& s = inspection::boardViewPort();
    s.dispInspectResult = [](WindowRef window, short ok, unsigned long ticks, unsigned char paintBlack) {
        return dispInspectResult(window, ok, long(ticks), Boolean(paintBlack));
    };
}

// The command row's pause button (its step toggle is gRunMode, which the row writes; the message
// line is filled with the rest of the inspection layer's).
void registerShellPort() {
    auto& shell = inspection::shellPort();
    // The operator broke a check off with the pause button.
    shell.pauseButtonOn = [] { return getHilite(kButtonPause) != 0; };
}

} // namespace

void registerRunPorts() {
    registerRunBoardViewPort();
    registerShellPort();
}

} // namespace q7n::app
