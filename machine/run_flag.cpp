/*
 * Defines the shared run flag, which starts at 0, not running.
 */
#include "machine/run_flag.h"

SInt32 gNowRun = 0;
