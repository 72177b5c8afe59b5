// Fills the run's questions about the shell's transient warning with the warning window itself.
#include "app/ports_warning.h"

#include "inspection/shell_port.h"
#include "ui/message_window.h"

namespace q7n::app {

void registerWarningPorts() {
    auto& shell = inspection::shellPort();
    shell.OpenWarningMessage = [](const char* text) { ui::OpenWarningMessage(text); };
    shell.SetStopMessageTick = [](long ticks) { ui::SetStopMessageTick(ticks); };
    shell.CloseWarningMessage = [] { ui::CloseWarningMessage(); };
}

} // namespace q7n::app
