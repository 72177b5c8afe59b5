#include "app/main_window_shell_steps.h"

#include "app/menu_dispatch.h"
#include "platform/base/not_yet.h"

namespace q7n::app {

void SetMenuBar_Vuzo(short layout) {
    mainMenus().SetMenuBar_Vuzo(layout);
}

void workerModeMenu(runloop::TimerId timer) {
    // The timer goes on while the button that started it is still down.
    if (mainMenus().workerModeMenu()) runloop::RunLoop::main().invalidate(timer);
}

} // namespace q7n::app
