// The live view's worlds and zoom state. The camera path owns them (it makes the worlds, grabs into
// the frame and sets the zoom); they are defined here, at the lowest layer that reads them, so that
// the live-frame copy can reach them without calling upward.
#pragma once

#include "platform/toolbox/quickdraw.h"

// The live camera frame and the board-view world shown in the main window.
extern GWorldPtr gVDWorld;
extern GWorldPtr gWorld;
// Whether the board world is the live frame itself (machines with one image world, and no live
// frame yet); otherwise the live frame has a world of its own, shown through the zoom window.
bool boardWorldIsLiveFrame();
// A second frame and a second view world (kept copies), made on demand.
extern GWorldPtr gVDWorld2;
extern GWorldPtr gWorld2;
// The digital zoom: 1 is a 1:1 crop of the frame into the view, any other value the whole frame at
// half scale. -1 until a camera reports its state.
extern SInt16 gNowDZoom2;
// Its top-left is the frame point shown at the view's top-left in 1:1 mode.
extern Rect gZoomRect;
