#include "checks/measure/panels/measure_panels_registration.h"

namespace q7n::measure {

void registerMeasurePanels() {}

} // namespace q7n::measure
