#include "checks/measure/measure_registration.h"

namespace q7n::measure {

void registerMeasureChecks() {}

} // namespace q7n::measure
