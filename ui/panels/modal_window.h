// A window run as the application's modal window, the way the panels of the program do it.
#pragma once

#include <functional>

class QEventLoop;
class QWidget;

namespace q7n::ui {

// Shows window application-modal in front of the others and runs a nested event loop until the
// window's commands exit it; running points at that loop meanwhile (so the commands can reach
// it, and a second opening can see one is running) and is null again afterwards. With
// idleMillis above 0 the run loop's due timers fire that often meanwhile, as the main loop's idle
// step would do. shown runs once the window is up, before the loop starts. Answers the loop's
// exit code; the window stays shown, for the caller to read and hide.
int runModalWindow(QWidget& window, QEventLoop*& running, int idleMillis = 0,
                   const std::function<void()>& shown = {});

} // namespace q7n::ui
