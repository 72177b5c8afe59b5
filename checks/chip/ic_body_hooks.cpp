/*
 * Fails body traps while no path matcher is registered, and hands out the shared hook slots.
 */
#include "checks/chip/ic_body_hooks.h"

#include "platform/log/debug_log.h"

Q7N_HOOK_BAG(q7n::chip::ICBodyHooks)

namespace q7n::chip {

int pathCheckNotConfigured(plist::Dict& path) {
    // "match_result" and "offPt" keep their earlier values here.
    path["NG"] = 1;
    DebugPrintfWithTime("IC body trap counted NG: no path matcher is registered");
    return 1;
}

ICBodyHooks& icBodyHooks() {
    return hooks::Hooks<ICBodyHooks>::get();
}

} // namespace q7n::chip
