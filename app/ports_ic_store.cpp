#include "app/ports_ic.h"

namespace q7n::app {

void registerICStorePorts() {}

} // namespace q7n::app
