#include "app/ports_color.h"

#include <QCursor>
#include <QGuiApplication>

#include "app/main_window_functions.h"
#include "camera/live_hooks.h"
#include "checks/color/channel_pick.h"
#include "checks/color/color_hooks.h"
#include "checks/color/replace_colour_edit.h"
#include "checks/color/scratch_points.h"
#include "checks/color/solder_bridge.h"
#include "checks/color/spuit_tool.h"
#include "editor/boardview/board_coords.h"
#include "editor/boardview/draw_hooks.h"
#include "editor/boardview/filter_chain.h"
#include "editor/boardview/frame_colors.h"
#include "inspection/diff_cell_grid.h"
#include "inspection/filtering.h"
#include "inspection/view_zoom.h"
#include "model/objects/obj_lists.h"
#include "model/shell_state.h"
#include "platform/qd/view_ports.h"
#include "ui/panels/picture_cursors.h"

namespace q7n::app {

void registerColorCheckPorts() {
    // The live view's refresh shows the channel pick on every new frame.
    hooks::Hooks<camera::LiveViewHooks>::get().doRorGorB = [](GWorldPtr world, Rect rect) {
        return ::doRorGorB(world, rect);
    };
    // The run's filter chain, which the colour checks apply.
    auto& pick = color::colorHooks();
    pick.filtering = [](GWorldPtr world, Rect rect, GWorldPtr work, OBJ** obj, long averaging) {
        ::filtering(world, rect, work, obj, averaging);
    };
    // The board view's frame of a scratch object with picked colour points.
    pick.Scratch_RectToViewRect = [](Rect* rect, OBJ** obj) { return ::RectToViewRect(rect, obj); };
    auto& bridge = color::solderBridgeHooks();
    bridge.SolderBridge_setUniInspectionResultMessage = [](int slot, const char* text) {
        ::setUniInspectionResultMessage(slot, text);
    };
    bridge.SolderBridge_RectToViewRect = [](Rect* rect, OBJ** obj) { ::RectToViewRect(rect, obj); };
    // The pipette's pointer overrides every widget's, as the system's own cursors do; the arrow set
    // when the sampling ends takes the override away again.
    color::spuitHooks().Spuit_RectToViewRect = [](Rect* rect, short zoomed) {
        ::RectToViewRect(rect, zoomed);
    };
    color::spuitHooks().setSpuitCursor = [](short which) {
        const QCursor* cursor = which == color::kSpuitCursorPlus ? ui::spuitCursorPlus() : ui::spuitCursor();
        if (cursor == nullptr || qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr)
            return;
        if (QGuiApplication::overrideCursor() != nullptr)
            QGuiApplication::changeOverrideCursor(*cursor);
        else
            QGuiApplication::setOverrideCursor(*cursor);
    };
    // The replace-colour editor follows the pointer over the main window (which shows the camera)
    // and brings its test results there.
    auto& replace = color::replaceColorEditHooks();
    replace.mouseInMainWindow = [](Point* where) {
        const Point mouse = mouseInMainWindow();
        if (where) *where = mouse;
        return gMainWin != nullptr && PtInMainWin(mouse) != 0;
    };
    replace.showWorldInMainWindow = [](GWorldPtr) { invalidateMainWindow(); };
    replace.invalPreviewRect = [] { boardview::invalPreviewRect(); };
}

} // namespace q7n::app
