// The window toolkit's side of the alert seam: a Qt message box (never the desktop's native one,
// so that tests can drive it) shows every alert panel, the alert sound is the terminal bell, and
// the file dialogs are Qt's own. Registered with the rest of the toolkit at start-up
// (registerQtToolkit); main thread only.
//
// While a panel is open the main run loop's due timers keep firing, so that an alert's 0.1 s
// timer serves the controller line and may end the panel through its session. The panel sits
// 30 points right of the screen's available area and 50 points below its top, above the other
// windows; with more than one button, Escape presses the last one.
//
// Headless (the "offscreen" and "minimal" platforms, or no terminal) the bell is silent.
#pragma once

namespace q7n::ui {

void registerQtAlerts();
void unregisterQtAlerts();

} // namespace q7n::ui
