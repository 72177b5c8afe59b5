/*
 * Provides the hook bag instantiation that the header declares extern.
 */
#include "checks/led/led_services.h"

Q7N_HOOK_BAG(q7n::led::LedServices)
