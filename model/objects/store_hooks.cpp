// The "not configured" answers of the upward calls of the object store.
#include "model/objects/store_hooks.h"

#include <string>

#include "platform/log/debug_log.h"
#include "platform/system/not_yet.h"

namespace q7n::model {

void storeDebugLine(std::string_view line) {
    DebugPrintfWithTime("%.*s", static_cast<int>(line.size()), line.data());
}

ObjectStoreHooks defaultStoreHooks() {
    ObjectStoreHooks h;
    h.forceQuit = [] { storeDebugLine("forced quit requested, no application to quit"); };
    // The review companion is not part of this system: nothing to terminate.
    h.terminateReview = [] {};
    // No image cache and no borrowed stamp pictures exist until their owners run.
    h.disposeExpHandle = [](OBJ** obj) {
        if (obj && (**obj).cacheWorlds) Q7N_NOT_YET("disposeExpHandle");
    };
    h.firstPriorityCache = [](OBJ**, short) {};
    h.releaseReferStampPics = [](OBJ** obj) {
        if (obj && ((**obj).referPics || (**obj).referWork || (**obj).referPtrs))
            Q7N_NOT_YET("release_referStampPics");
    };
    h.setReferStampPics = [](OBJ**) { Q7N_NOT_YET("set_referStampPics"); };
    h.setFirstPriorityPics = [](OBJ**, int) { Q7N_NOT_YET("set_firstPriorityPics"); };
    h.pictureToJpeg = [](Handle picture) -> Handle {
        Q7N_NOT_YET("Pic2Jpeg");
        DisposeHandle(picture);
        return nullptr;
    };
    h.turnPicture = [](PicHandle, float) -> PicHandle {
        Q7N_NOT_YET("rotationPicture");
        return nullptr;
    };
    h.isFireWireCamera = [] { return false; };
    h.redrawCellMap = [] {};
    h.popUpMachineNumber = [](std::string_view, int) { return 0; };
    // Without the learned-difference check an extra part has no learned data: its block is
    // written empty and a stored block is skipped.
    h.extraPartSaveSize = [](UniObj**) -> std::int64_t { return 0; };
    h.saveExtraPart = nullptr;
    h.loadExtraPart = nullptr;
    h.disposeExtraPartWorlds = [](UniObj**) {};
    return h;
}

ObjectStoreHooks& storeHooks() {
    static ObjectStoreHooks hooks = defaultStoreHooks();
    return hooks;
}

} // namespace q7n::model
