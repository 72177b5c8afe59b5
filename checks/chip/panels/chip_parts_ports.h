// What the chip and IC lead editors ask of the layers above them: the stamp-name sheet of the
// editing tools, which names the golden stamp, and the path editor that the IC lead editor's body
// traps are drawn and adjusted in. Until the editing tools register, the
// sheet is cancelled and no name passes; until a path editor registers, the IC lead editor shows
// no traps and works on the leads alone.
#pragma once

#include <memory>

#include "platform/base/mac_types.h"
#include "platform/cocoa/cocoa_types.h"
#include "platform/system/hooks.h"
#include "platform/toolbox/vimage_buffer.h"
#include "ui/panels/path_editor.h"

class QWidget;

namespace q7n::chip {

struct ChipPartsPorts {
    static constexpr const char* kHookBag = "checks.chipPanels";
    template <class Sig> using Slot = q7n::hooks::Slot<Sig>;

    // Runs the shared name-input sheet on the window with a preset name; the typed name goes into
    // name (at least 1,024 bytes). Answers the sheet's return code: 1 accepted, 0 cancelled.
    Slot<int(QWidget* window, const char* preset, char* name)> HS_InputName{
        "HS_InputName", [](QWidget*, const char*, char*) { return 0; }};
    // Validates a typed stamp name into buffer (1,024 bytes); false when it is refused.
    Slot<bool(const char* typed, char* buffer)> HS_vuzo_checkInputName{
        "HS_vuzo_checkInputName", [](const char*, char*) { return false; }};

    // A new path editor whose view is made in parent; null when none is registered.
    Slot<std::unique_ptr<ui::PathEditor>(QWidget* parent)> makePathEditor{
        "makePathEditor", [](QWidget*) { return std::unique_ptr<ui::PathEditor>(); }};
    // The grid of a trap's cut, its differing cells and its global match are plain calls of the
    // path check (stampkinds::gridDraw, gridCheckNG_Rect, gridGlobal_match).
};

ChipPartsPorts& chipPartsPorts();

} // namespace q7n::chip

extern template class q7n::hooks::Hooks<q7n::chip::ChipPartsPorts>;
