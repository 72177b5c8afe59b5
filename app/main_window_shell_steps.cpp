#include "app/main_window_shell_steps.h"

#include "platform/base/not_yet.h"

namespace q7n::app {

void SetMenuBar_Vuzo(short) {
    Q7N_NOT_YET("SetMenuBar_Vuzo");
}

void SwitchSideMain(short) {
    Q7N_NOT_YET("SwitchSideMain");
}

void initButtons2() {
    Q7N_NOT_YET("initButtons2");
}

void setRelativePosition2(const Rect&) {
    Q7N_NOT_YET("setRelativePosition2");
}

void rePositionCellButtons() {
    Q7N_NOT_YET("rePositionCellButtons");
}

void SwitchSide2(short, short) {
    Q7N_NOT_YET("SwitchSide2");
}

void MainVuzoKeyDownMain(EventRecord*) {
    Q7N_NOT_YET("MainVuzoKeyDownMain");
}

void workerModeMenu(runloop::TimerId timer) {
    Q7N_NOT_YET("workerModeMenu");
    // Without the menu there is nothing to wait for: the timer ends here.
    runloop::RunLoop::main().invalidate(timer);
}

} // namespace q7n::app
