#include "app/ports_measure.h"

namespace q7n::app {

void registerMeasurePorts() {}

} // namespace q7n::app
