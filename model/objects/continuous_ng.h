// The continuous-NG rule: an object's NG counts only once it has been NG on the configured number
// of consecutive boards. The limit and the count of consecutive NG boards live in the object
// (+1236, +1237); the rule is on while the preference word at 2070 is not 0.
#pragma once

#include "model/objects/obj_record.h"

// False when the rule is off or the object has no limit; a good object's count is reset (false).
// For an NG object: with query, whether this NG stays below the limit (count + 1 < limit), nothing
// changed. Without it the count rises by 1 (at most to the limit) and, while it stays below the
// limit, the NG flag is cleared, the NG picture freed and the answer is true; false once the
// limit is reached (the NG counts).
Boolean checkContinuousNG(OBJ** obj, Boolean query);
