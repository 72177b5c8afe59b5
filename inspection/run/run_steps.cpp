/*
 * Holds the hook bag's definition, which the header only declares extern.
 */
#include "inspection/run/run_steps.h"

Q7N_HOOK_BAG(q7n::inspection::RunStepHooks)
