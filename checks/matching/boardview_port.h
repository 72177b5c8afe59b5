// What the matching checks ask of the board view, which is built above them: its object drawing
// (the cell paste draws the objects into the board world under its own zoom) and the
// full-automatic reposition panel the change-picture entries open. The board view fills the slots
// at start-up; until then nothing is drawn and no panel opens.
#pragma once

#include "platform/base/not_yet.h"
#include "platform/system/hooks.h"
#include "platform/toolbox/quickdraw_types.h"

namespace q7n::matching {

struct BoardViewPort {
    static constexpr const char* kHookBag = "matching.boardView";
    template <class Sig> using Slot = hooks::Slot<Sig>;

    // Board units to pixels are the camera's conversions (camera/digital_zoom.h), called directly;
    // the digital zoom level is asked of the drawing tools' bag (imaging/labelling/draw_tools.h),
    // switching to a level of PackHooks (model/stamps/pack_hooks.h).
    // Draws the current side's objects into the port; false when nothing was drawn.
    Slot<bool(CGrafPtr port)> drawObj{"drawObj", [](CGrafPtr) { return false; }};
    // The full-automatic reposition panel (the board view's windows): opening it and its progress
    // line. Whether it is open is gFullAutoRePosOpen (checks/matching/change_pic.h).
    Slot<void()> Open_FullAutoRePos{"Open_FullAutoRePos", [] {}};
    Slot<void(int done, int total, const char* message)> _DrawProgress_FullAutoRePos{
        "_DrawProgress_FullAutoRePos", [](int, int, const char*) {}};
};

inline BoardViewPort& boardViewPort() {
    return hooks::Hooks<BoardViewPort>::get();
}

} // namespace q7n::matching

extern template class q7n::hooks::Hooks<q7n::matching::BoardViewPort>;
