// The camera's live worlds: the board world gWorld, the frame world gVDWorld, the second pair
// gWorld2/gVDWorld2 of the side-lamp capture, and the zoom state gNowDZoom2/gZoomRect. Their
// storage lies in imaging/pixels/live_view_worlds.h; every change of them goes through this file, so that
// the camera layer is their only writer.
//
// Invariants kept here:
//  - gVDWorld is either gWorld itself (a camera whose frame is the view) or a world of its own;
//    never a disposed world. Disposing or remaking the pair never frees the same world twice.
//  - The second pair exists only as a whole: both or neither.
//  - Worlds are 16-bit with locked pixels.
#pragma once

#include "platform/toolbox/quickdraw.h"

namespace q7n::camera {

// Makes the board world at `view` and the frame world at `frame`; the frame world is the board
// world itself when `frame` equals `view`. Drops the worlds there were. gZoomRect = `view`. False
// when a world cannot be made (then none is left).
bool makeLiveWorlds(const Rect& view, const Rect& frame);

// The main window's live-view area changed to `view`: the board world is made again there, and a
// frame world that existed is made again around it at twice its width and height. gZoomRect =
// `view`. Nothing happens when the board world already has that area.
void resizeLiveWorlds(const Rect& view);

// Makes the second pair (frame-sized gVDWorld2, board-sized gWorld2, each at its primary's depth)
// when it does not exist; true when it exists afterwards.
bool makeSecondWorlds();
// Exchanges the primary and the second pairs (board with board, frame with frame).
void swapPrimaryAndSecondWorlds();
// Copies the primary pair into the second one (and back when `back`).
void copyPrimaryToSecond(bool back);

// Disposes of every live world and resets the zoom state (-1, empty rectangle).
void disposeLiveWorlds();

// The digital zoom state and reference.
void setDigitalZoom(SInt16 zoom);
void setZoomRect(const Rect& rect);

// The bounds of a world; empty for null.
Rect worldBounds(GWorldPtr world);

} // namespace q7n::camera
