// The "not configured" answers of the upward calls of the object store.
#include "model/objects/store_hooks.h"

#include <string>

#include "model/objects/universal_file.h"
#include "platform/log/debug_log.h"

namespace q7n::model {

void storeDebugLine(std::string_view line) {
    DebugPrintfWithTime("%.*s", static_cast<int>(line.size()), line.data());
}

void plainForceQuit() {
    storeDebugLine("forced quit requested, no application to quit");
}

void plainReleaseReferStampPics(OBJ** obj) {
    if (obj && ((**obj).referPics || (**obj).referWork || (**obj).candidacyBlock))
        Q7N_NOT_YET("release_referStampPics");
}

PicHandle plainGetCopyObjPic(OBJ** obj, short index) {
    if (!obj || index < 0 || index >= q7n::obj::picSlotCapacity(obj)) return nullptr;
    return q7n::obj::picSlot(obj, index);
}

// An empty block: its length word 0.
bool plainSaveExtraPart(OBJ**, UniObj**, ByteSink& out) {
    const unsigned char zero[4] = {0, 0, 0, 0};
    return out.write(zero, sizeof zero);
}

} // namespace q7n::model

Q7N_HOOK_BAG(q7n::model::ObjectStoreHooks)
