/*
 * Gives the LED port's hook bag its one instantiation, which the header declares extern.
 */
#include "checks/matching/led_port.h"

Q7N_HOOK_BAG(q7n::matching::LedPort)
