// Points, placing and clipping between the live view and objects: the point forms of the zoom
// conversions, the way back from the view to an object's coordinates, the clip of the live view
// and the zoom window moved so that an object can be seen.
//
// Like the rectangle conversions of view_zoom.h, these read the view state (viewZoomState()).
// While the board world is the live frame (one world) the zoom window plays no part: the placing,
// the view-to-object conversions, GetVDClip and ShowZoomObjFrame then leave their input as it is.
// The zoom window itself belongs to the camera, which is asked to move it.
#pragma once

#include "model/objects/obj_record.h"
#include "platform/geometry/geometry_types.h"
#include "platform/toolbox/quickdraw_types.h"

// p becomes p - (p - t) x 0.5 and p + (p - t), t the centre of the live-view rectangle.
void ZoomToUnZoomPoint(DoublePoint* p);
void UnZoomToZoomPoint(DoublePoint* p);
// Placing objects: in the zoomed state with two worlds, moves the rectangle by the zoom window's
// centre minus the live-view rectangle's centre (integer centres); nothing otherwise.
void adjustPutPosition(Rect* rect, short state);
// A view point in the coordinates of an object placed on the zoomed (zoomed != 0) or the normal
// picture.
Point convertViewToObjPoint(Point point, short zoomed);
DoublePoint convertViewToObjPoint(DoublePoint point, short zoomed);
// A view rectangle back to object coordinates by its two corners (two worlds only).
void ViewRectToRect(Rect* rect, short zoomed);
void ViewRectToRect(Rect* rect, OBJ** obj);
// The clip of the live view for an object: tvRect and 0, or with two worlds and a zoomed object
// the live frame's bounds and 1.
short GetVDClip(OBJ** obj, Rect* clip);
// Moves the zoom window over the live frame so that the object (its group's rectangles for a
// group member), grown by 8, can be seen; only in the zoomed state, with two worlds, for an
// object that asks for it (flag bit 21), and when the object fits into the view at all.
void ShowZoomObjFrame(OBJ** obj);
