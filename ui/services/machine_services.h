// What the window toolkit and the application shell ask of the machine controller, the loader and
// the serial devices. The machine layer fills the bag at start-up; until then each entry answers
// as a machine without a controller link does.
#pragma once

#include "platform/system/hooks.h"

#include <string_view>

namespace q7n::services {

struct MachineServices {
    static constexpr const char* kHookBag = "services.machine";
    // Sends one command line to the controller; false when it was not sent.
    hooks::Slot<bool(std::string_view command)> sendToRobot{"sendToRobot",
                                                            [](std::string_view) { return false; }};
    // Close the controller's serial port and the printer port (none open: nothing to do).
    hooks::Slot<void()> CloseModemPort{"CloseModemPort", [] {}};
    hooks::Slot<void()> closePrinterPort{"closePrinterPort", [] {}};
    // Asks the system to shut the computer down after the program ended (no shut-down command
    // configured: nothing is asked).
    hooks::Slot<void()> doShutDown{"doShutDown", [] {}};
};

inline MachineServices& machineServices() {
    return hooks::Hooks<MachineServices>::get();
}

} // namespace q7n::services
