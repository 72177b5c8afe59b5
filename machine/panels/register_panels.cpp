#include "machine/panels/aging_pane.h"
#include "machine/panels/panels.h"

namespace q7n::machine {

void registerMachinePanels() {
    registerAgingPane();
}

} // namespace q7n::machine
