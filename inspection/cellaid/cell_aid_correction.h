// Pieces of the cell-aid correction of objects with a cell-aid attachment: the judgement of a
// measured list, the retry settings, the angle-check object of a cell and the picture-offset
// acceptance.
#pragma once

#include "checks/matching/adjust_pos.h"
#include "model/objects/obj_record.h"

// Result codes of the cell aid, stored as the object's NG code.
enum : short {
    kCellAidCorrected = 0,
    kCellAidUntrusted = 54,
    kCellAidFlat = 55,
    kCellAidNoAttachment = 56,
};

// 0 for no list; 55 when the taught area is too flat; 54 when the offset cannot be trusted; else 0.
short CellAidGetResult(AdjustPosList** list);
// Bits 0 (retry) and 1 (retry by picture offset) of the cell-aid retry mode preference.
Boolean isNewCellAidRetry();
Boolean isNewCellAidRetryWithCV();
// The first visible angle-check object (kind 21) of the cell-aid object's cell whose rectangle
// meets the cell-aid object's; none when there is none.
OBJ** findAngleCheckInCellAid(OBJ** obj);

namespace q7n::cellaid {
// The list of a cell-aid object's attachment; none without attachment or list.
AdjustPosList** attachedList(OBJ** obj);
// Whether a picture offset (h, v) may correct the cell: only one whose components are both 36
// pixels or more away is refused, whichever their sign.
bool pictureOffsetAccepted(Point offset);
} // namespace q7n::cellaid
