#include "app/ports_camera.h"

#include "camera/doal_flags.h"
#include "camera/doal_lighting.h"
#include "camera/doal_worlds.h"
#include "camera/live_capture.h"
#include "camera/live_view.h"
#include "camera/shell_port.h"
#include "imaging/pixels/live_view.h"
#include "ui/services/camera_services.h"
#include "ui/window.h"

namespace q7n::app {

void registerCameraPorts() {
    // The global views keep no stage correspondences until they are built: the port's default.
    camera::shellPort().approvalDebugBuffer = [] { ::approvalDebugBuffer(); };

    auto& s = services::cameraServices();
    s.doSetUpRecode = [](WindowRef window, short flag) { doSetUpRecode(window, flag); };
    s.doCloseRecode = [] { doCloseRecode(); };
    s.doSGIdle = [](WindowRef window, short job) { doSGIdle(window, job); };
    s.doSGPause = [] { doSGPause(); };
    s.doSGUnPause = [](short grabs) { doSGUnPause(grabs); };
    s.FWPtpWait = [] { return FWPtpWait(); };
    s.setMyVD = [] { setMyVD(); };
    s.isFWVideo = [] { return isFWVideo != 0; };
    s.isUSB3Video = [] { return isUSB3Video != 0; };
    s.getNowDZoom2 = [] { return gNowDZoom2; };
    s.SwitchWorld = [](long kind) { SwitchWorld(UInt8(kind)); };
    s.SelectDOALWorld = [](GWorldPtr world) { SelectDOALWorld(world); };
    s.setDOAL_USE_MIX_RED = [] { setDOAL_USE_MIX_RED(); };
    s.IsSideWLEDSimultaneousLighting = [] { return IsSideWLEDSimultaneousLighting() != 0; };
}

} // namespace q7n::app
