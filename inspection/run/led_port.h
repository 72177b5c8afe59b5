// What the inspection run asks of the LED package inspection's lot control above it. Without a
// registration there is no LED line: any board may start and there is no lot to count or end.
#pragma once

#include "model/objects/obj_record.h"
#include "platform/base/mac_types.h"
#include "platform/geometry/geometry_types.h"
#include "platform/system/hooks.h"
#include "platform/toolbox/quickdraw_types.h"

namespace q7n::inspection {

struct LedPort {
    static constexpr const char* kHookBag = "inspection.run.led";
    template <class Sig> using Slot = hooks::Slot<Sig>;

    Slot<void()> TRXLW_AutoLotEndAction{"TRXLW_AutoLotEndAction", [] {}};
    // Whether the lot allows a run to start (no lot control: always).
    Slot<bool()> TRXLW_canInspectionStart{"TRXLW_canInspectionStart", [] { return true; }};
    // The end of a board: counting it, and after the printouts the automatic lot end.
    Slot<void()> TRXLW_checkNumberOfNG{"TRXLW_checkNumberOfNG", [] {}};
};

inline LedPort& ledPort() {
    return hooks::Hooks<LedPort>::get();
}

} // namespace q7n::inspection

extern template class q7n::hooks::Hooks<q7n::inspection::LedPort>;
