#include "machine/panels/loader_panel_window.h"
#include "machine/panels/panels.h"

namespace q7n::machine {

void registerMachinePanels() {
    registerLoaderPanel();
}

} // namespace q7n::machine
