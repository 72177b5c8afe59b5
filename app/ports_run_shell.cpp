// Fills the run's questions about the shell's transient warning with the warning window itself, and
// the shell's camera services with the up-down camera (the camera fills no switchboard slot of its
// own; the application's lamps still ask there).
#include "app/ports_run_shell.h"

#include "camera/up_down_cam.h"
#include "inspection/shell_port.h"
#include "ui/message_window.h"

namespace q7n::app {

void registerRunShellPorts() {
    auto& shell = inspection::shellPort();
    shell.OpenWarningMessage = [](const char* text) { ui::OpenWarningMessage(text); };
    shell.SetStopMessageTick = [](long ticks) { ui::SetStopMessageTick(ticks); };
    shell.CloseWarningMessage = [] { ui::CloseWarningMessage(); };
}

} // namespace q7n::app
