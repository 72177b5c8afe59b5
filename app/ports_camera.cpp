#include "app/ports_camera.h"

#include "camera/doal_flags.h"
#include "camera/doal_lighting.h"
#include "camera/doal_worlds.h"
#include "camera/live_capture.h"
#include "camera/live_view.h"
#include "camera/shell_port.h"
#include "imaging/pixels/live_view.h"
#include "ui/window.h"

namespace q7n::app {

void registerCameraPorts() {
    // The global views keep no stage correspondences until they are built: the port's default.
    camera::shellPort().approvalDebugBuffer = [] { ::approvalDebugBuffer(); };
}

} // namespace q7n::app
