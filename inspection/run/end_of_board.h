// The end of a board and its counts.
#pragma once

#include "platform/base/mac_types.h"
#include "platform/toolbox/quickdraw_types.h"

// Closes the board once nothing is left to do: counts, review, marking, reports, the next side.
Boolean endOfInspects(WindowRef window);
// The counted objects, the NG objects and the mean inspection time in seconds; answers the number
// of finished counted objects whose time was summed. Mode 2 counts a pack as one object.
long getNGObj(long* total, long* ng, double* average, unsigned char mode);
