// Hit-testing of board objects: which object, and which part of it, lies under a point of the TV
// picture. An object is hit on a band along its outline and on its handle boxes, never in its
// interior. The part codes are shared with the cursor tracker, the mouse-down dispatcher and the
// drag operations.
#pragma once

#include "model/objects/obj_record.h"
#include "platform/toolbox/quickdraw_types.h"

namespace q7n::boardview {

enum ObjPart : short {
    kPartNone = 0,
    kPartBand = 1,
    kPartResize = 2,
    kPartOtherField = 3,
    kPartFindArea = 4,
    kPartRolledVertex = 6,
    kPartBadMark = 7,
    kPartLink = 8,
    kPartBarcode = 9,
    kPartGroupFrame = 10,
    kPartGroupHandle = 12,
    kPartGroupFindArea = 18,
    kPartSecondArea = 19,
    kPartGroupSecondArea = 20,
    kPartThetaLimit = 21,
    kPartDirection = 22,
    kPartTopLeftFrame = 1004,
};

// The pack child found by the last search, or null.
extern OBJ** gPackInObj;

Boolean getObjPart(OBJ** obj, Rect* frame, Point pt, short* part);
Boolean getObjPart2(OBJ** obj, Rect* frame, Point pt, short* part);
OBJ** findObjSub(Point pt, short* part);
OBJ** findObj(Point pt, short* part);
OBJ** PointInObj(Point pt);
Boolean checkBadMarkEditCenter(Point pt, Rect* frame);
Boolean getPolyPointPart(PolyHandle poly, short angle, Point pt, short* index);
Boolean getPolyPointPart(OBJ** obj, Point pt, short* index);
void setPackInObj(OBJ** child);

} // namespace q7n::boardview
