// What the stamp palette's lists ask of the palette window that hosts them. Until a window
// registers there is no window: nothing is visible, so columns are not drawn, and copying,
// framing and redisplaying do nothing.
#pragma once

#include "platform/system/hooks.h"
#include "platform/toolbox/quickdraw_types.h"

namespace q7n::edit {

struct StampPaletteWindowHooks {
    static constexpr const char* kHookBag = "editor.stampPaletteWindow";
    template <class Sig> using Slot = q7n::hooks::Slot<Sig>;

    // Whether the palette window is shown.
    Slot<bool()> paletteVisible{"isVisibleStampPalette", [] { return false; }};
    // Draws the column's offscreen world into the list box view at (listRect.left, 0), at the
    // size of listRect, source over, full opacity.
    Slot<void(GWorldPtr world, Rect listRect)> drawIntoListBoxView{"drawIntoListBoxView",
                                                                   [](GWorldPtr, Rect) {}};
    // Frames the rectangle in the list box view.
    Slot<void(Rect r)> frameInListBoxView{"frameInListBoxView", [](Rect) {}};
    // Redisplays the list box view; the second asks it to display only where needed.
    Slot<void()> stampPalletDisplay{"stampPalletDisplay", [] {}};
    Slot<void()> displayIfNeeded{"setNeedsDisplay", [] {}};
};

inline StampPaletteWindowHooks& paletteWindow() {
    return q7n::hooks::Hooks<StampPaletteWindowHooks>::get();
}

} // namespace q7n::edit

extern template class q7n::hooks::Hooks<q7n::edit::StampPaletteWindowHooks>;
