/*
 * Connects the Extra Part code to the object store, the file layer and the number input by filling
 * their hook tables with small forwarding lambdas. The save and load hooks turn its error codes
 * into plain success flags.
 */
#include "app/ports_extra_part.h"

#include <string>

#include "checks/learndiff/ep_check.h"
#include "checks/learndiff/ep_check_hooks.h"
#include "files/file_hooks.h"
#include "inspection/run/board_counts.h"
#include "model/objects/store_hooks.h"
#include "model/objects/universal_file.h"
#include "model/panels/stamp_dock.h"

namespace q7n::app {

void registerExtraPartPorts() {
    auto& store = hooks::Hooks<model::ObjectStoreHooks>::get();
    store.extraPartSaveSize = [](UniObj** attachment) { return learndiff::extraPartSaveSize(attachment); };
    // The attachment goes unused here: the size hook works from it, but the save works from the
    // object itself.
    store.saveExtraPart = [](OBJ** obj, UniObj**, model::ByteSink& out) {
        return learndiff::SaveExtraPart(obj, out) == noErr;
    };
    store.loadExtraPart = [](OBJ** obj, model::ByteSource& in, std::uint32_t length, std::string& name) {
        // Zero-filled, so the text starts out empty; name is assigned only after a successful load
        // and keeps its old value on failure.
        char text[TmNode::kNameSize] = {};
        if (learndiff::LoadExtraPart(obj, in, length, text) != noErr) return false;
        name = text;
        return true;
    };

    hooks::Hooks<files::LearnedDifferenceFileHooks>::get().disposeExtraPartList = [] {
        learndiff::disposeExtraPartList();
    };
    learndiff::epCheckHooks().InputNum = [](long value, Point where, const unsigned char* title) {
        return InputNum(value, where, title);
    };
}

} // namespace q7n::app
