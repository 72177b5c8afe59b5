// What the application shell asks of the colour and solder-fillet checks: their editors' windows.
#pragma once

#include "model/objects/unconfigured_check.h"
#include "platform/base/mac_types.h"
#include "platform/system/hooks.h"
#include "platform/toolbox/quickdraw_types.h"

namespace q7n::services {

struct ColorServices {
    static constexpr const char* kHookBag = "services.color";
    template <class Sig> using Slot = hooks::Slot<Sig>;

    // Closes the replace-colour editor (none open: nothing to do).
    Slot<void()> CloseReplaceColorEditClass{"CloseReplaceColorEditClass", [] {}};
    // Keeps the colour panel's fields from drawing a focus ring (no colour panel: nothing).
    Slot<void()> rejectFocusRing_ColorPanel{"rejectFocusRing_ColorPanel", [] {}};
    // The solder-bridge check of the per-object judgement; it sets the object's NG itself. Without
    // the colour checks the object comes out NG (never passed unseen).
    Slot<void(WindowRef window, GWorldPtr world, OBJ** obj, int analysis)> CheckSolderBridge{
        "CheckSolderBridge", [](WindowRef, GWorldPtr, OBJ** obj, int) { markUncheckedNG(obj); }};
};

inline ColorServices& colorServices() {
    return hooks::Hooks<ColorServices>::get();
}

} // namespace q7n::services

extern template class q7n::hooks::Hooks<q7n::services::ColorServices>;
