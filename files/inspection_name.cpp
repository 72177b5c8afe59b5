/*
 * Asks the variation menu for a name first and falls back to the window toolkit's title.
 */
#include "files/inspection_name.h"

#include <cstdint>

#include "files/variation_menu.h"
#include "platform/qd/view_ports.h"
#include "platform/system/text_encoding.h"
#include "platform/toolbox/window_toolkit.h"

namespace q7n::files {

std::string GetInspectionName(WindowRef window, short mode) {
    if (window != nullptr && window == gMainWin) {
        // Zeroed so that a buffer left unwritten reads as no name and the title is used.
        char name[256] = {};
        getVariationName(name, sizeof name, std::uint32_t(mode));
        if (name[0] != 0) return GetNSStringFromCString(name);
    }
    return hooks::Hooks<WindowToolkitHooks>::get().windowTitle(window);
}

} // namespace q7n::files
