#include "checks/stampkinds/panels/stampkinds_panels_registration.h"

namespace q7n::stampkinds {

void registerStampKindPanels() {}

} // namespace q7n::stampkinds
