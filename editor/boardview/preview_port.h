// What the preview area's editing asks of the main window above it: its extension buttons (enabled,
// highlighted, the one under a point) and the picture slider's tracking (the slider itself is the
// shell's state, set by DrawPreviewPictureSlider of model/shell_state.h). Until the main window registers,
// every button counts as enabled so that the setting panels' commands still run, none is under a point, and
// highlighting changes nothing.
#pragma once

#include "model/objects/obj_record.h"
#include "platform/system/hooks.h"
#include "platform/toolbox/quickdraw_types.h"

namespace q7n::boardview {

struct PreviewButtonsPort {
    static constexpr const char* kHookBag = "editor.previewButtons";
    template <class Sig> using Slot = hooks::Slot<Sig>;

    // Whether main-window button `number` is enabled.
    Slot<bool(short number)> getEnabled2{"getEnabled2", [](short) { return true; }};
    // Highlights main-window button `number` (on) or takes the highlight away.
    Slot<void(short number, bool on)> hiliteButton2{"hiliteButton2", [](short, bool) {}};
    // The extension button under a local point, among buttons 1 to limit (0: none).
    Slot<short(Point where, short limit)> dropHilite{"dropHilite", [](Point, short) { return short(0); }};
    // Follows the mouse on the picture slider while the button is held, showing each picture
    // passed; the last value (the given one when nothing moved).
    Slot<long(OBJ** object, long value)> TrackPreviewPictureSlider{"TrackPreviewPictureSlider",
                                                                   [](OBJ**, long value) { return value; }};
};

inline PreviewButtonsPort& previewButtonsPort() {
    return hooks::Hooks<PreviewButtonsPort>::get();
}

} // namespace q7n::boardview
