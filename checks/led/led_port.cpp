/*
 * Instantiates the hook bag that the header declares as an extern template.
 */
#include "checks/led/led_port.h"

Q7N_HOOK_BAG(q7n::led::LedPort)
