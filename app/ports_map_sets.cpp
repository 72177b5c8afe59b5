// The map sets' answers: every loaded program brings its set with it, the Finder's single map file
// replaces the current map, the menu's "Open virtual PCB" opens a virtual board, and the exit drops
// the map so that the machine's own values are what the preference record keeps.
#include "app/ports_board_map.h"

#include "app/unbuilt_port.h"
#include "editor/globalview/map_sets.h"
#include "editor/globalview/vr_screen.h"
#include "files/file_hooks.h"
#include "platform/system/hooks.h"

namespace q7n::app {

void registerMapSetPorts() {
    hooks::Hooks<files::WholeBoardFileHooks>::get().loadVSForFile = [](const FSSpec& file) {
        ::LoadVSForFile(&file);
    };
    auto& map = boardMapPort();
    map.DisposeVRWorlds = [] { ::DisposeVRWorlds(); };
    map.disposeVirtualScreen = [] { ::DisposeVRWorlds(); };
    // A map opened from the Finder is loaded alone, without the making machine's values.
    map.loadVirtualScreen = [](const FSSpec& file) {
        FSSpec copy = file;
        ::loadVirtualScreen(&copy);
    };
    map.LoadVirtualScreen = [](short number) { ::LoadVirtualScreen(number); };
}

} // namespace q7n::app
