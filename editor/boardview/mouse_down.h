// What a mouse press in the editing area of the board view does: the small boxes of the preview
// strip (the picture pop-up menu and the gold-stamp icon), the parameter editor on a double click,
// the object and part under the press with the Shift toggle of the selection, the handle
// operations (handle_ops.h), the histogram and focus tools and the usable-area rectangle with
// Control, the screen map with Option, the rubber band, and Option copies repeated while Option
// stays held. Main thread only.
#pragma once

#include "model/objects/obj_record.h"
#include "platform/base/mac_types.h"
#include "platform/system/hooks.h"
#include "platform/toolbox/quickdraw_types.h"

namespace q7n::boardview {

// The preview strip's boxes, 16 x 12 pixels: the picture box at the top-left corner of the
// preview area and the gold-stamp box at its top-right corner; the symbol strip is the top 12
// pixels to the right of the picture box.
Rect previewPictureBox(const Rect& preview);
Rect previewGoldStampBox(const Rect& preview);
Rect previewSymbolStrip(const Rect& preview);
// The usable-area percentage of the preference record, kept between 50 and 100.
short usableAreaPercent();

// What the press asks of the parameter editors above the board view. Not configured: no pack
// filter editor (nothing changes).
struct MouseDownHooks {
    static constexpr const char* kHookBag = "editor.mouseDown";
    template <class Sig> using Slot = hooks::Slot<Sig>;

    // The filter editor of a pack child found by the last search; true when it changed the child.
    Slot<bool(OBJ** child)> editObjectFilter_PackInObj{"editObjectFilter_PackInObj",
                                                       [](OBJ**) { return false; }};
    // A barcode child's filter is passed to every child alike through the histogram editor's
    // port (checks/learndiff/hist_editor_entry.h: doSameFilterAll), the lowest that asks it.
};

inline MouseDownHooks& mouseDownHooks() {
    return hooks::Hooks<MouseDownHooks>::get();
}

// The press at pt (window coordinates) with clicks the click count minus 1 (0 single, 1 double,
// 2 triple); refresh is passed on to the handle operations. True when the press was consumed.
Boolean moveRect(WindowPtr window, Point pt, unsigned char clicks, unsigned char refresh);

} // namespace q7n::boardview

extern template class q7n::hooks::Hooks<q7n::boardview::MouseDownHooks>;
