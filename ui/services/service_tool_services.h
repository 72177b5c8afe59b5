// What the application shell asks of printing, reports and the service tools: the robot link, the
// supervisor window, the barcode numbers, the hour meter, printing and the heat run.
#pragma once

#include "platform/system/hooks.h"

namespace q7n::services {

struct ServiceToolServices {
    static constexpr const char* kHookBag = "services.serviceTools";
    template <class Sig> using Slot = hooks::Slot<Sig>;

    // Ends the robot link (no robot layout: nothing to end).
    Slot<void()> Quit_Robot{"Quit_Robot", [] {}};
    // Grants supervisor mode when its key medium is present (none present: nothing granted).
    Slot<void()> checkSupervisorMode{"checkSupervisorMode", [] {}};
    // Closes the supervisor window (none open: nothing to do).
    Slot<void()> closeSupervisorWindow{"closeSupervisorWindow", [] {}};
    // Dispose of the barcode number buffers and the hour-meter window (none made: nothing to do).
    Slot<void()> disposeBlockBarCodeNumber{"disposeBlockBarCodeNumber", [] {}};
    Slot<void()> DisposeHourMeterWindow{"DisposeHourMeterWindow", [] {}};
    // Sets up printing.
    Slot<void()> setupPrint{"setupPrint", notYetSetupPrint};
    // Open and close the heat-run window.
    Slot<void()> Open_HeatRun{"Open_HeatRun", notYetOpenHeatRun};
    Slot<void()> Close_HeatRun{"Close_HeatRun", [] {}};

    static void notYetSetupPrint();
    static void notYetOpenHeatRun();
};

inline ServiceToolServices& serviceToolServices() {
    return hooks::Hooks<ServiceToolServices>::get();
}

} // namespace q7n::services

extern template class q7n::hooks::Hooks<q7n::services::ServiceToolServices>;
