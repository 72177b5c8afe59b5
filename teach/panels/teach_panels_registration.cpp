// The teaching windows' entries in the teaching code's bags.
#include "teach/panels/teach_panels_registration.h"

namespace q7n::teach {

void registerTeachPanels() {}

} // namespace q7n::teach
