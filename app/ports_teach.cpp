#include "app/ports_teach.h"

#include "app/command_row.h"
#include "app/main_window_functions.h"
#include "editor/globalview/global_view.h"
#include "editor/globalview/hd_image.h"
#include "editor/params/panels/edit_filter.h"
#include "files/program_records.h"
#include "model/shell_state.h"
#include "teach/board_paste.h"
#include "teach/teach_hooks.h"

namespace q7n::app {

void registerTeachPorts() {
    // The candidates window hides the object filter editor and redraws the main window.
    auto& teach = teach::teachHooks();
    teach.closeFilterEditor = [] { params::EditFilter_Close(2); };
    teach.invalMainWindow = [] { invalidateMainWindow(); };

    // The whole-board paste reads the current side's global view and its full-size image.
    auto& board = teach::boardPasteHooks();
    board.HasBigGVWD = [](LongRect* r) { return HasBigGVWD(r) != 0; };
    board.getNowGVPtr = [](teach::GlobalViewFacts* out) {
        const GlobalView* v = getNowGVPtr();
        if (!v || !out) return false;
        out->hasImage = getGVGWorldPtr() != nullptr;
        out->reference = LongPoint{v->startX, v->startY};
        out->columns = v->columns;
        out->rows = v->rows;
        return true;
    };
}

} // namespace q7n::app
