// What the lead-gap check asks of the layers above it: the IC gap settings panel of the stamp
// parameter editors, and the colour boost of the colour checks, which is not built yet. Until the
// panel registers, opening it changes nothing and answers false; without the colour boost the
// colours stay as they are (logged once).
#pragma once

#include "model/objects/obj_record.h"
#include "platform/base/mac_types.h"
#include "platform/base/not_yet.h"
#include "platform/system/hooks.h"
#include "platform/toolbox/quickdraw_types.h"

namespace q7n::chip {

struct LeadGapHooks {
    static constexpr const char* kHookBag = "checks.chip.leadGap";
    template <class Sig> using Slot = q7n::hooks::Slot<Sig>;

    // Opens the lead-gap settings panel for the object; true when the operator accepted changes.
    Slot<Boolean(OBJ** obj)> Open_IC_GAP{"Open_IC_GAP", [](OBJ**) { return Boolean(false); }};
    // Raises the red, green and blue levels of the rectangle by the given steps (5-bit units).
    Slot<void(GWorldPtr world, Rect r, short red, short green, short blue)> ColorUp{
        "ColorUp", [](GWorldPtr, Rect, short, short, short) { Q7N_NOT_YET("ColorUp"); }};
};

LeadGapHooks& leadGapHooks();

} // namespace q7n::chip

extern template class q7n::hooks::Hooks<q7n::chip::LeadGapHooks>;
