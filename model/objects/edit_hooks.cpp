// The "not configured" answers of the upward calls of copies, undo and information records, and
// the plain side copy and side size that stand in for the board view's.
#include "model/objects/edit_hooks.h"

#include <algorithm>

#include "model/objects/obj_copy.h"
#include "model/objects/obj_info.h"
#include "model/objects/obj_lists.h"
#include "model/objects/universal_handle.h"
#include "model/settings/prefers.h"

namespace q7n::model {

namespace {

long handleBytes(Handle h) {
    return h ? GetHandleSize(h) : 0;
}

// What one record holds in memory: itself, its pictures and every handle it owns.
std::int64_t objMemorySize(OBJ** o) {
    using namespace q7n::obj;
    std::int64_t n = GetHandleSize(asHandle(o));
    long slots = std::min<long>((**o).picNum, picSlotCapacity(o));
    for (int i = 0; i < slots; ++i) n += handleBytes(reinterpret_cast<Handle>(picSlot(o, i)));
    n += handleBytes(reinterpret_cast<Handle>(maskRgn(o)));
    Handle data = dataHandle(o);
    n += handleBytes(data);
    if (isObjInfoRecord(data)) {
        n += handleBytes(IdToHandle(infoField<UInt32>(data, kInfoNote)));
        n += handleBytes(IdToHandle(infoField<UInt32>(data, kInfoOkPicture)));
    }
    n += handleBytes(reinterpret_cast<Handle>(poly(o)));
    n += handleBytes(errPic(o)) + handleBytes(blockMarker(o)) + handleBytes(pastResult(o));
    n += handleBytes(pointMem(o));
    n += getObjUniversalHandleSize(o);
    return n;
}

} // namespace

std::int64_t plainSideObjSize(long side) {
    std::int64_t total = 0;
    for (OBJ** o = getHeadObjSide(side); o; o = q7n::obj::next(o)) total += objMemorySize(o);
    return total;
}

bool plainCopySideToSide(long from, long to, const std::function<bool(OBJ** obj)>& take) {
    if (from == to || from < 0 || to < 0 || from >= kSideCount || to >= kSideCount) return false;
    OBJ** oldTail = getTailObj(to);
    bool ok = true;
    for (OBJ** o = getHeadObjSide(from); o && ok; o = q7n::obj::next(o)) {
        if (take && !take(o)) continue;
        OBJ** copy = newObj(&gObj[to]);
        ok = copy && copyObj(o, copy);
    }
    if (ok) return true;
    // A half-made copy of a side is worth nothing: the target goes back to what it held.
    OBJ** firstNew = oldTail ? q7n::obj::next(oldTail) : gObj[to];
    if (oldTail)
        q7n::obj::setNext(oldTail, nullptr);
    else
        gObj[to] = nullptr;
    clearObj(firstNew);
    return false;
}

} // namespace q7n::model

Q7N_HOOK_BAG(q7n::model::ObjectEditHooks)
