/*
 * Gives the port's hook bag the single instantiation its header declares extern.
 */
#include "inspection/run/service_tools_port.h"

Q7N_HOOK_BAG(q7n::inspection::ServiceToolsPort)
