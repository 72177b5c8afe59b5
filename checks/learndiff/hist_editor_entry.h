// What the rest of the system reaches of the histogram editor without its frame record: the
// modal switch of the next opening, and the editor's calls upward, which the application fills.
#pragma once

#include "model/objects/obj_record.h"
#include "platform/system/hooks.h"

namespace q7n::learndiff {

// Makes the next opening of the editor modal.
void setHistdeNeedDialogType(unsigned char on);

// Calls of the editor upward: the question and error panels come through the alert layer; these
// reach the board view's selection (filled by the editor's window library) and the main window.
// New pictures are taken through the checks' picture port (checks/matching/picture_port.h).
struct HistEditorHooks {
    static constexpr const char* kHookBag = "checks.learndiff.histEditor";
    template <class Sig> using Slot = q7n::hooks::Slot<Sig>;

    // Redraws the main window's message line.
    Slot<void()> redrawMessageLine{"redrawMessageLine", [] {}};
    // The pack member the board view is editing (none: no pack is open).
    Slot<OBJ**()> GetPackInObj{"GetPackInObj", []() -> OBJ** { return nullptr; }};
    // Spreads the object's filter to every other object of its stamp (no stamp editors: nothing).
    Slot<void(OBJ** source)> doSameFilterAll{"doSameFilterAll", [](OBJ**) {}};
};
HistEditorHooks& histEditorHooks();

} // namespace q7n::learndiff

extern template class q7n::hooks::Hooks<q7n::learndiff::HistEditorHooks>;
