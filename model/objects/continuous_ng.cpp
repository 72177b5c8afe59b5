// The continuous-NG rule.
#include "model/objects/continuous_ng.h"

#include "model/objects/obj_lists.h"
#include "model/settings/prefers.h"

// Call it without query once per judgement: a tolerated NG has its flag cleared, so a second call
// would reset the count to 0.
Boolean checkContinuousNG(OBJ** obj, Boolean query) {
    if (!obj || !*obj) return false;
    if (q7n::prefs::read<SInt32>(kPrefContinuousNGShown) == 0) return false;
    const UInt8 limit = (**obj).ngLimit;
    if (limit == 0) return false;
    if (!((**obj).flags & kObjFlagNG)) {
        (**obj).ngCount = 0;
        return false;
    }
    // With limit 3, successive NG boards store 1 and 2 and are tolerated; the third stores 3 and
    // stands, as do later ones.
    const unsigned count = (**obj).ngCount;
    if (query) return count + 1 < limit;
    (**obj).ngCount = UInt8(count + 1 < limit ? count + 1 : limit);
    if (count + 1 >= limit) return false;
    (**obj).flags &= ~kObjFlagNG;
    disposeErrPic(obj);
    return true;
}
