// What the window toolkit and the application shell ask of the cameras, the lighting and the Z
// axis. The camera layer fills the bag at start-up; until then the camera path is the simulated
// one, which always opens.
#pragma once

#include "platform/base/mac_types.h"
#include "platform/system/hooks.h"
#include "platform/toolbox/quickdraw_types.h"

// The display mode (main-window layout): 0 VGA, 1 UXGA3 (not supported), 2 SXGA, 4 UXGA, 8 FHD,
// 16 FHD2, 32 QXGA, 64 5M. The camera set-up writes it before the main window is chosen.
extern SInt32 isRenewalWindowFace;
// Set by the camera set-up when the camera path cannot be opened.
extern UInt8 gCameraOpenError;

namespace q7n::services {

struct CameraServices {
    static constexpr const char* kHookBag = "services.camera";
    template <class Sig> using Slot = hooks::Slot<Sig>;

    // Sets the camera path up (sets gCameraOpenError when it cannot be opened, and
    // isRenewalWindowFace).
    Slot<void(WindowRef window, short flag)> doSetUpRecode{"doSetUpRecode", [](WindowRef, short) {}};
    // Closes the video path.
    Slot<void()> doCloseRecode{"doCloseRecode", [] {}};
};

inline CameraServices& cameraServices() {
    return hooks::Hooks<CameraServices>::get();
}

} // namespace q7n::services

extern template class q7n::hooks::Hooks<q7n::services::CameraServices>;
