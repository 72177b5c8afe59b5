// What the alerts need of the subsystems above them, reached through hooks that the
// application registers at start-up.
//
// - the idle step (one pass of the program's idle step in a mode; mode 1 is used while an alert
//   is open: it polls the controller's serial line and runs the camera idle and the roll
//   printer's steps; the result is the command character after a controller line's 0x14 marker,
//   0 when none, negative for error and stop events);
// - emptying the controller's serial receive buffer (nothing while the port is closed);
// - the side-camera link's emergency call before a caution without idle step;
// - what the alert object (platform/ui/alert_panels.h) watches and switches while it is up: the
//   controller line and its one event-line reader, the board sensor, the remote keys, the pause
//   button, live video, the in-line loader's frames (through the machine's one sender, which keeps
//   them 28 ms apart), the error signal and the signal tower's buzzer.
// Until they are registered there is no idle step (it answers 0), no controller port, no board
// sensor, no remote link, no line link, no in-line loader and no side-camera link, which is how the
// machine behaves without those features.
#pragma once

#include <string_view>

#include "platform/base/mac_types.h"
#include "platform/system/hooks.h"

namespace q7n::ui {

struct AlertServices {
    static constexpr const char* kHookBag = "platform.alertServices";
    template <class Sig> using Slot = q7n::hooks::Slot<Sig>;

    Slot<short(short mode)> idling{"idling", [](short) { return short(0); }};
    Slot<void()> clearModemBuffer{"clearModemBuffer", [] {}};
    Slot<int(int)> hsEmergency{"hsEmergency", [](int) { return 0; }};

    // The controller line: bytes waiting; the next whole line (line holds 257 bytes; false when
    // none is complete); the event code of a line (the letter after the event byte, after the
    // unit digit when there is one; 0 for a line without the event byte).
    Slot<long()> GetModemLen{"GetModemLen", [] { return 0L; }};
    Slot<bool(char* line)> GetModemLine{"GetModemLine", [](char* line) {
                                            line[0] = 0;
                                            return false;
                                        }};
    Slot<char(std::string_view line)> eventCode{"eventCode", [](std::string_view) { return char(0); }};
    // The board sensor: the customer's own mode, a board waiting for inspection, the switch to the
    // remove state, and the exchange step of a code (non-zero when the code advanced it).
    Slot<bool()> PCBSensor_IsCustom_Brell{"PCBSensor_IsCustom_Brell", [] { return false; }};
    Slot<bool()> PCBSensor_IsWaitingInspection{"PCBSensor_IsWaitingInspection", [] { return false; }};
    Slot<void()> PCBSensor_ChangeToRemovePCBState{"PCBSensor_ChangeToRemovePCBState", [] {}};
    Slot<short(short code)> DetectPCB{"DetectPCB", [](short) { return short(0); }};
    // The remote link: the key received (0 none), the remote-control action, and the remote
    // prompt opened and closed for a modal filter. The remote-control receiver and the line links
    // the alert tells and watches are the registered line peers (platform/ui/line_peers.h).
    Slot<short()> remoteKey{"remoteKey", [] { return short(0); }};
    Slot<void(int action)> RemoteControl_doAction{"RemoteControl_doAction", [](int) {}};
    Slot<void(void* filter, ConstStr255Param message)> send2MyServer{"send2MyServer",
                                                                     [](void*, ConstStr255Param) {}};
    Slot<void(void* filter)> closeCommand2MyServer{"closeCommand2MyServer", [](void*) {}};
    // Live video: un-pausing it (the command buttons the alert switches are the registered row,
    // platform/ui/command_buttons.h).
    Slot<void()> unpauseVideo{"unpauseVideo", [] {}};
    // The machine: the in-line loader in use (0 none), one loader frame, the error signal, the
    // signal tower's buzzer off.
    Slot<long()> GetVelkoraInlineType{"GetVelkoraInlineType", [] { return 0L; }};
    Slot<bool(const char* frame)> sendLoaderFrame{"sendLoaderFrame", [](const char*) { return false; }};
    Slot<bool(bool on)> MMCBErrorSignal{"MMCBErrorSignal", [](bool) { return false; }};
    Slot<void()> PatrolLightBuzzerOFF{"PatrolLightBuzzerOFF", [] {}};
};

// The code of the idle step that closes an open alert: the command character C.
inline constexpr short kIdleCodeCloseAlert = 67;
// What an alert panel returns when the idle step closed it.
inline constexpr int kAlertClosedByIdle = 1000;

} // namespace q7n::ui

extern template class q7n::hooks::Hooks<q7n::ui::AlertServices>;
