/*
 * Defines the two counters and starts both at zero, before any dialog opens.
 */
#include "ui/modal_state.h"

SInt16 gAlertDialogCount = 0;
SInt16 gSerialReturnItem = 0;
