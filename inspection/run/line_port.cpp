/*
 * Holds the definition of the LinePort hook bag its header declares extern.
 */
#include "inspection/run/line_port.h"

Q7N_HOOK_BAG(q7n::inspection::LinePort)
