// How a chip object is drawn: its frame with the electrode ends, and for an NG chip the failing
// regions, the angle line and the shift arrow; the editor's profile graph and paint mode.
#pragma once

#include "checks/chip/chip_record.h"
#include "platform/toolbox/quickdraw_types.h"

// The chip editor's paint mode (bits steer the measurement's debug output; non-zero hands the
// check's image and record to the editor).
long paintView();
void setPaintView(long mode);
