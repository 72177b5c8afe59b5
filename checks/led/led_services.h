// What the layers below the LED check window ask of it: opening the window for an object. Until
// the window's library registers, no window opens.
#pragma once

#include "model/objects/obj_record.h"
#include "platform/base/mac_types.h"
#include "platform/system/hooks.h"

namespace q7n::led {

struct LedServices {
    static constexpr const char* kHookBag = "checks.led.services";
    template <class Sig> using Slot = hooks::Slot<Sig>;

    // Opens the LED check window for the object, or shows the object's picture while it is open;
    // 0 when no window opens.
    Slot<SInt32(OBJ** obj)> Open_BubbleCheck_Win{"Open_BubbleCheck_Win", [](OBJ**) { return SInt32(0); }};
};

inline LedServices& ledServices() {
    return hooks::Hooks<LedServices>::get();
}

} // namespace q7n::led

extern template class q7n::hooks::Hooks<q7n::led::LedServices>;
