// What the application shell asks of the board view and object editing. The board view fills the
// bag at start-up; until then each entry answers as a board view without A/B side mode.
#pragma once

#include "platform/base/mac_types.h"
#include "platform/system/hooks.h"
#include "platform/toolbox/quickdraw_types.h"

namespace q7n::services {

struct BoardViewServices {
    static constexpr const char* kHookBag = "services.boardView";
    template <class Sig> using Slot = hooks::Slot<Sig>;

    // Restores the A/B side mode at start.
    Slot<void()> StartUpABAB{"StartUpABAB", [] {}};
    // The NC teaching idle.
    Slot<void()> NCIdle{"NCIdle", [] {}};
    // Adjusts the cursor to the object under the mouse (local point) for an edit tool.
    Slot<void(short job, Point mouse)> adjustObjCus{"adjustObjCus", [](short, Point) {}};
    // Whether the selected object has a lighting world of its own (a selected object whose kind
    // is neither 0 nor 32 and whose lighting-world byte is set).
    Slot<bool()> selectedHasLightingWorld{"selectedHasLightingWorld", [] { return false; }};
    // Switches the lighting world to the selected object, or to the object under the mouse.
    Slot<void(Point mouse)> SwitchWorldSelected{"SwitchWorldSelected", [](Point) {}};
    Slot<void(Point mouse)> SwitchWorldUnderMouse{"SwitchWorldUnderMouse", [](Point) {}};
    // The selected object's stamp number and filter state; false when nothing is selected.
    Slot<bool(SInt16* stampNumber, SInt16* filterState)> selectedStampState{
        "selectedStampState", [](SInt16*, SInt16*) { return false; }};
};

inline BoardViewServices& boardViewServices() {
    return hooks::Hooks<BoardViewServices>::get();
}

} // namespace q7n::services

extern template class q7n::hooks::Hooks<q7n::services::BoardViewServices>;
