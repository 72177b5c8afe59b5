#include "app/ports_board_map.h"

#include "camera/live_hooks.h"
#include "editor/globalview/virtual_camera.h"
#include "platform/system/hooks.h"

namespace q7n::app {

// Every frame the camera path delivers goes through the virtual camera first: with a whole-board
// map loaded it is the map's view at the stage's position.
void registerVirtualCameraPort() {
    q7n::hooks::Hooks<q7n::camera::LiveViewHooks>::get().swap2VRScreen = [] {
        return short(swap2VRScreen());
    };
}

} // namespace q7n::app
