// The panels' questions upward, each answered by its owner: the menu bar brings the eject menu up
// to date, and the camera steps the live view while a setting is previewed.
#include "app/ports_panels.h"

#include "app/menu_dispatch.h"
#include "camera/live_view.h"
#include "model/panels/camera_port.h"
#include "ui/panels/toggle_button.h"

namespace q7n::app {

void registerPanelsPorts() {
    ui::toggleButtonHooks().adjustEjectMenu = [] { adjustEjectMenu(); };
    model::cameraPort().doSGIdle = [](WindowRef window, short job) { doSGIdle(window, job); };
}

} // namespace q7n::app
