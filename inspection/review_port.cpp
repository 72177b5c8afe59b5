/*
 * Holds the hook bag instantiation that the header declares as extern.
 */
#include "inspection/review_port.h"

Q7N_HOOK_BAG(q7n::inspection::ReviewPort)
