// The hooks of the stamp store and stamp copies, and their "not configured" answers.
#include "model/stamps/stamp_hooks.h"

namespace q7n::model {

StampHooks defaultStampHooks() {
    StampHooks h;
    h.stampIndexTable = [](short) -> OBJ** { return nullptr; };
    h.fillBorrowedPictures = [](OBJ**) {};
    h.refreshBorrowedPictures = [](OBJ**) {};
    h.setTimeStamp = [](OBJ**, short) {};
    h.arrangeBoardBlocks = [] {};
    h.convertZoomRect = [](Rect*, bool) {};
    h.updateBadMarkOffset = [](OBJ**, Rect) {};
    h.rebuildHistMask = [](OBJ**) {};
    return h;
}

StampHooks& stampHooks() {
    static StampHooks hooks = defaultStampHooks();
    return hooks;
}

} // namespace q7n::model
