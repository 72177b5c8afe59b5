// What the application shell asks of the colour and solder-fillet checks: their editors' windows.
#pragma once

#include "platform/system/hooks.h"

namespace q7n::services {

struct ColorServices {
    static constexpr const char* kHookBag = "services.color";
    template <class Sig> using Slot = hooks::Slot<Sig>;

    // Closes the replace-colour editor (none open: nothing to do).
    Slot<void()> CloseReplaceColorEditClass{"CloseReplaceColorEditClass", [] {}};
    // Keeps the colour panel's fields from drawing a focus ring (no colour panel: nothing).
    Slot<void()> rejectFocusRing_ColorPanel{"rejectFocusRing_ColorPanel", [] {}};
};

inline ColorServices& colorServices() {
    return hooks::Hooks<ColorServices>::get();
}

} // namespace q7n::services

extern template class q7n::hooks::Hooks<q7n::services::ColorServices>;
