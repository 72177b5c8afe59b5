// What a drag from the stamp palette asks of the windows above it: where the palette window, its
// list box view and the main window lie on the screen, and the transparent overlay that shows the
// drag. Until a window registers there is no palette window and no main window: every point lies
// outside both (zone 2) and the overlay shows nothing.
#pragma once

#include "platform/system/hooks.h"
#include "platform/toolbox/quickdraw_types.h"

namespace q7n::edit {

// What the overlay shows at one step of a drag (global coordinates, origin top-left of the main
// screen).
struct PaletteDragPicture {
    short zone = 2;        // 0 over the palette, 1 over the main window, 2 elsewhere
    Rect rowOutline{};     // zone 0: the dragged entry's row, following the mouse
    Rect stampOutline{};   // zone 1: the stamp's outline box, centred on the mouse
    short quarterTurn = 0; // the outline's current quarter turn
    Rect targetCell{};     // the highlighted target folder's cell; empty when none
};

struct StampPaletteDragHooks {
    static constexpr const char* kHookBag = "editor.stampPaletteDrag";
    template <class Sig> using Slot = q7n::hooks::Slot<Sig>;

    // The palette window's frame (global); empty without a window.
    Slot<Rect()> paletteWindowFrame{"paletteWindowFrame", [] { return Rect{}; }};
    // The main window's frame (global); empty without a window.
    Slot<Rect()> mainWindowFrame{"mainWindowFrame", [] { return Rect{}; }};
    // Turns a global point into the palette's list box view coordinates; the offsets applied.
    Slot<Point(Point* pt)> GlobalToLocal_ListBoxView{"GlobalToLocal_ListBoxView",
                                                     [](Point*) { return Point{}; }};
    // Turns a global point into the main window's content coordinates.
    Slot<void(Point* pt)> GlobalToLocal_MainContent{"GlobalToLocal_MainContent", [](Point*) {}};
    // The overlay over the main screen: made at the first step of a drag, drawn at each step,
    // released before the drop is applied.
    Slot<void()> openDragWindow{"openDragWindow", [] {}};
    Slot<void(const PaletteDragPicture& picture)> drawDragWindow{"drawDragWindow",
                                                                 [](const PaletteDragPicture&) {}};
    Slot<void()> closeDragWindow{"closeDragWindow", [] {}};
};

inline StampPaletteDragHooks& paletteDrag() {
    return q7n::hooks::Hooks<StampPaletteDragHooks>::get();
}

} // namespace q7n::edit

extern template class q7n::hooks::Hooks<q7n::edit::StampPaletteDragHooks>;
