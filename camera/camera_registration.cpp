#include "camera/camera_registration.h"

#include "camera/camera_hooks.h"
#include "camera/camera_kind.h"
#include "camera/doal_flags.h"
#include "camera/doal_gamma.h"
#include "camera/doal_lighting.h"
#include "camera/doal_worlds.h"
#include "camera/fhd_ctl_api.h"
#include "camera/live_capture.h"
#include "camera/live_hooks.h"
#include "camera/live_view_step.h"
#include "files/file_hooks.h"
#include "imaging/labelling/draw_tools.h"
#include "imaging/pixels/live_view_worlds.h"
#include "machine/lighting_state.h"
#include "machine/machine_hooks.h"
#include "machine/origin_return.h"
#include "model/objects/store_hooks.h"
#include "platform/cocoa/small_controls.h"

Q7N_HOOK_BAG(q7n::camera::LiveViewHooks)
Q7N_HOOK_BAG(q7n::camera::LiveOverlayHooks)
Q7N_HOOK_BAG(q7n::camera::PictureGrabHooks)

namespace q7n::camera {

namespace {

long liveWidth() {
    const Rect r = ::tvRect;
    return r.right - r.left;
}

long liveHeight() {
    const Rect r = ::tvRect;
    return r.bottom - r.top;
}

} // namespace

void registerServices() {
    auto& kinds = hooks::Hooks<machine::CameraKindHooks>::get();
    kinds.sgIdleIdle2 = [] { doSGIdleIdle2(); };
    kinds.sgIdle = [] { SGIdleSonyDV(); };

    // Zoomed objects exist only with the FireWire camera, so a loaded program keeps their flag
    // while one is fitted.
    hooks::Hooks<model::ObjectStoreHooks>::get().isFireWireCamera = [] { return isFWVideo != 0; };

    auto& save = hooks::Hooks<files::CameraFileHooks>::get();
    save.liveViewWidth = [] { return liveWidth(); };
    save.liveViewHeight = [] { return liveHeight(); };

    // The image-side gamma of the labelling tools looks up the capture board's temporary tables.
    auto& drawTools = labelling::drawToolHooks();
    drawTools.getTmpGammaTable = [](float gamma) { return ::getTmpGammaTable(gamma); };
    drawTools.getGPGammaTable = [](float gamma) { return ::getGPGammaTable(gamma); };
    registerDOALServices();
}

void registerDOALServices() {
    // A program load measures the capture phase again and takes the program's own leave-side bits
    // and restraint level; a save stores the restraint level in use.
    hooks::Hooks<files::InspectionFileHooks>::get().resetRunCounters = [] {
        gPCI_CaptureCountFlag = -2;
        gOLTsideLampFFONCount = 0;
    };
    auto& files = hooks::Hooks<files::CameraFileHooks>::get();
    files.setDOALSideFromConfig = [](UInt8 value) { setRestDOAL_USE_NewLeaveSIDE_FromConfig(value); };
    files.setRestrainWhitePercent = [](long level) { gRestrainWhitePercent = SInt32(level); };
    files.restrainWhitePercent = [] { return UInt8(gRestrainWhitePercent); };
}

void registerPoolJobs() {
    registerDOALGammaJob();
    registerMixRedJob();
    registerTurnJob();
}

} // namespace q7n::camera
