// The main window's extension buttons beside the preview area, and the commands the setting
// panels send through them: re-check the selected objects or the current object with its current
// picture, add a picture, the trash box, the next and previous picture, and the redraw of the
// current picture. Main thread only.
#pragma once

#include "model/objects/obj_record.h"
#include "platform/base/mac_types.h"
#include "platform/toolbox/quickdraw_types.h"

namespace q7n::boardview {

SInt16 extenButton(WindowRef window, OBJ** obj, SInt16 command);

} // namespace q7n::boardview
