// The aging test's window "AgingPane": a floating panel of static texts (items 1 to 15) and the
// Start, Stop and Clear buttons (push buttons 1 to 3), a button that opens the parameter sheet (edit
// texts 1 to 5, closed by the button with tag 100), and the repeating 0.1 s timer that runs the
// test's interval pass. The panel only copies what the test object (machine/aging_test.h) holds
// onto its controls; one controller for the run, made on first use.
#pragma once

#include <QPoint>
#include <QPointer>
#include <QTimer>

#include <memory>

#include "ui/panels/my_ditl.h"

class QDialog;
class QWidget;

namespace q7n::machine {

class AgingPane : public ui::MyDITL {
public:
    static constexpr int kParamButtonTag = 4; // opens the parameter sheet
    static constexpr int kSheetDoneTag = 100;

    AgingPane();
    ~AgingPane() override;

    QWidget* _window() const { return window_.get(); }
    QDialog* sheet() const { return window2_.get(); }
    bool timerRunning() const { return timer_ != nullptr; }

    // Raises the panel (timer started); 1.
    int open_AgingPane();
    int setUp();
    int okJob();
    void timerOpen();
    void timerStop();
    void timerLoop();
    // Orders the panel out and closes the test object; the timer stops in any case.
    void close();
    // A control of the panel: push buttons go to the test object.
    void myAction(QObject* sender);
    // The parameter sheet, run modally until its tag 100 button.
    void myAction2();
    void myAction3(QObject* sender);
    // Copies the test object's texts, colours and default button onto the controls.
    void refresh();
    // Keeps the mouse pointer inside the panel's frame.
    void keepPointer();

private:
    std::unique_ptr<QWidget> window_;
    std::unique_ptr<QDialog> window2_;
    QPointer<QTimer> timer_;
    QPoint remembered_;
    bool hasRemembered_ = false;
};

// The one controller; null (after "failed to load AgingPane nib" in the log) without a window
// toolkit.
AgingPane* sharedAgingPane();
// Makes the controller once and opens the panel; the panel, or null.
QWidget* Open_AgingPane();
bool isOpen_AgingPane();
// The service menu's entry: a new test object with its window.
void openAgingTest();

// Fills the aging test's window, up-down camera and focus adjustment slots.
void registerAgingPane();

} // namespace q7n::machine
