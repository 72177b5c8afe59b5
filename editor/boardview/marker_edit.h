// The entries through which the marker code reaches the marker setting panel of the program
// editing tools, which is built above the board view: they answer through the panel's port,
// whose slots stay at "no panel" until the panel registers.
#pragma once

#include "model/objects/obj_record.h"
#include "platform/system/hooks.h"
#include "platform/toolbox/quickdraw_types.h"

namespace q7n::boardview {

struct MarkerSettingPort {
    static constexpr const char* kHookBag = "editor.boardView.markerSetting";
    template <class Sig> using Slot = hooks::Slot<Sig>;

    // Opens the panel for a marker object with an option; its answer (0: no panel opened).
    Slot<short(OBJ** obj, long option)> MarkerSettingVuzo{"MarkerSettingVuzo",
                                                          [](OBJ**, long) { return short(0); }};
    Slot<void()> CloseMarkerEditVuzo{"CloseMarkerEditVuzo", [] {}};
    // Whether the panel is open is asked of the machine's robot marker editor port, the lowest
    // that asks it (machine/robo_mk_edit.h: isOpenedMarkerEditVuzo).
    // The marker frame the panel shows, resized.
    Slot<void(Rect r)> MarkerEditResizeMarkerVuzo{"MarkerEditResizeMarkerVuzo", [](Rect) {}};
    // The panel's centering switched off.
    Slot<void()> DisableCenteringVuzo{"DisableCenteringVuzo", [] {}};
};

inline MarkerSettingPort& markerSettingPort() {
    return hooks::Hooks<MarkerSettingPort>::get();
}

// With a marker offset active for the object's side, asks to release it first: Cancel answers
// the caution's button (2); Release clears every measured offset and moves the stage to the
// object's field without opening the panel, answering whether the move arrived (1 or 0).
// Otherwise opens the panel and answers it.
short OpenMarkerEdit(OBJ** obj, long option);
void CloseMarkerEdit();
Boolean isOpenedMarkerEdit();
void MarkerEditResizeMarker(Rect r);
void DisableCentering();

// Fills the marker code's slots (the markers' editor port, the robot marker editor's bag) with
// the entries above.
void registerMarkerEditEntries();

} // namespace q7n::boardview

extern template class q7n::hooks::Hooks<q7n::boardview::MarkerSettingPort>;
