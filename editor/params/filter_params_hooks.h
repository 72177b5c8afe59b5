// Calls from the filter parameters to the filter editor's panel above them.
//
// The panel is a Qt window of editor/params/panels, which fills its slot at start-up; without it
// no editor can be opened, and the answer is the one of an editor that was not run: 0.
#pragma once

#include "model/objects/obj_record.h"
#include "platform/system/hooks.h"

namespace q7n::params {

struct FilterParamsHooks {
    static constexpr const char* kHookBag = "params.filter";
    template <class Sig> using Slot = hooks::Slot<Sig>;

    // Opens the filter editor for the object in a mode (0 palette, 1 to 3 modal): 1 only when a
    // modal run ended with OK.
    Slot<int(OBJ** obj, int mode)> Open_EidtFilter{"Open_EidtFilter", [](OBJ**, int) { return 0; }};
};

inline FilterParamsHooks& filterParamsHooks() {
    return hooks::Hooks<FilterParamsHooks>::get();
}

} // namespace q7n::params
