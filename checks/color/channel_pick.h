// The live channel-pick view: the colour pick applied to every refreshed live frame on behalf of
// the channel-pick window, a calibration window or an object whose filters are previewed.
//
// The three requests (gRorGorB, gRorGorBForCalib, gRorGorBForFilterObj) are the live view's
// (camera/live_view_step.h), which asks for the effect only while one is made; they are written
// only here and through the setters below (main thread only).
#pragma once

#include "camera/live_view_step.h"
#include "platform/base/mac_types.h"
#include "platform/toolbox/quickdraw_types.h"

struct OBJ;

// Whether the channel-pick window is in use (gRorGorB).
SInt32 GetRorGorB();
// The gain step a calibration window asks for; kNoRorGorBForCalib when it ends.
void SetRorGorBForCalib(SInt32 step);
SInt32 GetRorGorBForCalib();
// The object whose filters the live view previews; null for none.
void SetRorGorBForFilterObj(OBJ** obj);
OBJ** GetRorGorBForFilterObj();

// Opens the channel-pick window; when it opened, the live view starts picking (gRorGorB 1).
void openRorGorB();
// Whether the channel-pick window is visible.
bool openedRorGorBWindow();
// The live effect on one refreshed frame over rect of world: 1 when the channel-pick window or a
// calibration window produced it, 0 otherwise (also when it finds the window closed, which ends
// the channel pick).
short doRorGorB(GWorldPtr world, Rect rect);
