// Teaching a solder-bridge object without its editor's window.
#include "editor/params/solder_bridge_teach.h"

#include "checks/color/solder_bridge_params.h"
#include "editor/params/stamp_sharing.h"
#include "model/objects/universal_handle.h"
#include "platform/log/debug_log.h"

namespace q7n::params {

void storeSolderBridgeOK(OBJ** o, const plist::Array* colours) {
    // A failed store is only logged: the hand-over below still runs, so the stamp's objects take
    // whatever list the object then holds.
    if (colours && !SolderBridge_storeColourList(o, plist::Value(*colours)))
        DebugPrintfWithTime("SolderBridge: the colour list could not be stored; the earlier one is kept");
    storeEditedObject(o, kSolderBridgeTypeUniversal);
}

void teachSolderBridgeObj(OBJ** o, std::span<const SolderBridgePick> picks) {
    if (!o || !*o) return;
    initSolderBridgeObj(o);
    plist::Array colours;
    // The picks build up one local list that is stored once, after the last. No picks still pass
    // an empty list, not null.
    for (const SolderBridgePick& pick : picks) SolderBridge_pickColour(o, colours, pick.click, pick.release);
    storeSolderBridgeOK(o, &colours);
}

} // namespace q7n::params
