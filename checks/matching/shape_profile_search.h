// The edge-profile sampling of the position adjustment, as other parts of the system call it (each
// writes a log line and answers its failure result).
#pragma once

#include "platform/toolbox/quickdraw.h"

// Sample the edge profiles of rectangle r along X or Y into the position-adjustment record pos.
OSErr GetAdjustPosSamplingX(GWorldPtr world, Rect r, void* pos);
OSErr GetAdjustPosSamplingY(GWorldPtr world, Rect r, void* pos);
