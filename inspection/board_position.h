// Real board positions of objects: where on the board, in stage units of 10 µm, the centre of an
// object's rectangle lies, from the stage position of its camera field and its place in the
// camera picture.
#pragma once

#include "model/objects/obj_record.h"
#include "platform/geometry/geometry_types.h"

// cell + the distance from the centre of rect to the centre of the camera view (tvRect) in stage
// units: pixels x (500 when zoomed, else 1000) / the resolution preference (word +0; 0 counts as
// 200), each axis truncated toward zero.
LongPoint getRealLongPoint(LongPoint cell, const Rect* rect, unsigned char zoomed);
// getRealLongPoint of the object's move point (+34, +38) and rectangle with its zoom flag; with
// the group-judgement preference on, a grouped object uses its instance's union rectangle.
// (0, 0) without an object.
LongPoint getObjRealLongPoint(OBJ** obj);
