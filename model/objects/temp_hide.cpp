/*
 * Hides objects of the current side for a while and later shows just those again, using a mark in
 * each record as the only memory between the two calls. The push counts the NG solder objects
 * first and changes nothing when there are none. The pop goes by the mark alone, so it can follow
 * a push that hid nothing.
 */
#include "model/objects/temp_hide.h"

#include "model/objects/obj_lists.h"
#include "model/objects/obj_record.h"

namespace {

bool isNgSold(OBJ** o) {
    return (**o).kind == kKindSOLD && ((**o).flags & kObjFlagNG) != 0;
}

} // namespace

int PushTempHideForNGAreaType() {
    int ngSold = 0;
    for (OBJ** o = getHeadObj(); o != nullptr; o = q7n::obj::next(o))
        if (isNgSold(o)) ++ngSold;
    if (ngSold == 0) return 0;
    for (OBJ** o = getHeadObj(); o != nullptr; o = q7n::obj::next(o)) {
        if (isNgSold(o)) {
            q7n::obj::set<UInt8>(o, kObjResultByte, 0);
            (**o).flags &= ~kObjFlagInspectAgain;
        }
        // An object the operator hid gets no temporary mark, so that PopTempHide leaves it hidden.
        const SInt16 kind = (**o).kind;
        // Objects hidden by an earlier push are skipped here too but keep their mark, so one pop
        // undoes several pushes.
        if (kind < kKindRECT || kind > kKindBC39 || ((**o).flags & kObjFlagHidden)) continue;
        (**o).flags |= kObjFlagHidden;
        (**o).flags204 = UInt16((**o).flags204 | kObjFlags204TempHidden);
    }
    return ngSold;
}

int PopTempHide() {
    int shown = 0;
    for (OBJ** o = getHeadObj(); o != nullptr; o = q7n::obj::next(o)) {
        if (((**o).flags204 & kObjFlags204TempHidden) == 0) continue;
        (**o).flags &= ~kObjFlagHidden;
        (**o).flags204 = UInt16((**o).flags204 & ~kObjFlags204TempHidden);
        ++shown;
    }
    return shown;
}
