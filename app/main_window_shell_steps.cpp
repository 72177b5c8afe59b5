#include "app/main_window_shell_steps.h"

#include "platform/base/not_yet.h"

namespace q7n::app {

void SetMenuBar_Vuzo(short) {
    Q7N_NOT_YET("SetMenuBar_Vuzo");
}

void SwitchSideMain(short) {
    Q7N_NOT_YET("SwitchSideMain");
}

void SwitchSide2(short, short) {
    Q7N_NOT_YET("SwitchSide2");
}

void workerModeMenu(runloop::TimerId timer) {
    Q7N_NOT_YET("workerModeMenu");
    // Without the menu there is nothing to wait for: the timer ends here.
    runloop::RunLoop::main().invalidate(timer);
}

} // namespace q7n::app
