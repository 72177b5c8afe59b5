// The map sets' answer: every loaded program brings its set with it.
#include "app/ports_board_map.h"

#include "editor/globalview/map_sets.h"
#include "files/file_hooks.h"
#include "platform/system/hooks.h"

namespace q7n::app {

void registerMapSetPorts() {
    hooks::Hooks<files::WholeBoardFileHooks>::get().loadVSForFile = [](const FSSpec& file) {
        ::LoadVSForFile(&file);
    };
}

} // namespace q7n::app
