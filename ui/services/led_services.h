// What the application shell asks of the LED package inspection and its lot control. Without a
// registration there is no LED line: no time-out to watch and no lot window.
#pragma once

#include "platform/system/hooks.h"

namespace q7n::services {

struct LedServices {
    static constexpr const char* kHookBag = "services.led";
    template <class Sig> using Slot = hooks::Slot<Sig>;

    // The LED line's inspection-start time-out.
    Slot<void()> TRXLW_inspectionStartTimeout{"TRXLW_inspectionStartTimeout", [] {}};
    // Opens the LED line's lot control window.
    Slot<void()> TRXLW_openLotControlWindow{"TRXLW_openLotControlWindow", [] {}};
};

inline LedServices& ledServices() {
    return hooks::Hooks<LedServices>::get();
}

} // namespace q7n::services

extern template class q7n::hooks::Hooks<q7n::services::LedServices>;
