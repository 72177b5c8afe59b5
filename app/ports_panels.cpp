// The panels' questions upward, each answered by its owner: the camera steps the live view while a
// setting is previewed.
#include "app/ports_panels.h"

#include "camera/live_view.h"
#include "model/panels/camera_port.h"

namespace q7n::app {

void registerPanelsPorts() {
    model::cameraPort().doSGIdle = [](WindowRef window, short job) { doSGIdle(window, job); };
}

} // namespace q7n::app
