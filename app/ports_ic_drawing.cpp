#include "app/ports_ic.h"

namespace q7n::app {

void registerICDrawingPorts() {}

} // namespace q7n::app
