// Teaching a fillet object as the filter editor teaches it, without the window: opened modally on
// a new object of no stamp, the fillet switch turned on, the sensitivity and auto level set, OK.
// The switch asks for a new picture, which OK takes once the operator agrees. The filter editor runs
// these steps for its object; the demo boards and the tests teach with the same ones, so an object
// taught either way holds the same bytes.
//
// The picture is grabbed in the object's lighting world as the editor's OK grabs it: the caller
// has the camera over the object's field.
#pragma once

#include "editor/params/filter_dictionary.h"
#include "model/objects/obj_record.h"

namespace q7n::params {

// What an operator sets after the switch: the sensitivity (hue slider, 0 to 10) and the auto level
// (saturation slider, 0 to the preferences' highest auto level).
struct FilletEdits {
    long sensitivity = kNewFilletSensitivity;
    long autoLevel = kNewFilletAutoLevel;
};

// After OK took a new picture: the object marked as holding it and the temporary camera and
// lighting set dropped, so the next grab is the machine's own.
void newPictureTakenAtOK(OBJ** obj);
// After a modal OK: an object whose edit state was `before` (non-zero: changed) at the OK is marked
// as changed by a modal run (9), one that was not is left unmarked.
void modalOKEditState(OBJ** obj, UInt16 before);

// A new fillet object taught: the first opening's set-up, the fillet switch, the edits, and OK with
// its new picture. Nothing for a null object.
void teachFilletObj(OBJ** obj, const FilletEdits& edits = {});

} // namespace q7n::params
