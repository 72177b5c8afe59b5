/*
 * Holds the process's one current-map state and tells whether that map can serve the live frames.
 */
#include "camera/virtual_screen.h"

#include "imaging/pixels/live_view_worlds.h"

namespace q7n::camera {

CurrentMap& currentMap() {
    static CurrentMap map;
    return map;
}

bool virtualScreenServes() {
    const VRScreen* map = currentMap().vrscreenptr;
    return map != nullptr && map->swapOff == 0 && gVDWorld != nullptr;
}

} // namespace q7n::camera
