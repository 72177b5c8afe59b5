// What the lead-gap check asks of the layers above it: the IC gap settings panel of the stamp
// parameter editors. Until the panel registers, opening it changes nothing and answers false.
#pragma once

#include "model/objects/obj_record.h"
#include "platform/base/mac_types.h"
#include "platform/system/hooks.h"
#include "platform/toolbox/quickdraw_types.h"

namespace q7n::chip {

struct LeadGapHooks {
    static constexpr const char* kHookBag = "checks.chip.leadGap";
    template <class Sig> using Slot = q7n::hooks::Slot<Sig>;

    // Opens the lead-gap settings panel for the object; true when the operator accepted changes.
    Slot<Boolean(OBJ** obj)> Open_IC_GAP{"Open_IC_GAP", [](OBJ**) { return Boolean(false); }};
};

LeadGapHooks& leadGapHooks();

} // namespace q7n::chip

extern template class q7n::hooks::Hooks<q7n::chip::LeadGapHooks>;
