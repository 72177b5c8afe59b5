// What the global view asks of the subsystems above it: the NG review's re-check results and its
// NG list window. Until the review side registers, an object has no re-check result and no NG
// list window is open, so nothing is closed. Main thread only.
#pragma once

#include "model/objects/obj_record.h"
#include "platform/system/hooks.h"

namespace q7n::globalview {

struct GlobalViewPort {
    static constexpr const char* kHookBag = "editor.globalView";
    template <class Sig> using Slot = q7n::hooks::Slot<Sig>;
    // The object's re-check (verification) result; 0 when it has none.
    Slot<short(OBJ** obj)> Get_RealCheck_Result{"Get_RealCheck_Result", [](OBJ**) { return short(0); }};
    // Closes the NG list window when it is open.
    Slot<void()> CloseNGListViewVuzo{"CloseNGListViewVuzo", [] {}};
};

inline GlobalViewPort& globalViewPort() {
    return q7n::hooks::Hooks<GlobalViewPort>::get();
}

} // namespace q7n::globalview

extern template class q7n::hooks::Hooks<q7n::globalview::GlobalViewPort>;
