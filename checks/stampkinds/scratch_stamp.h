// What makes an object record a Scratch object (kind 19) of one of its three variants (scratch,
// coverage, splashes): its defaults, how its limits read in records older than the short-side
// limits, and its outline with the defect marks the check leaves, with the marks' geometry as a
// pure function. The fields are named in model/objects/scratch_fields.h; the picked colour points
// (the type-12/13 attachment) are read and written by checks/color/scratch_points.h.
#pragma once

#include <vector>

#include "model/objects/obj_record.h"
#include "model/objects/scratch_fields.h"
#include "platform/base/mac_types.h"
#include "platform/toolbox/quickdraw_types.h"

namespace q7n::stampkinds {

// The limits and area-mode settings as the check and the panel read them. A record whose two
// short-side limits are both 0 predates them: it reads as min_short 0, max_short = max and no
// area mode (area_val 0, area 0, detect_each_area 0).
struct ScratchLimits {
    SInt16 min = 0;
    SInt16 max = 0;
    UInt16 minShort = 0;
    UInt16 maxShort = 0;
    UInt16 areaVal = 0;
    bool area = false;
    bool eachArea = false;
    bool older = false; // read from a record without short-side limits
};
ScratchLimits scratchLimitsOf(OBJ** obj);
// Whether the record predates the short-side limits.
bool isOlderScratchRecord(OBJ** obj);

// Whether the record is of a newer scratch format, which this system does not judge.
bool isNewerScratchFormat(OBJ** obj);

// How one defect mark is framed on the board view.
struct ScratchMark {
    Rect r;            // the mark, grown by 3 pixels, in view coordinates
    short offsetH = 0; // the turning point's offset from the mark's centre (frameRect's offsets)
    short offsetV = 0;
    bool turned = false; // framed turned by the object's angle
};
// Grows a mark on every side.
inline constexpr short kScratchMarkGrow = 3;
// The marks of a judged object's point memory (8-byte rectangles in object-image coordinates)
// mapped from the object rectangle to the view rectangle: turned about the object frame's pivot
// when (dx, dy) is not (0, 0); else, with an angle, their centres turned about the view's centre
// by minus the angle and framed turned; else plain. None without a result or without one whole
// rectangle.
std::vector<ScratchMark> scratchMarks(OBJ** obj, const Rect& view, short angle, short dx, short dy);

} // namespace q7n::stampkinds

// Makes the object a Scratch object of the variant (0 scratch, 1 coverage, 2 splashes) with that
// variant's defaults; the lighting is kept for variant 0.
void initScratch(OBJ** obj, short variant);
// Draws the object into the current port: unless marksOnly, its frame turned by angle about its
// centre moved by (dx, dy); then, for a judged object, its defect marks (in frame colour 1 when
// marksOnly, the pen colour restored afterwards). Objects of other kinds are not drawn.
void DrawScratch(OBJ** obj, Rect view, short angle, short dx, short dy, short marksOnly);
