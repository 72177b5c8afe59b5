#include "machine/panels/panels.h"

namespace q7n::machine {

void registerMachinePanels() {}

} // namespace q7n::machine
