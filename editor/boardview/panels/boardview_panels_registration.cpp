#include "editor/boardview/panels/boardview_panels_registration.h"

#include "checks/matching/boardview_port.h"
#include "editor/boardview/marker_edit.h"
#include "editor/boardview/panels/analysis_overlay.h"
#include "editor/boardview/panels/full_auto_repos.h"
#include "editor/boardview/panels/ng_list_view.h"
#include "editor/boardview/panels/position_save_panel.h"
#include "platform/ui/cell_list.h"

namespace q7n::boardview {

namespace {

// The full-automatic repositioning panel, which the change-picture entries open and the run's
// repositioning step reports to (it tells its open state itself as it is shown and hidden).
void registerFullAutoRePos() {
    auto& port = matching::boardViewPort();
    port.Open_FullAutoRePos = [] { Open_FullAutoRePos(); };
    port._DrawProgress_FullAutoRePos = [](int done, int total, const char* message) {
        _DrawProgress_FullAutoRePos(done, total, message);
    };
}

// The NG list's cell list shows the NG map pop-up of the row held.
void registerNGList() {
    hooks::Hooks<ui::CellListHooks>::get().popUpListNGMap = [](OBJ** obj, Point where) {
        popUpListNGMap(obj, where);
    };
}

} // namespace

void registerBoardViewPanels() {
    registerFullAutoRePos();
    // The marker code reaches the marker setting panel through the board view's entries.
    registerMarkerEditEntries();
    registerNGList();
    // The position data export's save panel.
    registerPositionSavePanel();
    // The checks in analysis are shown on the overlay over the live view.
    registerAnalysisOverlay();
}

} // namespace q7n::boardview
