// The modal dialogs' shared counters that the central idle step reads.
//
// One writer: the modal dialog class raises gAlertDialogCount when a dialog opens and lowers it
// (never below 0) when it closes; it clears gSerialReturnItem at construction. The idle step only
// stores the wait-loop idle's code in gSerialReturnItem while a dialog is open.
#pragma once

#include "platform/base/mac_types.h"

// Modal dialogs open now (nesting depth).
extern SInt16 gAlertDialogCount;
// The code the idle step's wait-loop turn gave while a modal dialog was open.
extern SInt16 gSerialReturnItem;
