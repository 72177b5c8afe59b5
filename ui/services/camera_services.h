// What the application shell asks of the cameras, the lighting and the Z axis. The camera layer
// fills the bag at start-up; until then each entry answers as a machine without that camera or
// lighting feature does. The system lighting levels are read from the preference record itself.
#pragma once

#include "model/settings/system_levels.h"
#include "platform/base/mac_types.h"
#include "platform/system/hooks.h"
#include "platform/toolbox/quickdraw_types.h"

// The display mode (main-window layout): 0 VGA, 1 UXGA3 (not supported), 2 SXGA, 4 UXGA, 8 FHD,
// 16 FHD2, 32 QXGA, 64 5M. The camera set-up writes it before the main window is chosen.

// Set by the camera set-up when the camera path cannot be opened.

namespace q7n::services {

struct CameraServices {
    static constexpr const char* kHookBag = "services.camera";
    template <class Sig> using Slot = hooks::Slot<Sig>;

    // The white-LED, DOAL and DOAL restraint system levels (a stored 0 reads as 200, 255, 100).
    Slot<long()> GetWLEDSysLevel{"GetWLEDSysLevel", [] { return ::GetWLEDSysLevel(); }};
    Slot<long()> GetDOALSysLevel{"GetDOALSysLevel", [] { return ::GetDOALSysLevel(); }};
    Slot<long()> GetDOALSysRestrainLevel{"GetDOALSysRestrainLevel",
                                         [] { return ::GetDOALSysRestrainLevel(); }};
    // Whether the side white LED follows the main LED; never in this build.
    Slot<bool()> IsSideWLEDSimultaneousLighting{"IsSideWLEDSimultaneousLighting", [] { return false; }};
    // Closes the DOAL window.
    Slot<void()> closeDOALWin{"closeDOALWin", [] {}};
    // Switches the lighting world (DOAL lamp set); 0 the plain one.
    Slot<void(long kind)> SwitchWorld{"SwitchWorld", [](long) {}};
    // Sets bit 2 (mixed red) of the DOAL options word of the preference record.
    Slot<void()> setDOAL_USE_MIX_RED{
        "setDOAL_USE_MIX_RED",
        [] { prefs::write<SInt32>(kPrefDOALOptions, prefs::read<SInt32>(kPrefDOALOptions) | 4); }};
    // The live video paused around a stage move and resumed with up to `grabs` grabs; after the
    // move, the wait until a fresh frame can be trusted (milliseconds waited). Without a camera
    // there is nothing to pause or wait for.
    Slot<void()> doSGPause{"doSGPause", [] {}};
    Slot<void(short grabs)> doSGUnPause{"doSGUnPause", [](short) {}};
    Slot<long()> FWPtpWait{"FWPtpWait", [] { return 0L; }};
    // The up-down camera type (1 the standard Z camera; 0 none).
    Slot<long()> getHasUpDownCam{"getHasUpDownCam", [] { return 0L; }};
    // The up-down camera's raised flag (no up-down camera: nothing raised).
    Slot<void(long raised)> setPosUpDownCam{"setPosUpDownCam", [](long) {}};
    // The KP-FD32F camera's value offset, and the video digitizer's set-up.
    Slot<void()> set_KP_FD32F_value_offset{"set_KP_FD32F_value_offset", [] {}};
    Slot<void()> setMyVD{"setMyVD", [] {}};
    // The camera back ends.
    Slot<bool()> isFWVideo{"isFWVideo", [] { return false; }};
    Slot<bool()> isUSB3Video{"isUSB3Video", [] { return false; }};
    // Whether the camera path draws in 32 bits (a 32-bit video world exists).
    Slot<bool()> hasVDWorld32{"hasVDWorld32", [] { return false; }};
    // Sets the camera path up (sets gCameraOpenError when it cannot be opened, and
    // isRenewalWindowFace); until the camera layer registers, the simulated path, which opens.
    Slot<void(WindowRef window, short flag)> doSetUpRecode{"doSetUpRecode", [](WindowRef, short) {}};
    // Closes the video path (none open: nothing to do).
    Slot<void()> doCloseRecode{"doCloseRecode", [] {}};
    // The camera's digital zoom (-1 until a camera reports it).
    Slot<SInt16()> getNowDZoom2{"getNowDZoom2", [] { return SInt16(-1); }};
    // Moves the live view's drawing on screen, or off it.
    Slot<void()> toOnScreen{"toOnScreen", [] {}};
    Slot<void(short flag)> toOffScreen{"toOffScreen", [](short) {}};
    // One live-view step with a command.
    Slot<void(WindowRef window, short job)> doSGIdle{"doSGIdle", [](WindowRef, short) {}};
    // Whether a DOAL world is wanted now (the marker search settles faster then).
    Slot<bool()> isDOALWorldWanted{"isDOALWorldWanted", [] { return false; }};
    // Whether the DOAL window is open.
    Slot<bool()> isOpendDOALWin{"isOpendDOALWin", [] { return false; }};
    // Two capture buffers; the DOAL world for a video world.
    Slot<void()> setNumOfQTBuffersIs2{"setNumOfQTBuffersIs2", [] {}};
    Slot<void(GWorldPtr world)> SelectDOALWorld{"SelectDOALWorld", [](GWorldPtr) {}};
};

inline CameraServices& cameraServices() {
    return hooks::Hooks<CameraServices>::get();
}

} // namespace q7n::services

extern template class q7n::hooks::Hooks<q7n::services::CameraServices>;
