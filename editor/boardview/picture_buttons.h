// The picture buttons of the board view for one object: adding a newly grabbed picture and
// deleting the selected one. Only their entries are here until the picture strip is built.
#pragma once

#include "model/objects/obj_record.h"

namespace q7n::boardview {

// Type 1 adds a picture to the selected objects, type 2 deletes the object's selected picture.
void PicAddDelAction(OBJ** obj, long type);
// Grabs a picture of the object, appends it and shows it.
void TakeAddPicture(OBJ** obj);

} // namespace q7n::boardview
