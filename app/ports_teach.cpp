#include "app/ports_teach.h"

#include "app/command_row.h"
#include "app/main_window_functions.h"
#include "editor/boardview/editor_dispatch.h"
#include "editor/params/panels/edit_filter.h"
#include "model/shell_state.h"
#include "teach/candidacy_search_hooks.h"
#include "teach/teach_hooks.h"

namespace q7n::app {

void registerTeachPorts() {
    teach::candidacySearchHooks().changeToTool = [](short tool) { return changeToTool(tool); };
    // A new object that the candidates window left to its parameter editor, in the main window,
    // the object alone.
    auto& teach = teach::teachHooks();
    teach.editObjectFilterOfNew = [](OBJ** obj) {
        return boardview::editObjectFilter(obj, gMainWin, boardview::kEditThisObjectOnly) != 0;
    };
    teach.closeFilterEditor = [] { params::EditFilter_Close(2); };
    teach.hiliteButton = [](short number, short state) { hiliteButton(number, state); };
    teach.invalMainWindow = [] { invalidateMainWindow(); };
}

} // namespace q7n::app
