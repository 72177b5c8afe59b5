#include "checks/led/panels/led_panels_registration.h"

namespace q7n::led {

void registerLedPanels() {}

} // namespace q7n::led
