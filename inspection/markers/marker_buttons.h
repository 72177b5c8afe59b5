// The marker button of the main window: the size a new marker takes in the marker editor.
#pragma once

#include "platform/base/mac_types.h"
#include "platform/toolbox/quickdraw_types.h"

// Sets the size handed to the marker editor for a new marker (gForNewMarkerCm); false: the click
// is left to the caller.
Boolean markerButton(WindowRef window, Point where, GWorldPtr world, SInt16 size);
