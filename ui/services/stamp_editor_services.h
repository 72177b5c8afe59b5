// What the application shell asks of the stamp parameter editors: the filter editor and the
// find-symbol panel.
#pragma once

#include "model/objects/obj_record.h"
#include "platform/system/hooks.h"

namespace q7n::services {

struct StampEditorServices {
    static constexpr const char* kHookBag = "services.stampEditor";
    template <class Sig> using Slot = hooks::Slot<Sig>;

    // Closes the filter editor (none open: nothing to do).
    Slot<void(short flag)> EditFilter_Close{"EditFilter_Close", [](short) {}};
    // Opens the find-symbol panel (null: no argument).
    Slot<void(void* argument)> Open_doFindSymbol{"Open_doFindSymbol", notYetOpenFindSymbol};
    // Refreshes the find-symbol panel (none open: nothing to do).
    Slot<void()> UpdateFindSymbolVuzo{"UpdateFindSymbolVuzo", [] {}};

    static void notYetOpenFindSymbol(void* argument);
    // Opens the cell-aid area editor for a cell-aid object: the editor's answer (no editor: none
    // opens, 0).
    Slot<long(OBJ** obj)> Open_EditCellAidArea{"Open_EditCellAidArea", [](OBJ**) { return 0L; }};
    // The filter editor's idle for the selected object.
    Slot<void()> Idle_EidtFilter{"Idle_EidtFilter", [] {}};
};

inline StampEditorServices& stampEditorServices() {
    return hooks::Hooks<StampEditorServices>::get();
}

} // namespace q7n::services

extern template class q7n::hooks::Hooks<q7n::services::StampEditorServices>;
