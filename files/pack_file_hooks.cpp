// The program files' side of packs: the repairs after a load and the save guard while a pack is
// open.
#include <string>

#include "files/file_hooks.h"
#include "files/program_file.h"
#include "model/shell_state.h"
#include "model/stamps/pack_editing.h"
#include "model/stamps/pack_geometry.h"
#include "platform/toolbox/window_toolkit.h"

namespace q7n::files {

void plainPackHaveToZoom(std::uint32_t featureWord, bool editReferences) {
    long converted = 0;
    PackHaveToZoom(long(featureWord), &converted, editReferences);
    if (converted == 0) return;
    auto& window = q7n::hooks::Hooks<MainWindowFileHooks>::get();
    WindowRef main = gMainWin;
    window.titleWindow(main,
                       q7n::hooks::Hooks<q7n::WindowToolkitHooks>::get().windowTitle(main) + "(AnglePack)");
    gFs.name[0] = 0;
}

bool plainSymbolEditingAllowsSave() {
    return CheckSymbolEditingBeforeSave() == 0;
}

} // namespace q7n::files
