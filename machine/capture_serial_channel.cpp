/*
 * Defines the hook bag that the header only declares extern.
 */
#include "machine/capture_serial_channel.h"

Q7N_HOOK_BAG(q7n::machine::CaptureSerialHooks)
