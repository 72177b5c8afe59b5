/*
 * Hands the matching port three LED settings as callbacks that read the globals at each call, so
 * later changes show through.
 */
#include "checks/led/led_registration.h"

#include "checks/led/led_settings.h"
#include "checks/matching/led_port.h"

namespace q7n::led {

void registerLedCheck() {
    auto& port = matching::ledPort();
    port.gBubbleCheckItem = [] { return long(gBubbleCheckItem); };
    port.gLEDItem = [] { return long(gLEDItem); };
    port.gLED_Direction = [] { return gLED_Direction != 0; };
}

} // namespace q7n::led
