// What the stamp palette's lists ask of the palette window that hosts them. Until a window
// registers there is no window: nothing is visible, so columns are not drawn, and copying,
// framing and redisplaying do nothing.
#pragma once

#include "model/objects/obj_record.h"
#include "platform/system/hooks.h"
#include "platform/toolbox/quickdraw_types.h"

namespace q7n::edit {

struct StampPaletteWindowHooks {
    static constexpr const char* kHookBag = "editor.stampPaletteWindow";
    template <class Sig> using Slot = q7n::hooks::Slot<Sig>;

    // Whether the palette window is shown.
    Slot<bool()> paletteVisible{"paletteVisible", [] { return false; }};
    // Draws the column's offscreen world into the list box view at (listRect.left, 0), at the
    // size of listRect, source over, full opacity.
    Slot<void(GWorldPtr world, Rect listRect)> drawIntoListBoxView{"drawIntoListBoxView",
                                                                   [](GWorldPtr, Rect) {}};
    // Frames the rectangle in the list box view.
    Slot<void(Rect r)> frameInListBoxView{"frameInListBoxView", [](Rect) {}};
    // Redisplays the list box view; the second asks it to display only where needed.
    Slot<void()> stampPalletDisplay{"stampPalletDisplay", [] {}};
    Slot<void()> displayIfNeeded{"displayIfNeeded", [] {}};

    // The window itself. Opening answers whether a window exists; frames are global, top left
    // origin; the list box view's rectangle is in the window's own coordinates.
    Slot<bool()> Open_StampPalette{"Open_StampPalette", [] { return false; }};
    Slot<Rect()> windowFrame{"windowFrame", [] { return Rect{}; }};
    // Moves and sizes the window without redisplaying it.
    Slot<void(Rect frame)> setWindowFrame{"setWindowFrame", [](Rect) {}};
    Slot<Rect()> GetListBoxView{"GetListBoxView", [] { return Rect{}; }};
    Slot<void()> bringPaletteToFront{"bringPaletteToFront", [] {}};
    Slot<void()> orderPaletteOut{"orderPaletteOut", [] {}};
    // The main window's structure and content frames and the board view's height.
    Slot<Rect()> mainWindowStructure{"mainWindowStructure", [] { return Rect{}; }};
    Slot<Rect()> mainWindowContent{"mainWindowContent", [] { return Rect{}; }};
    Slot<short()> gTVHight{"gTVHight", [] { return short(0); }};
    // The window's controls by item number: value, shown, enabled.
    Slot<void(short item, short value)> setItemValue{"setItemValue", [](short, short) {}};
    Slot<void(short item, bool shown)> showItem{"showItem", [](short, bool) {}};
    Slot<void(short item, bool enabled)> enableItem{"enableItem", [](short, bool) {}};
    // The information view over a column: removed, hidden, or shown at a rectangle of the list
    // box view with a stamp (none: only placed).
    Slot<void()> removeInformationView{"removeInformationView", [] {}};
    Slot<void()> hideInformationView{"hideInformationView", [] {}};
    Slot<void(Rect r, OBJ** stamp)> showInformationView{"showInformationView", [](Rect, OBJ**) {}};
    // The stamp information window for all stamps (the program's stamp files); without it nothing
    // opens.
    Slot<void()> openStampInformation{"openStampInformation", [] {}};
    // Event tracking while a column edge is dragged: the next dragged mouse point (global);
    // false at mouse-up.
    Slot<bool(Point* global)> trackMouseDrag{"trackMouseDrag", [](Point*) { return false; }};
};

inline StampPaletteWindowHooks& paletteWindow() {
    return q7n::hooks::Hooks<StampPaletteWindowHooks>::get();
}

} // namespace q7n::edit

extern template class q7n::hooks::Hooks<q7n::edit::StampPaletteWindowHooks>;
