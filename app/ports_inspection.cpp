#include "app/ports_inspection.h"

#include "app/cell_buttons.h"
#include "app/command_row.h"
#include "app/main_window_controller.h"
#include "app/message_line.h"
#include "editor/boardview/board_blocks.h"
#include "editor/boardview/board_coords.h"
#include "editor/boardview/find_areas.h"
#include "editor/boardview/frame_colors.h"
#include "editor/boardview/marker_adjustment.h"
#include "editor/boardview/obj_geometry.h"
#include "editor/boardview/obj_selection.h"
#include "editor/boardview/take_pictures.h"
#include "editor/boardview/zoom_attribute.h"
#include "inspection/board_view_port.h"
#include "inspection/markers/robot_markers.h"
#include "inspection/marking/bad_marking.h"
#include "inspection/run/run_arming.h"
#include "inspection/run_results.h"
#include "inspection/shell_port.h"
#include "model/shell_state.h"
#include "platform/system/hooks.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/quickdraw.h"

namespace q7n::app {

namespace {

// The board view answers with its own conversions, geometry, frames and selection.
void registerBoardViewPort() {
    auto& view = inspection::boardViewPort();
    view.drawCrossLine = [](CGrafPtr port, Rect* area, unsigned char atCentre) {
        boardview::drawCrossLine(port, area, atCentre);
    };
    view.manualAdjustMarker = [](WindowRef window, Point* where) {
        return boardview::manualAdjustMarker(window, where);
    };
    // The command button under a point of the main window; the board and the views count as none.
    view.mainButtonAt = [](Point where) {
        const short button = findButton(where);
        return button == 0 ? short(-1) : button;
    };
}

} // namespace

void registerInspectionPorts() {
    registerBoardViewPort();
    // A press on the main window's button 2 breaks the check in analysis off.
    inspection::runResultHooks().analysisButtonClicked = [] {
        if (!gMainWin) return false;
        const qd::SavedPort saved(GetWindowPort(gMainWin));
        Point where{};
        GetMouse(&where);
        return findButton(where) == 2;
    };
    // The run's message line of the main window (mirrored on standard output without a display).
    auto& shell = inspection::shellPort();
    shell.runMessageLine = [](const char* text) { drawMsg(text ? text : ""); };
    // The stop after a marking that ended with Stop (the operator's break of a waiting run is the
    // machine's run port, filled in app/ports_machine.cpp).
    marking::markingHooks().CommandOperationStopRunEject = [](short operation, short cmd) {
        return ::CommandOperationStopRunEject(operation, cmd);
    };
}

} // namespace q7n::app
