// Fine tuning of a cell's offset: after the whole cell picture has been measured, each small,
// narrowly searched object of the cell is measured against its own stamp picture at its corrected
// place, and the mean of those local offsets refines the cell's offset. With the turn check on,
// each such object's turn is measured as well and kept in the object for its own check.
#pragma once

#include "model/objects/obj_record.h"
#include "platform/toolbox/quickdraw_types.h"

// The reference word an object gets when its local offset was accepted ("ca2f" read big-endian);
// the board view frames such an object once and clears the word.
constexpr SInt32 kCellAidFineTunedMark = 0x63613266;

// The mean local offset of the small objects of the cell-aid object's cell, measured in world,
// as a Point packed in 32 bits (v in the low half, h in the high half). 0 (no offset) when the
// object has no cell-aid list, its fine tuning is switched off, or fewer than three objects take
// part. An object whose measurement fails counts in the mean with (0, 0).
SInt32 CellAidFineTuning(OBJ** obj, GWorldPtr world);

namespace q7n::cellaid {
// The turn in whole degrees (truncated) of rectangle r from the local offsets of its quadrants
// (top-left, top-right, bottom-right, bottom-left): each quadrant's centre moved by twice its
// offset. A rectangle wider than high is judged by its horizontal edges, any other by its
// vertical edges; the angle is the mean of the two edges' angles.
SInt16 fineTuningAngle(Rect r, const Point offsets[4]);
} // namespace q7n::cellaid
