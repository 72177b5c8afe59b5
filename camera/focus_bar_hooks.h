// The focus level bar that the up-down camera window shows while the operator focuses. The bar's
// levels and its drawing belong to the checks above this layer, so the window reaches the bar
// through these slots, which the checks' panels fill at start-up. This layer names no Qt type:
// widgets travel as opaque pointers (the window hands its parent QWidget* and receives the bar's
// QWidget*, which the parent then owns). Until filled there is no bar: none is made, a measurement
// finds no new maximum and clearing does nothing.
#pragma once

#include "platform/system/hooks.h"

namespace q7n::camera {

struct FocusBarHooks {
    static constexpr const char* kHookBag = "camera.focusBar";
    template <class Sig> using Slot = hooks::Slot<Sig>;

    // A new focus bar as a child of the parent widget; null when there is none.
    Slot<void*(void* parent)> makeFocusBar{"makeFocusBar", [](void*) -> void* { return nullptr; }};
    // One measurement of the live frame into the bar (the window's timer); true on a new maximum.
    Slot<bool(void* bar)> calcFocusLevel{"calcFocusLevel", [](void*) { return false; }};
    // The bar's level and maximum back to 0.
    Slot<void(void* bar)> clearFocusLevel{"clearFocusLevel", [](void*) {}};
};

inline FocusBarHooks& focusBarHooks() {
    return hooks::Hooks<FocusBarHooks>::get();
}

} // namespace q7n::camera

extern template class q7n::hooks::Hooks<q7n::camera::FocusBarHooks>;
