// The service entry to the controller tools and the computer's restart and shut-down.
//
// doSDXMacroEdit chooses a tool by the keys held and, without Shift, by the controller type;
// doTTY opens the simple terminal. doReboot and doShutDown ask the system process, through the
// shell, to restart ('rest') or shut down ('shut') the computer. Main thread only.
#pragma once

#include "platform/base/mac_types.h"
#include "platform/base/not_yet.h"
#include "platform/system/hooks.h"
#include "platform/toolbox/quickdraw_types.h"

namespace q7n::machine {

// What the tools ask of the layers above. Until registered: no event reaches the system process
// (-600, no such process), and the robot controller's terminal panel and command-file window, whose
// service tools are not part of this system yet, are debts.
struct ControllerToolHooks {
    static constexpr const char* kHookBag = "machine.controllerTools";
    template <class Sig> using Slot = q7n::hooks::Slot<Sig>;

    // An event of class 'aevt' with the id to the system process; 0 when sent.
    Slot<OSErr(OSType id)> SendAppleEventToSystemProcess{"SendAppleEventToSystemProcess",
                                                         [](OSType) { return OSErr(-600); }};
    Slot<void()> openNewTTY{"openNewTTY", [] { Q7N_NOT_YET("openNewTTY"); }};
    Slot<void()> openBatchCommandWindow{"openBatchCommandWindow",
                                        [] { Q7N_NOT_YET("openBatchCommandWindow"); }};
};

inline ControllerToolHooks& controllerToolHooks() {
    return q7n::hooks::Hooks<ControllerToolHooks>::get();
}

// The message list of the SDX board's answer.
inline constexpr short kControllerToolList = 1000;

} // namespace q7n::machine

extern template class q7n::hooks::Hooks<q7n::machine::ControllerToolHooks>;

// With Shift: Command and Control without Option the controller terminal panel, Command otherwise
// the loader channel monitor and panel, Control the serial port monitor, neither the simple
// terminal. Without Shift by controller type: the SDX board a message, the MMCB board its settings
// panel (whose result 11 opens the command-file window, 10 the simple terminal), others the simple
// terminal. True.
bool doSDXMacroEdit(WindowRef window);
void doTTY();
// True when the system process took the event.
bool doReboot();
bool doShutDown();
void doShutDownNew();
