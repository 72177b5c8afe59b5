// The full-automatic repositioning panel ("FullAutoRePos"): a small floating panel from which the
// operator starts and stops a run that re-finds every object and moves it to where it is found,
// with a progress bar and a message line that the run's repositioning step writes. While the
// panel is visible the run works in that mode, so "open" means visible: closing only hides it.
//
// Buttons by tag: 1 Start, 2 Stop. The panel is made on first use and kept for the run (at exit
// the toolkit may already be gone). Main thread only.
#pragma once

#include <QWidget>

#include <memory>

#include "platform/base/mac_types.h"
#include "ui/panels/my_ditl.h"

class QLabel;
class QProgressBar;
class QTimer;

namespace q7n::boardview {

enum : SInt32 { kFullAutoRePosStart = 1, kFullAutoRePosStop = 2 };

class FullAutoRePos : public ui::MyDITL {
public:
    // Registers the instance in gFullAutoRePos and builds the window.
    FullAutoRePos();
    ~FullAutoRePos() override;

    // Progress 0 of 1 with the message "Begin position alignment by a "Start""; true.
    Boolean setUp();
    // setUp, then the window floating, in front and active; 1.
    SInt32 open_FullAutoRePos();
    // The message is a C string in the panels' encoding; one that does not convert shows nothing.
    void DrawProgress(double value, double max, const char* msg);
    void myAction(SInt32 tag);
    // Hides the window when visible and stops the timer.
    void close();
    // The close box: closes, and the window may close.
    Boolean windowShouldClose();
    void timerOpen();
    void timerStop();
    Boolean okJob();

    QWidget* _window() const { return window_.get(); }
    bool timerRunning() const { return timer_ != nullptr; }
    QProgressBar* progress() const { return progress_; }
    QLabel* message() const { return message_; }

private:
    std::unique_ptr<QWidget> window_;
    QProgressBar* progress_ = nullptr;
    QLabel* message_ = nullptr;
    QTimer* timer_ = nullptr;
};

// The one panel, or null before its first opening.
extern FullAutoRePos* gFullAutoRePos;

// Makes the panel when there is none (0 when it cannot be made, as without the window toolkit)
// and opens it; its answer.
SInt32 Open_FullAutoRePos();
// The panel exists and is visible.
Boolean isOpen_FullAutoRePos();
// With the panel visible: shows value of max and the message; true. Otherwise false.
Boolean _DrawProgress_FullAutoRePos(SInt32 value, SInt32 max, const char* msg);

} // namespace q7n::boardview
