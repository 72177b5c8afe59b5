// The marks every kind of object shares, drawn after its shape: the find area, the badge, the
// kind's icon or caption, the corner handles of a selected object, the group frame, the false-NG
// counter, the one-shot highlight after a cell-aid correction and the continuous-NG mark; and the
// small drawings they and the shapes use: corner handles, block-number badges, theta lines.
//
// Icons and pictures are the application's resources, read once and kept; a missing one draws
// nothing. Main thread only.
#pragma once

#include "model/objects/obj_record.h"
#include "platform/toolbox/quickdraw_types.h"

// Shows the false-NG counter of every object (toggled by the false-NG restriction panel).
extern UInt8 gShow_falseNGCount_debug;

namespace q7n::boardview {

// The mark the cell-aid correction leaves in the stamp ref-con word of an object it found.
constexpr SInt32 kCellAidHighlight = 0x63613266;

// The last step of DrawObjFrame.
void drawSharedMarks(CGrafPtr port, OBJ** obj, Rect r, unsigned char mode, int angle, int dh, int dv);
// The corner handles of a selected object; style 1 round, 0 square.
void drawConer(OBJ** obj, Rect* r, short style);
// The handles of a rectangle: four corner squares inside r grown by 4, with flagAngle not -1 a
// fifth on the side it names; turned by minus angle, only the top-left and bottom-right corners
// stay and the one with the hollow index is framed.
void drawConer(Rect r, short style, short angle, short flagAngle);
// A badge 16, 24 or 32 pixels wide (below 10, below 100, from 100) with the block's number.
void drawBlockNo(Point at, int blockNo, int framed);
// The red line through r turned by the cell-aid theta (tenths of a degree) when theta checking
// by cell aid is on; nothing when it stays straight.
void drawThetaLine(Rect r, short theta);

} // namespace q7n::boardview
