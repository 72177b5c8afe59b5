// The angle check: the judgement of an angle the angle-measurement program returned for an
// object (the link in angle_link.h applies each "angR" record through it).
#pragma once

#include "model/objects/obj_record.h"

namespace q7n::measure {

// Judges the angle (degrees) returned for a pending angle or pack object: stores it in tenths
// truncated toward zero, makes the object NG when it exceeds the limit, clears the pending bit.
void angleJudge(OBJ** obj, float degrees);

} // namespace q7n::measure
