// The global view made by scanning the board: the stage visits a grid of camera fields that covers
// every visible object of the current side, one frame is grabbed per field and pasted, reduced and
// turned by half a turn, into the side's 16-bit picture; optionally every frame is also written
// at full size into the side's high-resolution working file.
//
// Invariants: the side's record is only replaced once every question has been answered and the
// memory check has passed (a refusal leaves the old record and picture untouched); once replaced,
// the record stays made whatever happens to the scan, and fields that were not grabbed stay white.
// The capture-board error reporting, the capture flag and a side lamp switched on for the scan are
// put back on every path that changed them.
//
// Main thread only: the scan is a modal loop inside one call.
#pragma once

#include "platform/base/mac_types.h"
#include "platform/geometry/geometry_types.h"
#include "platform/system/hooks.h"
#include "platform/toolbox/quickdraw_types.h"

// 1 while the global view is remade with the Option key held: the scan then moves the up-down
// camera's Z axis to the nearest object at every field. Written only by the global view window.
extern SInt32 zMoveMapflag;

// Scans the current side into its global view. 0 when the picture was made, 255 when nothing was
// made (refused, cancelled, no visible object, or the picture world could not be made), or the
// memory message's answer when memory is short.
UInt8 makeGlobalView(WindowRef w);

// The Z move at a scan position: the up-down camera goes to the height that suits the object of
// the current side whose move point is nearest to p. The focus result of a z-focus stamp plane, or
// 1 otherwise.
long moveZofnearPoint(LongPoint p);

namespace q7n::globalview {

// Pastes the src rectangle of a grabbed frame, reduced, into dst of the picture, nearest pixel as
// the toolbox's plain copy takes it (column x of dst reads src.left + x * width(src) / width(dst),
// rows alike). Between two 16-bit worlds the stored words move unchanged; any other pair, or a
// rectangle outside its world, goes through the toolbox copy.
void pasteGlobalViewField(GWorldPtr frame, const Rect& src, GWorldPtr picture, const Rect& dst);

// What the scan asks of the main window (its redraw, the release of a tool-bar button) goes
// through the lowest port that asks it, the machine's robot marker editor (machine/robo_mk_edit.h:
// doUpdate, hiliteButton); the screen map is redrawn through the board display
// (model/objects/board_display.h). Unset or not shown, nothing is drawn.

} // namespace q7n::globalview
