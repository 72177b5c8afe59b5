// Click counting of the mouse-downs the application dispatches. The set calls record a mouse-down
// and tell whether it completes a double (triple) click: within the double-click time and 2 pixels
// of the click before. The get calls answer whether the last click was one and the mouse is still
// within 2 pixels of it (clearing the flag when it has left), so that a window handling the click
// asks here instead of the dispatch above it.
//
// Main thread only.
#pragma once

#include "platform/base/mac_types.h"
#include "platform/toolbox/events.h"
#include "platform/toolbox/quickdraw_types.h"

Boolean setDoubleClick(EventRecord& event);
Boolean setTripleClick(EventRecord& event);
Boolean getDoubleClick();
Boolean getTripleClick();
Point getClicksPoint();
// Forgets both flags and the point (a list that takes a click of its own starts afresh).
void resetClicks();
// The time within which two mouse-downs make a double click, in ticks (30 at start).
UInt32 doubleClickTicks();
void setDoubleClickTicks(UInt32 ticks);
