#include "app/ports_teach.h"

#include "app/command_row.h"
#include "app/main_window_functions.h"
#include "editor/params/panels/edit_filter.h"
#include "model/shell_state.h"
#include "teach/teach_hooks.h"

namespace q7n::app {

void registerTeachPorts() {
    // The candidates window hides the object filter editor and redraws the main window.
    auto& teach = teach::teachHooks();
    teach.closeFilterEditor = [] { params::EditFilter_Close(2); };
    teach.invalMainWindow = [] { invalidateMainWindow(); };
}

} // namespace q7n::app
