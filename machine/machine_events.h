// The numbered machine events through which the run, the main window and the line links switch
// the controller's outputs, report results to the in-line loader, mark, clamp and release boards
// and put the lights to sleep while the stage parks at the board put position.
//
// On the SDX boards every event is one board macro. On the MMCB board an event is a short row of
// commands, each run only when the one before it succeeded; a loader frame follows only a command
// that succeeded, and the lights sleep (event 4) or wake (events 9 and 10) only after their
// outputs switched. A failed event is logged and reported to the operator (message 47 of list 128
// unless an event line of the board is pending, which its own handler reports).
#pragma once

#include "platform/base/mac_types.h"
#include "platform/base/not_configured.h"
#include "platform/system/hooks.h"

// Carries out one machine event; true when it succeeded or does not apply to this machine.
long eventOut(long event);

// The lights' sleep while the stage stands at the put position, and their wake when it leaves
// (event 9 wakes with the side lamp only, event 10 with the DOAL as well).
void machineLightingSleep();
void machineLightingWake(long event);

namespace q7n::machine {

// What the events ask of the layers above the machine: the marking time of the run, the
// customer's variant and its NG count and the user's temporary gain set. Until their owners register, the
// machine answers as one without them.
struct MachineEventHooks {
    static constexpr const char* kHookBag = "machine.events";
    template <class Sig> using Slot = q7n::hooks::Slot<Sig>;

    // Ticks a marking stroke may take.
    Slot<long()> getWaitBadMarkingTime{"getWaitBadMarkingTime", [] { return 0L; }};
    // The customer variant, and the number of objects it reports as NG to its loader.
    Slot<bool()> isOstrim{"isOstrim", [] { return false; }};
    Slot<long()> countOstrimNG{"countOstrimNG", [] { return 0L; }};
    // A pending temporary gain set of the user (> 0), cleared with -1, and applied.
    Slot<long()> GetUserTempGainNumber{"GetUserTempGainNumber", [] { return -1L; }};
    Slot<void(long number)> SetUserTempGainNumber{"SetUserTempGainNumber", [](long) {}};
    Slot<void(long number)> SetTempCalibrate{
        "SetTempCalibrate",
        [](long) { q7n::notConfigured("SetTempCalibrate", "no temporary camera setting is made"); }};
    // The placement line hears its actions as a registered line peer (platform/ui/line_peers.h).
};

} // namespace q7n::machine

extern template class q7n::hooks::Hooks<q7n::machine::MachineEventHooks>;
