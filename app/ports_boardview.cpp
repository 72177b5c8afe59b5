// Fills the ports of the board view and the matching checks with the subsystems above them.
#include "app/ports_boardview.h"

#include "app/cell_buttons.h"
#include "app/command_row.h"
#include "app/main_window_controller.h"
#include "app/main_window_functions.h"
#include "app/main_window_shell_steps.h"
#include "app/program_commands.h"
#include "app/shell_operations.h"
#include "checks/matching/boardview_port.h"
#include "checks/matching/ocr_client.h"
#include "editor/boardview/board_blocks.h"
#include "editor/boardview/board_coords.h"
#include "editor/boardview/cell_capture.h"
#include "editor/boardview/draw_hooks.h"
#include "editor/boardview/draw_pass.h"
#include "editor/boardview/draw_support.h"
#include "editor/boardview/filter_chain.h"
#include "editor/boardview/find_areas.h"
#include "editor/boardview/frame_colors.h"
#include "editor/boardview/frame_shapes.h"
#include "editor/boardview/handle_ops.h"
#include "editor/boardview/marker_adjustment.h"
#include "editor/boardview/mouse_down.h"
#include "editor/boardview/obj_geometry.h"
#include "editor/boardview/obj_hit_test.h"
#include "editor/boardview/obj_selection.h"
#include "editor/boardview/refind.h"
#include "editor/boardview/result_banner.h"
#include "editor/boardview/take_pictures.h"
#include "editor/boardview/view_hooks.h"
#include "editor/boardview/zoom_attribute.h"
#include "editor/globalview/global_side.h"
#include "editor/params/same_filter_all.h"
#include "inspection/run_results.h"
#include "inspection/shell_port.h"
#include "model/panels/stamp_dock.h"
#include "model/shell_state.h"
#include "platform/qd/view_ports.h"
#include "platform/system/run_loop.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/quickdraw.h"
#include "review/velkora_addin.h"
#include "ui/message_window.h"
#include "ui/panels/frame_colour_window.h"

namespace q7n::app {

namespace {

// The matching checks' questions to the board view and to the running inspection.
void registerMatchingPorts() {
    auto& view = matching::boardViewPort();
    view.drawObj = [](CGrafPtr port) { return boardview::drawObj(port); };
    // Finding the code-reading add-in asks which machine-vision framework is installed.
    review::addinHooks().HalconFrameworkVersion = [](int* major, int* minor, int* revision) {
        return matching::HalconFrameworkVersion(major, minor, revision);
    };
}

// The picture taking's question to the shell: whether the floating warning message is shown
// (opening and closing it are filled with the run's).
void registerPictureWarnings() {
    inspection::shellPort().IsVisibleWarningMessage = [] { return ui::IsVisibleWarningMessage() != nullptr; };
}

// The board view's questions to the main window: the mouse in the window's coordinates, the
// command-row button under a global point, and the redraw of an invalidated part of the window,
// which the window's update routine does once at the next turn of the event loop, as the update
// event an invalidation stands for.
void registerMainWindowAnswers() {
    auto& pass = boardview::passHooks();
    pass.mouse = [] { return mouseInMainWindow(); };
    pass.invalMainRect = [](Rect) {
        static bool pending = false;
        if (pending) return;
        pending = true;
        runloop::RunLoop::main().post([] {
            pending = false;
            if (gMainWin != nullptr) doUpdate(gMainWin);
        });
    };
    // The frame colour settings window of the toolkit's panels.
    pass.setMyFrameColor = [] { ui::setMyFrameColor(); };
    // The A/B sequence's side button: redrawn, the display switched to the side it shows, and its
    // mark drawn by the side switch's own drawing.
    auto& view = boardview::viewHooks();
    view.sideButtonDraw = [] { sideButtonDraw(); };
    view.clearStampMyDock = [] { clearStampMyDock(); };
    view.SwitchSideMain = [](short flag) { SwitchSideMain(flag); };
    view.drawSideSequenceMark = [](Rect) { DrawABABsequenceX_vuzo(nullptr, QRectF()); };
    view.findButton = [](Point global) {
        if (gMainWin == nullptr) return short(0);
        Point local = global;
        {
            const q7n::qd::SavedPort saved;
            SetPort(GetWindowPort(gMainWin));
            GlobalToLocal(&local);
        }
        return findButton(local);
    };
}

// What editing with the mouse asks of the main window: its picture view, the cell-edit button
// that is on, the command-row buttons and the find-symbol window.
void registerMouseEditing() {
    auto& mouse = boardview::mouseEditHooks();
    mouse.dropsPicFrame = [] { return dropsPicFrame; };
    mouse.getDropActiveItem = [] { return getDropActiveItem(); };
    mouse.getButtonRect = [](short number) {
        Rect r{};
        getButtonRect(number, &r);
        return r;
    };
    mouse.doFindSymbol = [] { doFindSymbol(); };
    // A barcode child edited in its pack passes its filter to every child alike.
}

// The global view's copy of the side: emptied with the program's objects and side B's load, and
// trimmed when the board view cuts an object.
void registerGlobalSide() {
    hooks::Hooks<files::BoardViewFileHooks>::get().clearGlobalSide = [] { ClearGlobalSide(); };
    boardview::viewHooks().cutGlobalOneObj = [](OBJ** source) { cutGlobalOneObj(source); };
}

} // namespace

void registerBoardviewPorts() {
    registerPictureWarnings();
    registerMatchingPorts();
    registerMainWindowAnswers();
    registerNCPlacementPorts();
    registerMouseEditing();
    registerGlobalSide();
}

} // namespace q7n::app
