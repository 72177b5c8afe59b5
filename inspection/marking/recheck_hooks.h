// What the review view's drawing asks of the main window above the inspection: the redraw of the
// camera view's overlay layer 3, where the on-screen button is drawn. Until the main window
// registers there is no such layer and nothing is redrawn.
#pragma once

#include "platform/system/hooks.h"

namespace q7n::marking {

struct RecheckDrawingHooks {
    static constexpr const char* kHookBag = "inspection.recheckDrawing";
    template <class Sig> using Slot = q7n::hooks::Slot<Sig>;

    // Redraws the camera view's overlay layer 3 (drawOnScreen_Button draws into it).
    Slot<void()> redrawViewLayer3{"redrawViewLayer3", [] {}};
};

inline RecheckDrawingHooks& recheckHooks() {
    return q7n::hooks::Hooks<RecheckDrawingHooks>::get();
}

} // namespace q7n::marking

extern template class q7n::hooks::Hooks<q7n::marking::RecheckDrawingHooks>;
