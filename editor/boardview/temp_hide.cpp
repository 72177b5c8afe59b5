/*
 * Shows again the objects marked as temporarily hidden, clears their mark and returns their
 * number; objects hidden without that mark stay hidden.
 */
#include "editor/boardview/temp_hide.h"

#include "model/objects/obj_lists.h"
#include "model/objects/obj_record.h"

namespace q7n::boardview {

int PopTempHide() {
    int shown = 0;
    for (OBJ** o = getHeadObj(); o != nullptr; o = obj::next(o)) {
        if (((**o).flags204 & kObjFlags204TempHidden) == 0) continue;
        (**o).flags &= ~kObjFlagHidden;
        (**o).flags204 = UInt16((**o).flags204 & ~kObjFlags204TempHidden);
        ++shown;
    }
    return shown;
}

} // namespace q7n::boardview
