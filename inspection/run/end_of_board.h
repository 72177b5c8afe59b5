// The end of a board and its counts.
#pragma once

#include "platform/base/mac_types.h"
#include "platform/toolbox/quickdraw_types.h"

// Closes the board once nothing is left to do: counts, review, marking, reports, the next side.
Boolean endOfInspects(WindowRef window);
