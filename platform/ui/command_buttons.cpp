#include "platform/ui/command_buttons.h"

namespace q7n::ui {

q7n::hooks::ListenerList<CommandButtons>& commandButtons() {
    static q7n::hooks::ListenerList<CommandButtons> rows;
    return rows;
}

void activeStopButton() {
    commandButtons().tellAll("commandButtons.activeStopButton",
                             [](CommandButtons& r) { r.activeStopButton(); });
}

void activePauseButton() {
    commandButtons().tellAll("commandButtons.activePauseButton",
                             [](CommandButtons& r) { r.activePauseButton(); });
}

short activeCommandJob() {
    short job = 0;
    commandButtons().anyAnswers("commandButtons.activeCommandJob", [&](CommandButtons& r) {
        job = r.activeCommandJob();
        return job != 0;
    });
    return job;
}

} // namespace q7n::ui
