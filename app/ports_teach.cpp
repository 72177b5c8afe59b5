#include "app/ports_teach.h"

#include "app/command_row.h"
#include "app/unbuilt_port.h"
#include "editor/params/panels/edit_filter.h"
#include "teach/candidacy_search_hooks.h"
#include "teach/teach_hooks.h"

namespace q7n::app {

void registerTeachPorts() {
    teach::candidacySearchHooks().changeToTool = [](short tool) { return changeToTool(tool); };
    // A new object that the candidates window left to its parameter editor.
    auto& teach = teach::teachHooks();
    teach.editObjectFilterOfNew = [](OBJ** obj) { return openObjectEditor(obj); };
    teach.closeFilterEditor = [] { params::EditFilter_Close(2); };
}

} // namespace q7n::app
