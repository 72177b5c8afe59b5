/*
 * Connects the lot window to the hook slots that the layers below call.
 */
#include "checks/led/panels/led_panels_registration.h"

#include "checks/led/panels/lot_window.h"

namespace q7n::led {

void registerLedPanels() {
    registerLotWindow();
}

} // namespace q7n::led
