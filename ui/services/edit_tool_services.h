// What the application shell asks of the program editing tools: the stamp palette.
#pragma once

#include "platform/base/not_yet.h"
#include "platform/system/hooks.h"

struct OBJ;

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
    // Opens the marker edit panel for a marker object with the size a new marker takes; false
    // when no panel opened.
    Slot<bool(OBJ** obj, long newMarkerSize)> OpenMarkerEdit{"OpenMarkerEdit", [](OBJ**, long) {
                                                                 Q7N_NOT_YET("OpenMarkerEdit");
                                                                 return false;
                                                             }};
    // Tells the open panel that the marker object's rectangle changed (none open: nothing to do).
    Slot<void(OBJ** obj)> MarkerEditResizeMarker{"MarkerEditResizeMarker", [](OBJ**) {}};
    // The marker setting panel's robot-marker mode (1 on, 0 off), and its centring switch.
    Slot<void(short mode)> setMarkerSettingDialogMode{"setMarkerSettingDialogMode", [](short) {}};
    Slot<void(bool enabled)> setMarkerEditCentring{"setMarkerEditCentring", [](bool) {}};
    // One pass of the application's events while the marker edit panel is open modelessly; false
    // once the application quits.
    Slot<bool()> markerEditEvents{"markerEditEvents", [] { return false; }};
    // The NC data position editor hidden (1) while a marker layout message is up, shown again (0)
    // after it; without the NC editor there is nothing to hide.
    Slot<void(short hide)> ShowHide_NCPosEdit_Win{"ShowHide_NCPosEdit_Win", [](short) {}};
};

inline EditToolServices& editToolServices() {
    return hooks::Hooks<EditToolServices>::get();
}

} // namespace q7n::services

extern template class q7n::hooks::Hooks<q7n::services::EditToolServices>;
