#include "app/main_window_shell_steps.h"

#include "platform/base/not_yet.h"

namespace q7n::app {

void SetMenuBar_Vuzo(short) {
    Q7N_NOT_YET("SetMenuBar_Vuzo");
}

void hiliteButton(short, short) {
    Q7N_NOT_YET("hiliteButton");
}

void SwitchSideMain(short) {
    Q7N_NOT_YET("SwitchSideMain");
}

} // namespace q7n::app
