#include "app/cell_buttons.h"
#include "app/command_row.h"
#include "app/event_dispatch.h"
#include "app/gray_overlay.h"
#include "app/idle_step.h"
#include "app/main_window_controller.h"
#include "app/main_window_functions.h"
#include "app/message_line.h"
#include "app/start_up_areas.h"
#include "editor/boardview/draw_new_objects.h"
#include "editor/boardview/move_areas.h"
#include "editor/boardview/obj_selection.h"
#include "editor/boardview/result_banner.h"
#include "editor/boardview/view_navigation.h"
#include "editor/boardview/zoom_attribute.h"
#include "files/file_hooks.h"
#include "inspection/review_port.h"
#include "inspection/run_results.h"
#include "model/objects/temp_hide.h"
#include "model/panels/stamp_dock.h"
#include "model/shell_state.h"
#include "model/turns/poly_shaping.h"
#include "platform/system/clock.h"
#include "platform/toolbox/input_state.h"
#include "platform/ui/dialog_items.h"
#include "review/message_port.h"
#include "service/print_session.h"

namespace q7n::app {

void registerMainWindowStartUp() {
    // Zoom and plain objects the view hid are shown again before a save writes them and before a
    // load replaces them, so that no count of hidden objects outlives its objects.
    hooks::Hooks<files::BoardViewFileHooks>::get().hideZoomObjects = [] {
        boardview::HideUnZoomObj(0);
        boardview::HideZoomObj(0);
    };
    // The guides of a polygon's vertex dragged show on the live view's outline layer; removed, the
    // layer is drawn again without them.
    model::shapingHooks().drawGuides = [](const Point* points, short count, short mode) {
        if (mode != 0) {
            drawGrayPoly_tvRect(points, count, 0);
            return;
        }
        drawGrayPoly_tvRect(nullptr, 0, 0);
        drawGrayRect_tvRect(kGrayNone, tvRect, 0);
    };
    boardview::moveAreaHooks().hasWalkArea = [] { return hasWalkArea() != 0; };
    // The drawing of new objects shows its rubber bands on the outline layers and offers placed
    // stamps in the stamp dock (the group button of a missed press is lit through the loader's
    // port).
    auto& drawing = boardview::drawNewObjectsHooks();
    drawing.drawGrayRect_tvRect = [](SInt16 kind, Rect r) { drawGrayRect_tvRect(kind, r, 0); };
    drawing.drawGrayRect_mapRect = [](SInt16 kind, Rect r) { drawGrayRect_mapRect(kind, r, 0); };
    drawing.drawGrayPoly_tvRect = [](const Point* points, int count) {
        drawGrayPoly_tvRect(points, count, 0);
        if (count == 0) drawGrayRect_tvRect(kGrayNone, tvRect, 0);
    };
    drawing.addMyDock = [](const char* name) { ::addMyDock(name); };
    // The idle cursor: the tool's job cursor over the TV picture, the map zoom's over the cell map.
    auto& navigation = boardview::navigationHooks();
    navigation.setJobCus = [](SInt16 mode) { setJobCus(mode); };
    navigation.cellMapRect = [] { return dropsPicFrame; };
    navigation.cellEditHiliteItem = [] { return getCellEditGroupHiliteItem(); };
    // The repeat-last-filter mode, which a placing tool that made nothing clears.
    // What the companion message hub hands to the main window.
    auto& hub = review::messageHubHooks();
    hub.handleKeyDown = [](EventRecord& event) { handleKeyDown(event); };
    hub.messageLine = [](const char* text) { drawMsg(text); };
    boardview::bannerHooks().clearNowRun = [] { gNowRun = 0; };
    boardview::bannerHooks().setLanCommandKey = [](SInt16 key) { gLanCommandKey = key; };
    boardview::bannerHooks().delayRunButton = [](double seconds) {
        // The Run button's timer holds an absolute time on the monotonic clock.
        delayRunButton(double(time::microseconds()) / 1e6 + seconds);
    };
}

} // namespace q7n::app
