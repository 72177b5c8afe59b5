// The keys and clicks that reach the main window's board view and its older button row, the menu
// command of a command key, the supervisor window and the user levels.
//
// The command row, the selection, the user level, the preferences, the run, the program files and
// the password panel are called directly; what the parts of the machine not built yet would do
// (the NC teaching, the object editors, the A/B sequences, the LAN link, the supervisor window) is
// asked of the application's bags of unbuilt subsystems (unbuilt_port.h), each slot answering as
// the machine does without that part. Main thread only.
#pragma once

#include <string>

#include "platform/base/mac_types.h"
#include "platform/toolbox/events.h"
#include "platform/toolbox/quickdraw_types.h"

struct OBJ;

// Set while a click in the main window is handled: the board view leaves out its cross lines.
extern SInt16 aLockCross;
// The user level to return to when operator mode ends.
extern SInt32 gLastProtectMode;

namespace q7n::app {

// The password panel: true when the operator typed the master password.
bool masterPasswordTyped();

// The key handling of the main window; the record's modifiers may be changed. Answers 0.
short MainVuzoKeyDownMain(EventRecord* event);
// The four-character menu command of an upper-case letter; 0 for anything else.
UInt32 GetMenuCommandFromKey(UInt16 c);
// A click on the main window: global point, click count less one.
void MainVuzoMouseDownMain(Point where, short clicks);
// Opens the supervisor window when allowed.
void EngineerMenuAction();
// 1 operator, 2 programmer, 3 supervisor; anything else changes nothing.
void ChangeProtectMode(short type);
// Ends operator mode (only at level 1).
void LeaveOperationMode();

// Tests: the mouse handling's statics back to their start values.
void resetMainClickState();

} // namespace q7n::app
