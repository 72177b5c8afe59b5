/*
 * Provides the definition of the hook bag the header declares extern.
 */
#include "checks/matching/boardview_port.h"

Q7N_HOOK_BAG(q7n::matching::BoardViewPort)
