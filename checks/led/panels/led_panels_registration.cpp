#include "checks/led/panels/led_panels_registration.h"

#include "checks/led/led_services.h"
#include "checks/led/panels/bubble_check_window.h"
#include "checks/led/panels/lot_window.h"

namespace q7n::led {

void registerLedPanels() {
    registerLotWindow();
    ledServices().Open_BubbleCheck_Win = [](OBJ** obj) { return ::Open_BubbleCheck_Win(obj); };
}

} // namespace q7n::led
