// What the chip check does with the chip record of its objects (the record itself, its layout and
// its accessors are the object model's: model/objects/chip_record.h): the frame its coordinates
// refer to, the adjustments after the object's rectangle moved, was resized or zoomed, the outline
// points and the kind's words of the object record.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "model/objects/chip_record.h"
#include "model/objects/obj_record.h"
#include "platform/base/mac_types.h"
#include "platform/cocoa/cocoa_types.h"

// The image the record's coordinates refer to, for an object rectangle: the rectangle moved to the
// origin, turned a quarter when it is taller than wide (the chip always lies along the horizontal).
Rect chipFrameOf(const Rect& objectRect);

// After the object's rectangle moved or was resized without scaling: clears its judged and NG
// flags and, for two chip objects, keeps the regions centred as they were in the reference.
void repositionChipParam(OBJ** obj, OBJ** reference);
// After the object's rectangle was scaled from the reference's: the regions are rescaled (sizes by
// the area ratio, rectangles and centres mapped and kept inside the image).
void changeChipParamSize(OBJ** obj, OBJ** reference);
// The board view's call when an object's digital zoom flips; the same as a size change.
void changeChipParamZoom(OBJ** obj, OBJ** reference);

// No fillet point list exists: 0 and nothing filled.
short getChipPartsFilletPoints(OBJ** obj, Point* points);

// The outline of a chip as the board sees it: five points each under "pointArray" (outer corners
// of the two electrodes) and "innerPointArray" (their inner corners), the mean of the four corners
// first. Empty without a record.
using ChipPointDictionary = std::map<std::string, std::vector<NSPoint>>;
ChipPointDictionary getChipPartsPointArray(OBJ** obj, const Chip* chip, float dx, float dy);
// Whether the chip is small enough for the height measurement.
Boolean IsChipParts3DAvailable(OBJ** obj, const Chip* chip);

// The chip check's words of the object record (kind 25).
namespace q7n::chip {
// Sideways shift of the body between the electrodes, percent.
inline SInt16 chipShiftResult(OBJ** o) {
    return (**o).kindWord184;
}
// Angle of the chip, degrees.
inline SInt16 chipAngleResult(OBJ** o) {
    return (**o).kindWords198[1];
}
// The found offset: its low byte the horizontal and its high byte the vertical shift, signed.
struct ChipFoundOffset {
    int h = 0;
    int v = 0;
};
inline ChipFoundOffset chipFoundOffset(UInt16 word) {
    return {SInt8(UInt8(word & 0xFF)), SInt8(UInt8(word >> 8))};
}
inline UInt16 chipFoundOffsetWord(OBJ** o) {
    return UInt16((**o).kindWords198[2]);
}
} // namespace q7n::chip
