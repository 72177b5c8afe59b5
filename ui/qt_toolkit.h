// The window toolkit's side of the seams the lower layers wait on: one application-wide event
// filter feeding the input state, the pump of the polling loops, the event source of the event
// calls, window titles, the screen's overlay world, the pop-up menus, and the alert panels, sounds
// and file dialogs (ui/qt_alerts.h). Registered once at
// start-up, after the Qt application object exists; main thread only.
#pragma once

#include <string>
#include <string_view>

#include "platform/base/mac_types.h"
#include "platform/toolbox/quickdraw_types.h"

namespace q7n::ui {

// Registers everything above. Calling it again does nothing.
void registerQtToolkit();
// Takes it all away again (the headless state); for tests and the end of the run.
void unregisterQtToolkit();

// The older virtual key code of a Qt key (ANSI layout), -1 for a key without one. The Control
// key counts as Command and Meta as Control, as the main window takes them. A digit of the keypad
// (keypad set) has the keypad's own code, 0x52 for 0 to 0x5C for 9.
int qtKeyToKeyCode(int qtKey, bool keypad = false);

// Gives the window's controls their idle time. Qt blinks carets and runs its controls on its own
// timers; the idle time only lets it deliver what is due, whatever the window.
void idleControls(WindowRef window);

// The title a window of the window model carries itself (UTF-8), shown on its widget when it has
// one. The main window's title goes through its glue (ui/window_glue.h), which comes here only
// while no newer window shows it. Without the toolkit there are no titles.
void setOwnWindowTitle(WindowRef window, std::string_view title);
std::string ownWindowTitle(WindowRef window);

} // namespace q7n::ui
