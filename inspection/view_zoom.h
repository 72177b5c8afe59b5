// View and zoom conversions: rectangles between an object's picture, the un-zoomed and the
// twice-zoomed live view.
//
// The view changes rarely, so it is told where it changes rather than asked for every object. The
// live-view rectangle (tvRect) is the main window's, which writes it whenever it lays out its live
// view; the zoom window (gZoomRect), the digital zoom (gNowDZoom2) and whether the board world is
// the live frame are the camera path's. Each is kept at the lowest layer that reads it (tvRect in
// platform/cocoa/small_controls.h, the camera's in imaging/pixels/live_view_worlds.h).
// Until the main window lays out and a camera reports, the view is "not configured": an empty
// tvRect, no zoom state (-1) and one world, so RectToViewRect changes nothing and the zoom
// conversions work about the point (0, 0).
#pragma once

#include "model/objects/obj_record.h"
#include "platform/geometry/geometry_types.h"
#include "platform/toolbox/quickdraw_types.h"

namespace q7n::inspection {

struct ViewZoomState {
    Rect tvRect{0, 0, 0, 0};   // the live-view rectangle, window coordinates
    Rect zoomRect{0, 0, 0, 0}; // the part of the live frame the zoomed view shows
    short zoomState = -1;      // -1 no zoom view, 0 normal, 1 zoomed
    bool twoWorlds = false;    // the board world is not the live frame
};

// The view as it stands: the live-view rectangle, the camera's zoom window, its zoom
// state (-1 before a camera reports, 1 for the 1:1 crop, 0 otherwise) and whether the board world
// is a world of its own.
ViewZoomState viewZoomState();

} // namespace q7n::inspection

// Zoomed picture to un-zoomed: the rectangle halved about its centre c and moved so that its
// centre is c - (c - t) x 0.5, t the centre of tvRect (to whole pixels, ties to even). Returns
// that centre.
DoublePoint ZoomToUnZoomRect(Rect* rect);
// Un-zoomed to zoomed: doubled about its centre and moved so that its centre is c + (c - t).
DoublePoint UnZoomToZoomRect(Rect* rect);
// In the zoomed state with two worlds: moves the rectangle by tvRect's centre minus the zoom
// window's centre (each difference truncated). Nothing otherwise.
void adjustViewPosition(Rect* rect, short state);
// An object rectangle in the coordinates that match `zoomed` converted in place to the view;
// returns the factor from view lengths to object lengths: 1 without a zoom view or when neither
// the object nor the view is zoomed (unchanged), 2 for a zoomed object in the normal view, 0.5
// for a normal object in the zoomed view, 1 for both zoomed. Except in the unchanged cases the
// rectangle is then placed by adjustViewPosition.
double RectToViewRect(Rect* rect, short zoomed);
// The same with the object's zoom flag (flag bit 20); 1 without an object.
double RectToViewRect(Rect* rect, OBJ** obj);
// Converts an object's geometry for a zoom change: mode 1 to the zoomed picture, 0 to the
// unzoomed one (frame, turned frame, search margins, mask and polygon; a marker's own sizes).
void ReSizeObj(OBJ** obj, short mode);
