// What the fillet judgement asks of the run above it: the object's filter chain, the NG
// picture, the analysis mode and the total inspection time. The run fills the bag at start-up; until then
// nothing is filtered and no NG picture is registered.
#pragma once

#include "model/objects/obj_record.h"
#include "platform/system/hooks.h"
#include "platform/toolbox/quickdraw_types.h"

namespace q7n::inspection::fillet {

struct FilletHooks {
    static constexpr const char* kHookBag = "inspection.fillet";
    template <class Sig> using Slot = hooks::Slot<Sig>;

    // The object's filter chain is asked of the colour checks' bag (checks/color/color_hooks.h).
    // The run's analysis mode (the operator steps through the working pictures) is asked of the
    // pack port (model/stamps/pack_hooks.h).
    // The DOAL demonstration of a repeat run: the live view shows stored DOAL targets.
    Slot<bool()> doalDemonstration{"doalDemonstration", [] { return false; }};
};

FilletHooks& filletHooks();

} // namespace q7n::inspection::fillet

extern template class q7n::hooks::Hooks<q7n::inspection::fillet::FilletHooks>;
