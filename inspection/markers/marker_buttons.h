// The marker buttons of the main window: a click that adjusts a fiducial marker.
#pragma once

#include "platform/base/mac_types.h"
#include "platform/toolbox/quickdraw_types.h"

// Handles a click at `where` (local) on the window's marker buttons, with the board world and
// the first word of the preference record; true when the click was a marker button's.
Boolean markerButton(WindowRef window, Point where, GWorldPtr world, SInt16 prefsWord);
