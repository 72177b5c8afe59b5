// Drawing objects the older windows share: a scratch region, a pattern and the arrow cursor. They
// are made once at start-up and kept until the process ends.
#pragma once

#include "platform/toolbox/quickdraw_types.h"

// The region getWindowVisibleRgn answers and other code uses as scratch.
extern RgnHandle portVisiRgn;
extern Pattern* portPattern;
extern Cursor* portArrowCursor;

// Makes the shared drawing objects that are still missing.
void myInitCarbon();
