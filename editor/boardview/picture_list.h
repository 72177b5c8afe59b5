// Editing an object's reference pictures in the preview area: picking the current picture from
// the grid or a pop-up list, deleting it on the trash box, moving it to another cell, locking it,
// the long press between grid and single picture, adding pictures, and the stamps whose shared
// pictures are refreshed at the next program save. Main thread only.
#pragma once

#include "model/objects/obj_record.h"
#include "platform/base/mac_types.h"
#include "platform/toolbox/quickdraw_types.h"

namespace q7n::boardview {

Boolean doEtenButton(WindowRef window, OBJ** obj, Point where, Boolean inPreview);
SInt16 clickPvudodiZrawRect(OBJ** obj, Point where, Rect* out);
SInt16 preViewPicList(OBJ** obj, SInt32* result);
Boolean isCanDeletePicture(OBJ** obj);
// Type 1 adds a picture to the selected objects, type 2 deletes the object's current picture.
void PicAddDelAction(OBJ** obj, long type);
void TakeAddPicture(OBJ** obj);
void auto_gold_stamp_pic();
SInt32 HS_goldStamp(OBJ** obj, Boolean turn);
// Highlights the trash-box button while the point lies over it (h = -1: unhighlights it).
void hitTrashBox(Point where);

} // namespace q7n::boardview
