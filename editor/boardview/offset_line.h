// The two lines the operator drags from an object on the board view: the marking offset line,
// which places the object's bad mark (or a Code 39 barcode's mark) relative to its centre, and the
// link arrow, which ties the object to a target of the length measurement.
//
// Both follow the mouse while the button is held, scroll the view one pitch when the mouse leaves
// the TV picture, and keep their start on the same board point when the stage moves: lengths are
// always measured in the field where the line started. Main thread only.
#pragma once

#include "model/objects/obj_record.h"
#include "platform/base/mac_types.h"
#include "platform/geometry/geometry_types.h"
#include "platform/toolbox/quickdraw_types.h"

namespace q7n::boardview {

// A line shorter than this (pixels) in both directions removes the offset.
constexpr short kOffsetLineDeadZone = 7;
// The end mark of the offset line (pixels, width and height).
constexpr short kOffsetLineEndMark = 10;
// The link arrow is drawn once the mouse is this far (pixels) from its start in either direction.
constexpr short kLinkArrowMinimum = 8;
// Scrolling at the edge waits this long (ticks) after the mouse left the TV picture.
constexpr UInt32 kLinkScrollDelayTicks = 30;
// The cursor over an object while the link is dragged.
constexpr short kLinkOverObjectCursor = 168;

// The end of a line from start towards to, kept on the axis of its larger component (a tie keeps
// the vertical one).
Point lockLineToAxis(Point start, Point to);
// A point of the field at stage position now, expressed in the field at stage position p0.
Point pointInStartField(Point p, LongPoint p0, LongPoint now);
// The offset (stage units, h and v) of a line from c to end; (0, 0) within the dead zone.
LongPoint markingOffsetOf(Point c, Point end);

// Tracks the offset line from *pt while the button is held (locked to one axis with lockAxis or
// Shift); *pt becomes the end in the coordinates of the field the tracking started in. True when
// the stage did not move.
Boolean trackBarMarkingPos(WindowRef window, Point* pt, Boolean lockAxis);
// Sets the marking offset of obj, and of every other selected object of kinds 0 to 31, with the
// mouse from a press. Always true.
Boolean SetObjOffsetLine(WindowRef window, OBJ** obj, Point press);
// Draws the offset line of obj from the centre of its frame as drawn, with its end mark.
void DrawBadMarkingLine(OBJ** obj, Rect frame);
// Drags a link arrow from obj to a target of the length measurement and hands the pair over on
// release. Always true.
Boolean linkToObj(WindowRef window, OBJ** obj, Point press);

} // namespace q7n::boardview
