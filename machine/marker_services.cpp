/*
 * Provides the hook bag's definition that the header declares extern.
 */
#include "machine/marker_services.h"

Q7N_HOOK_BAG(q7n::machine::MarkerServices)
