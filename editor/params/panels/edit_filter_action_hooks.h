// What the filter editor's buttons ask of windows that sit above it: the search-limit sheet of the
// program editing tools. Until its owner registers, no sheet opens and the search limits stay as
// they are.
#pragma once

#include <QWidget>

#include "model/objects/obj_record.h"
#include "platform/system/hooks.h"

namespace q7n::params {

struct EditFilterActionHooks {
    static constexpr const char* kHookBag = "params.filterActions";
    template <class Sig> using Slot = hooks::Slot<Sig>;

    // Runs the search-limit sheet for the object over the panel's window; the sheet's return code,
    // or -1 when no sheet was shown.
    Slot<int(OBJ** obj, QWidget* window)> alloc_FindLimitEditVuzo{"alloc_FindLimitEditVuzo",
                                                                  [](OBJ**, QWidget*) { return -1; }};
};

inline EditFilterActionHooks& filterActionHooks() {
    return hooks::Hooks<EditFilterActionHooks>::get();
}

} // namespace q7n::params
