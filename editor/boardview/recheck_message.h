// The one-line result of an object judged from the editor, in the main window's message line:
// what the check found, the measured value, the position shift, the angle and the inspection
// comment, blue for a good result and red for a defect; and the position meter shown while an
// object is dragged or sized. Main thread only.
#pragma once

#include "model/objects/obj_record.h"

namespace q7n::boardview {

void rechekResultMessage(OBJ** obj);
void drawXYMeter(long x, long y);

} // namespace q7n::boardview
