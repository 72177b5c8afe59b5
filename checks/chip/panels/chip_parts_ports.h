// What the chip and IC lead editors ask of the layers above them: the stamp-name sheet of the
// editing tools, which names the golden stamp, and the path editor with its grid operations that
// the IC lead editor's body traps are drawn and adjusted in. Until the editing tools register, the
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
    // The grid of a trap's cut is drawn by a plain call of the path check (stampkinds::gridDraw).
    // The cells in which b differs from a (a pointer block of 8-byte rectangles the caller disposes
    // of, null for none); the global match of a in b. Unregistered: no cell differs, the match is
    // perfect.
    Slot<Ptr(const vImage_Buffer* a, const vImage_Buffer* b, int n, float threshold)> gridCheckNG_Rect{
        "gridCheckNG_Rect", [](const vImage_Buffer*, const vImage_Buffer*, int, float) { return Ptr(); }};
    Slot<double(const vImage_Buffer* a, const vImage_Buffer* b)> gridGlobal_match{
        "gridGlobal_match", [](const vImage_Buffer*, const vImage_Buffer*) { return 1.0; }};
};

ChipPartsPorts& chipPartsPorts();

} // namespace q7n::chip

extern template class q7n::hooks::Hooks<q7n::chip::ChipPartsPorts>;
