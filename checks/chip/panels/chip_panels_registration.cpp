// The chip editor's entries in the chip check's and the board view's bags.
#include "checks/chip/panels/chip_panels_registration.h"

namespace q7n::chip {

void registerChipPanels() {}

} // namespace q7n::chip
