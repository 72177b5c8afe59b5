// Calls from the machine layer up to the layers built on it: the camera path (its live-video turn
// inside every controller wait, the resume after a stage move and the lighting world), the
// application shell (the main window's command buttons, its menu, message line, event pass and key
// reader) and the serial monitor window.
//
// The machine layer may not include those layers, so each call is a slot here that its owner fills
// at start-up. Until then a slot answers as a machine without that part does: no camera (no live
// video to keep running or resume, no up-down camera, the plain lighting world), no main window (no command
// is on, nothing to light or show, no key pressed), no monitor window.
#pragma once

#include "platform/base/not_yet.h"
#include "platform/system/hooks.h"

#include <string_view>

namespace q7n::machine {

// The camera path: how a wait keeps the live video running, its resume after a stage move, the
// up-down camera and the lighting. The camera kind that decides command forms is read plainly
// (machine/camera_kind_flag.h; gIsHITACHI in machine/lighting_state.h).
struct CameraKindHooks {
    static constexpr const char* kHookBag = "machine.camera";
    template <class Sig> using Slot = q7n::hooks::Slot<Sig>;

    // One idle turn of the live video; one live view refresh. A frame grabbed is asked of the red
    // world's bag (imaging/filters/red_world.h).
    Slot<void()> sgIdle{"sgIdle", [] {}};
    Slot<void()> sgIdleIdle2{"sgIdleIdle2", [] {}};
    // The live video, paused around a stage move (machine/camera_kind_flag.h), resumed with up to
    // `grabs` grabs when the move failed; when the stage arrived, the wait until a fresh frame can
    // be trusted, then the same resume.
    Slot<void(short grabs)> doSGUnPause{"doSGUnPause", [](short) {}};
    Slot<void(short grabs)> stageArrived{"stageArrived", [](short) {}};
    // The up-down camera's type (1 the standard Z camera, 3 the Z axis of the extra-axis unit; 0
    // none) and its raised flag.
    Slot<long()> getHasUpDownCam{"getHasUpDownCam", [] { return 0L; }};
    Slot<void(long raised)> setPosUpDownCam{"setPosUpDownCam", [](long) {}};
    // Switches the lighting world (DOAL lamp set); 0 the plain one.
    Slot<void(long kind)> SwitchWorld{"SwitchWorld", [](long) {}};
    // Whether the side white LED follows the main LED.
    Slot<bool()> IsSideWLEDSimultaneousLighting{"IsSideWLEDSimultaneousLighting", [] { return false; }};
};

// The application shell: the main window's command row, menu and message line, the wait-loop idle
// and the idle step's event readers.
struct ShellHooks {
    static constexpr const char* kHookBag = "machine.shell";
    template <class Sig> using Slot = q7n::hooks::Slot<Sig>;

    // The main window's current command (6 Run, 7 Stop, 8 Pause; 0 none) is its command row's
    // (platform/ui/command_buttons.h).
    // Whether an inspection runs is read plainly (gNowRun, machine/run_flag.h); whether the aging
    // run goes on is the machine's own gAgingRunning.
    // Lighting the Pause and Stop buttons is asked of the alert services
    // (platform/ui/alert_services.h) and the sleep notice (imaging/cache/sleep_queue.h).
    // The mouse button is down on the main window's Stop button.
    Slot<bool()> stopButtonPressed{"stopButtonPressed", [] { return false; }};
    // The idle step's key reader: non-zero when it reports a key; may set *code.
    Slot<short(long* code)> termEvent{"termEvent", [](long*) { return short(0); }};
    // One turn of the wait-loop idle is asked of the alert services (platform/ui/alert_services.h),
    // the main window's message line of ObjectEditHooks (model/objects/edit_hooks.h).
    // Disables (true) or enables again (false) the main menu around a long wait.
    Slot<void(bool disable)> disableMenu{"disableMenu", [](bool) {}};
};

// The serial monitor window: the traffic of the controller line, a row per write.
struct SerialMonitorHooks {
    static constexpr const char* kHookBag = "machine.serialMonitor";
    template <class Sig> using Slot = q7n::hooks::Slot<Sig>;

    // Opens the window when it is not open; true when it is open afterwards.
    Slot<bool()> open{"open", [] { return false; }};
    Slot<bool()> serialMonitorExists{"serialMonitorExists", [] { return false; }};
    // The rows are the monitor's own (machine/monitors.h), added directly.
};

// What an error report of the controller tells the layers above: the global view and the LAN link
// (the loader panel's run button is the machine's own, machine/loader_panel.h; the customer's line
// controller hears it as a line peer, platform/ui/line_peers.h). Until they register, the machine
// has none of them open or connected, and nothing is told.
struct ErrorReportHooks {
    static constexpr const char* kHookBag = "machine.errorReport";
    template <class Sig> using Slot = q7n::hooks::Slot<Sig>;

    // The loader panel's controls are the machine's own (machine/loader_panel.h), set directly.
    // Closes the global-view window and the NG-list view when they are open.
    Slot<void()> eraseGlobalDp{"eraseGlobalDp", [] {}};
    // Forwards an error text (UTF-8) to the LAN link.
    Slot<void(std::string_view text)> SendErrorToLAN{"SendErrorToLAN", [](std::string_view) {}};
    // The customer's line controller hears the error as a registered line peer
    // (platform/ui/line_peers.h).
};

// What the controller identification tells the layers above about the machine it found: the
// up-down camera's type (asked of the program files' camera bag, files/file_hooks.h), the CS5260
// camera's settings (whole-board map), the inspection
// order's side priority and the stage distortion parameters (inspection run). Until their owners
// register, the camera and map answers keep nothing and the run is told nothing; the running
// application registers the run's own functions.
struct IdentificationHooks {
    static constexpr const char* kHookBag = "machine.identification";
    template <class Sig> using Slot = q7n::hooks::Slot<Sig>;

    Slot<void()> SetCS5260Camera{"SetCS5260Camera", [] {}};
    Slot<void(int factor)> setSidePriorityFastor{"setSidePriorityFastor", [](int) {}};
    // Sends the preference record's corner tables to a controller of type 1; the robot marker
    // editor sends them again on every way out that puts the record back.
    Slot<void()> sendDistortionPrm{"sendDistortionPrm", [] {}};
};

} // namespace q7n::machine

extern template class q7n::hooks::Hooks<q7n::machine::IdentificationHooks>;
extern template class q7n::hooks::Hooks<q7n::machine::CameraKindHooks>;
extern template class q7n::hooks::Hooks<q7n::machine::ShellHooks>;
extern template class q7n::hooks::Hooks<q7n::machine::SerialMonitorHooks>;
extern template class q7n::hooks::Hooks<q7n::machine::ErrorReportHooks>;
