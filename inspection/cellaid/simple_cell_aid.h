// The simple cell aid: the offset of a cell-aid object without a cell-aid attachment, found by
// comparing its stamp pictures with the capture and held for the other objects of the cell.
#pragma once

#include "model/objects/obj_record.h"
#include "platform/toolbox/quickdraw_types.h"

// Fields of a cell-aid object that the simple cell aid reads and keeps.
enum CellAidObjOffset : std::size_t {
    kObjAxisLock = 66,           // UInt16: top bit on: bit 2 locks h to 0, bit 3 locks v to 0
    kObjCellAidStoredH = 72,     // SInt16: stored offset h
    kObjCellAidStoredV = 74,     // SInt16: stored offset v
    kObjCellAidStoredState = 76, // UInt8: 0 none, 1 measured unzoomed, 2 measured zoomed
    kObjCellAidRange = 77,       // SInt8: search range in pixels, 0 = 12
};

// Searches the object's pictures in world around rect within the ranges (-range .. range - 1);
// the best offset becomes the held one. 0 when the working world cannot be made, else 1.
short cellAid2(GWorldPtr world, OBJ** obj, short rangeH, short rangeV, Rect rect, long* score);
// The simple cell aid of a cell-aid object without an attachment: takes the offset held for the
// cell (rect is then moved by it), the object's stored one, or searches around the object's
// rectangle; 1, or the search's result.
short simpleCellAid(OBJ** obj, GWorldPtr world, Rect* rect);

namespace q7n::cellaid {
// The offset held for the current cell.
struct HeldOffset {
    short h = 0;
    short v = 0;
    SInt32 cellX = 0;
    SInt32 cellY = 0;
    UInt8 flag = 0;   // bit 0: the offset holds for (cellX, cellY)
    UInt8 zoomed = 0; // 1 when measured in zoomed geometry
    OBJ** object = nullptr;
};
const HeldOffset& heldOffset();
// The difference of the picture over local against the capture at moved, as the search weighs a
// place: the value of SubBits3 with steps 1 and 1 when the summed difference stays at or below
// limit, else a value above limit. Pixels are summed a row at a time, with vector instructions
// when vector is set.
long placeDifference(PixMapHandle picture, PixMapHandle capture, const Rect& local, const Rect& moved,
                     long limit, bool vector);
// The search range of a range byte (0 reads as 12).
short searchRange(OBJ** obj);
// A working world over rect (same coordinates) with the depth of world; null when memory is
// refused.
GWorldPtr workingWorld(GWorldPtr world, const Rect& rect);
// Clears w and draws the picture over its whole bounds.
void drawInto(GWorldPtr w, PicHandle picture);
} // namespace q7n::cellaid
