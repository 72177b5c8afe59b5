// Marks of the current side's objects on its global view, and the brightness search of an object
// in a port's picture.
//
// getGloval1Rect turns an object into its 10 × 10 mark on the side's global view (gGView[gSide]):
// the object's centre in the board view becomes a board position (the board view's axes run
// opposite to the board's), then a point of the view, mirrored through the view rectangle and by
// the view's own mirror flags. A partial (zoomed) view moves the mark into its zoomed rectangle,
// or off every view (-100, -100, -100, -100) when it leaves the view.
//
// drawObjPoint frames those marks as ovals in the current port, with the information labels that
// the view's label mask selects; it answers how many objects it examined.
//
// seekObj finds where an object's first picture fits best by total brightness within its find
// area: every centre of the search area is tried, each window's sum read from an integral image
// of the area's brightness, and the first centre whose sum differs least from the picture's wins.
// It answers (v << 16) + h of that centre, or 0 when no world or table can be made or no centre
// exists. The port's brightness is measured as the picture's is, in a 16-bit world's five bits
// per channel, whatever the port's depth; the area never reaches outside the port.
//
// A zoomed view is the one the global view window kept when it closed (globalZoomMemory of
// editor/globalview/global_view_window.h). Main thread only.
#pragma once

#include "model/objects/obj_record.h"
#include "platform/base/mac_types.h"
#include "platform/toolbox/quickdraw_types.h"

namespace q7n::ui {

// The mark of an object on the current side's global view.
void getGloval1Rect(OBJ** object, Rect* result);
// Frames area and the marks of the current side's objects in the current port. Mode 0 (and 4)
// marks the objects flagged NG, mode 2 the objects with an NG total; with stopOnClick a press
// of the button that was up at the start ends the drawing. The number of objects examined.
long drawObjPoint(const Rect* area, long mode, UInt8 stopOnClick);
// The best centre of the object's picture in the port: (v << 16) + h, or 0.
SInt32 seekObj(OBJ** object, CGrafPtr port);

} // namespace q7n::ui
