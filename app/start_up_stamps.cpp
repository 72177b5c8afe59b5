#include <QCoreApplication>
#include <QKeyEvent>
#include <QWidget>
#include <string>

#include "app/cell_buttons.h"
#include "app/command_row.h"
#include "app/main_window_controller.h"
#include "app/program_commands.h"
#include "app/start_up_areas.h"
#include "checks/matching/panels/barcode_gray_panel.h"
#include "editor/boardview/draw_hooks.h"
#include "editor/boardview/stamp_paste.h"
#include "editor/globalview/panels/stamp_list_entries.h"
#include "editor/params/filter_params.h"
#include "files/file_hooks.h"
#include "files/program_records.h"
#include "machine/controller_flags.h"
#include "model/objects/move_area.h"
#include "model/panels/euro_stamp_list.h"
#include "model/panels/stamp_list_rows.h"
#include "model/settings/user_levels.h"
#include "model/shell_state.h"
#include "model/stamps/qfbs_rules.h"
#include "model/stamps/stamp_cursor.h"
#include "model/stamps/stamp_hooks.h"
#include "platform/toolbox/window_toolkit.h"

namespace q7n::app {

void registerBoardSizeStartUp() {
    // The board size check writes a side's move area start into its global view.
    hooks::Hooks<model::BoardSizeHooks>::get().storeMoveAreaStart = [](long side) {
        LongRect area{};
        if (side < 0 || side >= kGlobalViewCount) return;
        if (!::getMoveAreaRect(side, &area)) return;
        gGView[side].startX = area.left;
        gGView[side].startY = area.top;
    };
}

void registerStampListStartUp() {
    // The stamp list panel: what it asks of the shell, and who closes, recounts and asks it.
    auto& stampList = hooks::Hooks<model::StampListHooks>::get();
    stampList.openStampFile = [] { return openStampFile() > 0; };
    stampList.delStamp = [] { doDelStamp(1, 1); };
    stampList.drawButtons = [] { drawButton(); };
    hooks::Hooks<files::BoardViewFileHooks>::get().closeStampList = [] { globalview::CloseEuroStampList(); };
    // Keys the stamp list does not use go to the main window's key handling.
    hooks::Hooks<panels::EuroStampListHooks>::get().keyDownMainWin = [](QKeyEvent* event) {
        if (myMainWinQ7N != nullptr && myMainWinQ7N->window() != nullptr)
            QCoreApplication::sendEvent(myMainWinQ7N->window(), event);
    };
    hooks::Hooks<model::StampCursorHooks>::get().closeEuroStampList = [] {
        globalview::CloseEuroStampList();
    };
    // The stamp renumbering names the program (the main window's title) in its log lines.
    hooks::Hooks<model::StampHooks>::get().mainWindowTitle = [] {
        return gMainWin ? hooks::Hooks<WindowToolkitHooks>::get().windowTitle(gMainWin) : std::string();
    };
}

} // namespace q7n::app
