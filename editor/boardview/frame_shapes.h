// The shape of one object by its kind, drawn into a port at its frame in view coordinates: the
// region, polygon, slanted, dashed, pack and rectangle outlines are drawn here; the shapes that
// other subsystems own come through their slots (draw_hooks.h). The shared marks follow
// (obj_marks.h).
//
// Colour and pen come in set by DrawObjFrame2; a shape changes them only where it must (the
// pack's own colours, the blend of a small slanted outline) and puts them back.
#pragma once

#include "model/objects/obj_record.h"
#include "platform/toolbox/quickdraw_types.h"

// 1 (the start value): SOLD objects draw their region outline and count as regions in the array
// preview.
extern UInt8 gAreaMeasureDrawRgn;

namespace q7n::boardview {

// The object's shape as kind (its own kind, POLY for an ST05 with a polygon, RGN for the region
// part of kinds 19 and 31) at r, then its shared marks. mode 1 current field, 2 other field;
// angle in degrees and (dh, dv) the turning point's offset from r's centre.
void DrawObjFrame(CGrafPtr port, OBJ** obj, short kind, Rect r, unsigned char mode, int angle, int dh,
                  int dv);

// A rectangle, oval or polygon in the current colour and pen, turned by angle about the point
// (dh, dv) from its centre; angle 0 draws with the pen as it is, inside the shape.
void frameShapeRect(const Rect& r, int angle, int dh, int dv);
void frameShapeOval(const Rect& r, int angle, int dh, int dv);
void frameShapePoly(PolyHandle poly, int angle, int dh, int dv);

} // namespace q7n::boardview
