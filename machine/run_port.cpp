/*
 * Provides the single instantiation of the hook bag declared extern in the header.
 */
#include "machine/run_port.h"

Q7N_HOOK_BAG(q7n::machine::RunPort)
