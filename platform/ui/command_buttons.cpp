/*
 * Passes calls from the lower layers on to the command rows registered in one shared list. The
 * switching calls reach every row through tellAll; the two queries use anyAnswers, whose callback
 * stores its answer in a captured local and returns whether it is non-zero.
 */
#include "platform/ui/command_buttons.h"

namespace q7n::ui {

q7n::hooks::ListenerList<CommandButtons>& commandButtons() {
    static q7n::hooks::ListenerList<CommandButtons> rows;
    return rows;
}

void activeRunButton() {
    commandButtons().tellAll("commandButtons.activeRunButton",
                             [](CommandButtons& r) { r.activeRunButton(); });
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
    // A row that answers 0 returns false and the search goes on, so rows answering 0 and then 7
    // give 7.
    commandButtons().anyAnswers("commandButtons.activeCommandJob", [&](CommandButtons& r) {
        job = r.activeCommandJob();
        return job != 0;
    });
    return job;
}

short getHilite(short number) {
    short state = 0;
    commandButtons().anyAnswers("commandButtons.getHilite", [&](CommandButtons& r) {
        state = r.getHilite(number);
        return state != 0;
    });
    return state;
}

void hiliteButton(short number, short state) {
    commandButtons().tellAll("commandButtons.hiliteButton",
                             [&](CommandButtons& r) { r.hiliteButton(number, state); });
}

} // namespace q7n::ui
