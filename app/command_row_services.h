// What the command row, the message line and the machine's button events ask of the rest of the
// system. Each slot is filled where it is defined with the call the shell makes today (the machine
// layer, the inspection run's services, the model), or with the answer of a machine where that
// feature is not configured; tests replace the bag inside Hooks<CommandRowServices>::Scoped to
// record what a click or a button line did.
#pragma once

#include <string_view>

#include "platform/base/mac_types.h"
#include "platform/system/hooks.h"

namespace q7n::app {

struct CommandRowServices {
    static constexpr const char* kHookBag = "app.commandRow";
    template <class Sig> using Slot = q7n::hooks::Slot<Sig>;

    // --- the command row ---
    // The application's own posted event (2 hides the stamp palette, 4 opens the global view).
    Slot<void(long command)> postShellEvent{"postShellEvent", defaultPostShellEvent};
    // Hands the click on the row to the main window's mouse-down handling.
    Slot<void(short flag)> send2gMainWin{"send2gMainWin", defaultSend2gMainWin};
    // Stops the bulk-trigger capture sequence at once.
    Slot<void()> StopTriggerSequence{"StopTriggerSequence", defaultStopTriggerSequence};
    // Moves the mouse pointer (global coordinates, top-left origin).
    Slot<void(int h, int v)> moveMouse{"moveMouse", [](int, int) {}};
    // Shows the stamp palette.
    Slot<void(bool show)> sendStampPalette{"sendStampPalette", defaultSendStampPalette};
    // The cell buttons' enabled states, saved and disabled (lock) or given back (release).
    Slot<void(bool lock)> lockCellButtons{"lockCellButtons", [](bool) {}};

    // --- the machine's button events ---
    // Forwards a key letter to a connected remote-control client (packet 3, 0, letter).
    Slot<void(char letter)> forwardToRemoteClient{"forwardToRemoteClient", defaultForwardToRemoteClient};
    // Reports a controller error to the operator and the LAN link; 0 when it stays unresolved.
    Slot<short(short code, const char* text)> doSDXError{"doSDXError", defaultDoSDXError};
    // The in-line loader type (0 none).
    Slot<long()> inlineType{"GetVelkoraInlineType", defaultInlineType};
    // The stage's Y and the board put position's Y, in stage units.
    Slot<long()> stageY{"stageY", defaultStageY};
    Slot<long()> boardPutY{"boardPutY", defaultBoardPutY};
    // Clears the continuous-run flag (without the run layer there is none).
    Slot<void()> clearContinuousRun{"clearContinuousRun", [] {}};
    // The lighting world, the temporary camera calibration, the door, the up-down camera type.
    Slot<void(short world)> setLightWorld{"setLightWorld", defaultSetLightWorld};
    Slot<void()> resetTempCalibration{"resetTempCalibration", [] {}};
    Slot<bool()> CloseDoor{"CloseDoor", defaultCloseDoor};
    Slot<long()> upDownCameraType{"upDownCameraType", defaultUpDownCameraType};
    // The loader panel's start button.
    Slot<void(short a, short b)> ActiveLoaderButton{"ActiveLoaderButton", defaultActiveLoaderButton};
    // The side-camera view control.
    Slot<void(short command)> sideCamView{"sideCamView", [](short) {}};
    // The inspected marks of the current side's objects: whether some object carries one, and
    // whether they differ between objects.
    Slot<bool()> someObjectInspected{"someObjectInspected", defaultSomeObjectInspected};
    Slot<bool()> inspectedMarksDiffer{"inspectedMarksDiffer", defaultInspectedMarksDiffer};
    // Whether the board check allows a start (show: tell the operator when not).
    Slot<bool(bool show)> PCBCheckAvailable{"PCBCheckAvailable", defaultPCBCheckAvailable};

    static void defaultPostShellEvent(long command);
    static void defaultSend2gMainWin(short flag);
    static void defaultStopTriggerSequence();
    static void defaultSendStampPalette(bool show);
    static void defaultForwardToRemoteClient(char letter);
    static short defaultDoSDXError(short code, const char* text);
    static long defaultInlineType();
    static void defaultSetLightWorld(short world);
    static bool defaultCloseDoor();
    static long defaultUpDownCameraType();
    static void defaultActiveLoaderButton(short a, short b);
    static bool defaultSomeObjectInspected();
    static bool defaultInspectedMarksDiffer();
    static bool defaultPCBCheckAvailable(bool show);
    static long defaultStageY();
    static long defaultBoardPutY();
};

inline CommandRowServices& commandRowServices() {
    return hooks::Hooks<CommandRowServices>::get();
}

} // namespace q7n::app

extern template class q7n::hooks::Hooks<q7n::app::CommandRowServices>;
