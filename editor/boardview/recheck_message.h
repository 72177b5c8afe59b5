// The one-line result of an object judged from the editor, in the main window's message line:
// what the check found, the measured value, the position shift, the angle and the inspection
// comment, blue for a good result and red for a defect; and the position meter shown while an
// object is dragged or sized. Main thread only.
//
// The colour reaches the line as the main window port's foreground colour, which the message line
// takes at the moment it draws; the foreground is black again afterwards. The texts of the result
// codes are string lists 138 and 129 and the localised keys of the "Localizable" table.
#pragma once

#include "model/objects/obj_record.h"

namespace q7n::boardview {

// Builds and draws the result line of obj. Nothing for a null object, for the code objects
// (kinds 203 to 205, 207 and 208) and for a pack whose no-message word is set.
void rechekResultMessage(OBJ** obj);
// Shows "X=%s,Y=%s" in the message line, each a length in board units in the user's unit.
void drawXYMeter(long x, long y);

} // namespace q7n::boardview
