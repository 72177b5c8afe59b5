/*
 * Supplies the hook bag instantiation that the header only declares extern.
 */
#include "checks/matching/inspection_port.h"

Q7N_HOOK_BAG(q7n::matching::InspectionPort)
