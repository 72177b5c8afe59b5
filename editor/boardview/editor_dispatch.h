// The editor of an object by its kind: a double-click, the edit key, the board view's context
// menu and the pack editor all ask here. After the editor the change is recorded, and the general
// filter editor's settings are copied to the other selected objects. Main thread only.
#pragma once

#include "model/objects/obj_record.h"
#include "platform/base/mac_types.h"
#include "platform/toolbox/quickdraw_types.h"

namespace q7n::boardview {

// Bit 0 of options: edit this object only.
Boolean editObjectFilter(OBJ** obj, WindowRef window, SInt32 options);
void BarCodeEdit(OBJ** obj);
void ResetBarCodeEdit();

} // namespace q7n::boardview
