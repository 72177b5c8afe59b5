// The one alert seam: how an alert reaches the operator.
//
// The alert calls (platform/ui/alerts.h, and the few below that services of the lower layers
// use) decide what a panel says, which buttons it has and what each button returns; the window
// toolkit above (Qt) shows it modally and reports the button pressed, by filling the slots of
// AlertHooks at start-up. Without a toolkit (tools, headless runs) an alert is reported to the log
// and answered with its default button, so that nothing waits for an operator who is not there.
//
// While a panel is open the toolkit keeps the main run loop's timers firing
// (q7n::runloop::RunLoop::main().fireDueTimers(), platform/system/run_loop.h): the alerts that
// keep the idle step running do it through such a timer, and the timer may end the panel early
// through its ModalSession.
#pragma once

#include <string>
#include <vector>

#include "platform/base/mac_types.h"
#include "platform/system/hooks.h"

namespace q7n::ui {

// The alert styles of the toolkit.
enum class AlertStyle { Warning = 0, Informational = 1, Critical = 2 };

struct AlertButton {
    std::string title; // UTF-8
    int code;          // what the alert call returns when this button is pressed
};

struct AlertPanel {
    std::string title;       // empty: the toolkit's own
    std::string message;     // UTF-8
    std::string informative; // the smaller text under the message; empty for every alert here
    AlertStyle style = AlertStyle::Warning;
    std::string icon;                 // an image of the resources ("stopIcon.png"), or empty
    std::vector<AlertButton> buttons; // the first is the default button (return key)
    // The older toolkit alerts (error, note, caution) keep the controller's serial events flowing
    // while they are open, in the toolkit's own way.
    bool keepsSerialEvents = false;
    // Escape presses the last button (when there is more than one).
    bool escapeOnLastButton = false;
};

// The run of one modal panel; a timer firing inside it may end it with a code.
class ModalSession {
public:
    void stop(int code) {
        stopped_ = true;
        code_ = code;
    }
    bool stopped() const { return stopped_; }
    int code() const { return code_; }

private:
    bool stopped_ = false;
    int code_ = 0;
};

class MyErrorWindow;

// The headless answers: the panel reported, its default button (the session's code when a timer
// stopped it); the error window answered by its session's code.
int headlessRunModal(const AlertPanel& panel, ModalSession& session);
int headlessRunErrorWindow(MyErrorWindow& window, ModalSession& session);

struct AlertHooks {
    static constexpr const char* kHookBag = "platform.alerts";
    template <class Sig> using Slot = q7n::hooks::Slot<Sig>;

    // Shows the panel modally until a button is pressed or the session is stopped; returns the
    // pressed button's code, or the session's code when it was stopped. Main thread.
    Slot<int(const AlertPanel& panel, ModalSession& session)> runModal{"runModal", headlessRunModal};
    // Shows the large error window (platform/ui/big_error_window.h) modally until its session is
    // stopped (its OK button calls window.okAction()); returns the session's code.
    Slot<int(MyErrorWindow& window, ModalSession& session)> runErrorWindow{"runErrorWindow",
                                                                           headlessRunErrorWindow};
};

} // namespace q7n::ui

extern template class q7n::hooks::Hooks<q7n::ui::AlertHooks>;

namespace q7n::alerts {

// Shows the panel in a session of its own; the button's code.
int present(const ui::AlertPanel& panel);
// The toolkit's error and note panels: the message, one OK button, the serial events kept.
void toolkitMessage(const std::string& message, ui::AlertStyle style);
// The same for a Pascal string of the program's 8-bit text; a text of length 0 or above 253
// shows nothing.
void toolkitPascal(ConstStr255Param text, ui::AlertStyle style);
// The numbered text as the toolkit looks it up: the key "STR<list>_<index>" of the alert string
// table first, else the numbered string list.
std::string numberedText(short list, short index);
// A title of the alert string table, or the given text when the table lacks it.
std::string alertTableText(const char* key, const char* fallback);
// The program's 8-bit text as shown.
std::string shownText(const char* text);

} // namespace q7n::alerts

// An error panel with the numbered text (list and index as in getCStrings).
void doError(short list, short index);
// An error panel with the text, not logged here.
void doStopAlert2(ConstStr255Param text);

namespace q7n {

// Shows a modal alert with a title, a message and up to three buttons (an empty title hides a
// button; an empty default gives "OK"); returns 1 for the default button, 0 for the alternate,
// -1 for the other.
int runAlertPanel(const char* title, const char* message, const char* defaultButton,
                  const char* alternateButton, const char* otherButton);

} // namespace q7n
