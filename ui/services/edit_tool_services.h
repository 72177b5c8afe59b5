// What the application shell asks of the program editing tools: the stamp palette.
#pragma once

#include "platform/base/not_yet.h"
#include "platform/system/hooks.h"

namespace q7n::services {

struct EditToolServices {
    static constexpr const char* kHookBag = "services.editTools";
    template <class Sig> using Slot = hooks::Slot<Sig>;

    // Runs the global view's result settings panel; non-zero when it was confirmed.
    Slot<long()> setGVResultSet_Vuzo{"setGVResultSet_Vuzo", [] {
                                         Q7N_NOT_YET("setGVResultSet_Vuzo");
                                         return 0L;
                                     }};

    // Disposes of the stamp palette (none made: nothing to do).
    Slot<void()> disposeStampPallet_{"disposeStampPallet_", [] {}};
    // Lets the stamp palette handle its pending events (flag 0: an idle pass).
    Slot<void(short flag)> Stamp_palette_event{"Stamp_palette_event", [](short) {}};
    // Whether the marker edit panel is open.
    Slot<bool()> isOpenedMarkerEditVuzo{"isOpenedMarkerEditVuzo", [] { return false; }};
    // Opens the stamp palette, and hides it when it is shown (no palette: nothing to do).
    Slot<void()> openStampPalette{"openStampPalette", [] {}};
    Slot<void()> hideStampPalette{"hideStampPalette", [] {}};
    // Closes the marker edit panel (none open: nothing to do).
    Slot<void()> closeMarkerEdit{"closeMarkerEdit", [] {}};
};

inline EditToolServices& editToolServices() {
    return hooks::Hooks<EditToolServices>::get();
}

} // namespace q7n::services

extern template class q7n::hooks::Hooks<q7n::services::EditToolServices>;
