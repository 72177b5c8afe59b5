// How an alert reaches the operator: the presentation interface of the alert panels.
//
// The alert calls of this layer (alerts.h) decide what a panel says, which buttons it has and
// what each button returns; the window toolkit above (Qt) shows it modally and reports the
// button pressed. The toolkit registers its presenter at start-up. Without one (tools, headless
// runs) an alert is written to the log and answered with its default button, so that nothing
// waits for an operator who is not there.
//
// While a panel is open the presenter keeps the main run loop's timers firing
// (q7n::runloop::RunLoop::main().fireDueTimers(), platform/system/run_loop.h): the alerts that
// keep the idle step running do it through such a timer, and the timer may end the panel early
// through its ModalSession.
#pragma once

#include <string>
#include <vector>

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

class AlertPresenter {
public:
    virtual ~AlertPresenter() = default;
    // Shows the panel modally until a button is pressed or the session is stopped; returns the
    // pressed button's code, or the session's code when it was stopped.
    virtual int runModal(const AlertPanel& panel, ModalSession& session) = 0;
    // Shows the large error window modally until its session is stopped (its OK button calls
    // window.okAction()); returns the session's code.
    virtual int runErrorWindow(MyErrorWindow& window, ModalSession& session) = 0;
};

// Registers the toolkit's presenter (null returns to the headless one). Main thread.
void setAlertPresenter(AlertPresenter* presenter);
AlertPresenter& alertPresenter();

} // namespace q7n::ui
