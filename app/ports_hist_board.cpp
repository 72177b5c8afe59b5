/*
 * Joins the histogram stamp code to the board view, the object turning, the file layer and the
 * main window by filling one hook table for each.
 */
#include "app/ports_hist_board.h"

#include "app/cell_buttons.h"
#include "app/main_window_functions.h"
#include "checks/learndiff/hist_board.h"
#include "checks/learndiff/hist_editor_entry.h"
#include "editor/boardview/draw_hooks.h"
#include "editor/boardview/frame_colors.h"
#include "editor/boardview/result_banner.h"
#include "files/file_hooks.h"
#include "model/turns/turn_hooks.h"

namespace q7n::app {

void registerHistBoardPorts() {
    learndiff::HistBoardHooks& board = learndiff::histBoardHooks();
    board.getFrameColor = [](short kind) { return boardview::getFrameColor(kind); };
    // Inside the lambda the bare name is the global flag, not the hook of the same name; the call
    // only raises it.
    board.abortOKNGScreen = [] { abortOKNGScreen = true; };

    model::turnHooks().TurnHistDeFrame = [](OBJ** obj, float degrees) {
        learndiff::TurnHistDeFrame(obj, degrees);
    };

    // This hook table is shared with the Extra Part registration, which fills a different member,
    // so set single members and never replace the whole table.
    hooks::Hooks<files::LearnedDifferenceFileHooks>::get().clearHistDeAnalyze = [] {
        learndiff::clear_HistDeAnalyze();
    };

    // The histogram editor redraws the main window's message line.
    learndiff::HistEditorHooks& editor = learndiff::histEditorHooks();
    editor.redrawMessageLine = [] { invalidateMainWindow(); };
}

} // namespace q7n::app
