// The main window's row of command buttons as the layers below the shell meet it: switching the
// Run, Stop or Pause button on (which switches the other commands of the group off), reading the
// active command (6 run, 7 stop, 8 pause; 0 none), and a button's on state read and set by its
// number under the group rule. The row registers here while the main window
// that built it is open and unregisters when it goes; the run, the machine, the editors and the
// alerts tell the registered row. With none registered nothing is switched and no command is
// active, as on a machine before its main window is up.
//
// Every call to a registered row counts as a call upward (countListenerCall, under
// "commandButtons.<call>"). Registered, called and unregistered on the main thread.
#pragma once

#include "platform/system/listener_list.h"

namespace q7n::ui {

class CommandButtons {
public:
    virtual ~CommandButtons() = default;
    virtual void activeRunButton() = 0;
    virtual void activeStopButton() = 0;
    virtual void activePauseButton() = 0;
    // The active command; with none on the row switches its selection tool on and answers 0.
    virtual short activeCommandJob() = 0;
    // A button's on state (0 off) and setting it.
    virtual short getHilite(short number) = 0;
    virtual void hiliteButton(short number, short state) = 0;
};

// The registered rows, in the order they registered.
q7n::hooks::ListenerList<CommandButtons>& commandButtons();

// Switches the Run (Stop, Pause) button of every registered row on.
void activeRunButton();
void activeStopButton();
void activePauseButton();
// The active command of the first registered row that has one; 0 with none.
short activeCommandJob();
// The button's on state on the first registered row where it is on; 0 with none.
short getHilite(short number);
// Sets the button's on state on every registered row.
void hiliteButton(short number, short state);

} // namespace q7n::ui
