// On which side of an NG pack its NG member lies, for the NG views that turn the picture so the
// fault faces the operator.
#pragma once

#include "model/objects/obj_record.h"

namespace q7n::boardview {

// 0 none, 1 below the pack's centre, 2 right, 3 above, 4 left. Only an NG pack with a member
// record gives a side: the side of its last NG member when that member lies outside the inner half
// of the pack's frame; an NG member after an outside one, or a member exactly on a diagonal
// through the centre, gives 0.
short getViewDirection(OBJ** obj);

} // namespace q7n::boardview
