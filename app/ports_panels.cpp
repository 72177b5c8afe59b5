// The panels' questions upward, each answered by its owner: the menu bar brings the eject menu up
// to date.
#include "app/ports_panels.h"

#include "app/menu_dispatch.h"
#include "ui/panels/toggle_button.h"

namespace q7n::app {

void registerPanelsPorts() {
    ui::toggleButtonHooks().adjustEjectMenu = [] { adjustEjectMenu(); };
}

} // namespace q7n::app
