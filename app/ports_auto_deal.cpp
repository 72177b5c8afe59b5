#include "app/ports_auto_deal.h"

#include "app/program_commands.h"
#include "editor/tools/edit/auto_deal.h"

namespace q7n::app {

void registerAutoDealPorts() {
    edit::autoDealHooks().resetAutoDeal = [] { resetAutoDeal(); };
}

} // namespace q7n::app
