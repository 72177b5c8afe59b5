// The answer of a check whose subsystem is not configured on this machine.
//
// The check cannot look at the object, so the object must not pass unseen: it comes out NG (its
// NG flag set, its code left as the dispatch prepared it), and the operator sees it in the review.
#pragma once

#include "model/objects/obj_record.h"

namespace q7n::services {

inline void markUncheckedNG(OBJ** obj) {
    if (obj && *obj) (**obj).flags |= kObjFlagNG;
}

} // namespace q7n::services
