/*
 * Provides the definitions of five hook bags that the header declares extern.
 */
#include "machine/machine_hooks.h"

Q7N_HOOK_BAG(q7n::machine::CameraKindHooks)
Q7N_HOOK_BAG(q7n::machine::ShellHooks)
Q7N_HOOK_BAG(q7n::machine::SerialMonitorHooks)
Q7N_HOOK_BAG(q7n::machine::ErrorReportHooks)
Q7N_HOOK_BAG(q7n::machine::IdentificationHooks)
