// The selection of board objects: the selected flag (0x4) of each object of the current side and
// gSelObj (model/objects/obj_lists.h), the object the operator works on. selObj is the one writer
// of gSelObj; whenever gSelObj is not null its selected flag is set. Selecting names the selected
// object on the message line (or, with none, the current tool) and hands its stamp to the stamp
// palette. It lies below the run, which drops the selection as a board is armed or ejected and
// selects the NG object it stops at; the board view's editing of the selection builds on it
// (editor/boardview/obj_selection.h).
#pragma once

#include "model/objects/obj_record.h"
#include "platform/base/mac_types.h"

// The current picture (0-based) of the object shown in the preview area; selecting an object
// starts it at its first picture, the preview strip (editor/boardview/preview_strip.h) moves it.
extern SInt16 gSelPicNum;

namespace q7n::inspection {

OBJ** GetSelectObj();
void selObj(OBJ** obj);

// "X=..,Y=.." of two board lengths; out holds 72 bytes.
void getXYMeterStr(long x, long y, char* out);
// "X=..,Y=.." with both lengths non-zero, "X=.." with only x, else "Y=.." (0, 0 included). out
// holds 72 bytes.
void getXYMeterStrZeorIsX(long x, long y, char* out);

} // namespace q7n::inspection
