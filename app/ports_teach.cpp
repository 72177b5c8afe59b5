#include "app/ports_teach.h"

#include "app/command_row.h"
#include "teach/candidacy_search_hooks.h"

namespace q7n::app {

void registerTeachPorts() {
    teach::candidacySearchHooks().changeToTool = [](short tool) { return changeToTool(tool); };
}

} // namespace q7n::app
