// What the NC data reading asks of the windows above it: the automatic stamps from a part list,
// filled at start-up by their owner. Until then no automatic stamp is made, and the log says so once.
#pragma once

#include "platform/base/mac_types.h"
#include "platform/base/not_configured.h"
#include "platform/system/hooks.h"
#include "platform/toolbox/memory.h"

namespace q7n::teach {

struct NCDataHooks {
    static constexpr const char* kHookBag = "teach.ncData";
    template <class Sig> using Slot = hooks::Slot<Sig>;

    // The automatic stamps of a part list read by getNCFile: the window of their rules, then one
    // stamp per part name of the text (columns split at separator; noSizeColumns when the list has
    // no body width and height). The owner sets gJointSameNameStamp when it made stamps.
    Slot<void(Handle text, char separator, bool noSizeColumns)> NCAutoStamp{
        "NCAutoStamp", [](Handle, char, bool) {
            q7n::notConfigured("NCAutoStamp", "no automatic stamps are made from a part list");
        }};
};

inline NCDataHooks& ncDataHooks() {
    return hooks::Hooks<NCDataHooks>::get();
}

} // namespace q7n::teach

extern template class q7n::hooks::Hooks<q7n::teach::NCDataHooks>;
