// What the application shell asks of printing, reports and the service tools. Their layer fills
// the bag at start-up; until then each entry answers as a machine without an hour meter.
#pragma once

#include "platform/base/mac_types.h"
#include "platform/system/hooks.h"

namespace q7n::services {

struct ServiceToolsServices {
    static constexpr const char* kHookBag = "services.serviceTools";
    template <class Sig> using Slot = hooks::Slot<Sig>;

    // The hour-meter window: opened (and counting) at start, then hidden.
    Slot<void()> StartUpHourMeterWindow{"StartUpHourMeterWindow", [] {}};
    Slot<void()> CloseHourMeterWindow{"CloseHourMeterWindow", [] {}};
};

inline ServiceToolsServices& serviceToolsServices() {
    return hooks::Hooks<ServiceToolsServices>::get();
}

} // namespace q7n::services

extern template class q7n::hooks::Hooks<q7n::services::ServiceToolsServices>;
