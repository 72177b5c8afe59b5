// The number input window ("InputNumVuzo"): one integer, with an optional message, asked at the
// mouse position and run modally. OK answers the typed number; Cancel and the close box answer
// that nothing was entered and leave the caller's number as it was. The number is not limited
// here: each caller limits its own.
//
// One shared window, made on first use and kept. Main thread only.
#pragma once

#include <memory>

#include "ui/panels/my_ditl.h"

class QDialog;
class QEventLoop;

namespace q7n::calibration {

// Tags of the window's controls.
enum : int {
    kInputNumOK = 1,
    kInputNumCancel = 2,
    kInputNumField = 3,
    kInputNumMessage = 4,
};

class InputNumVuzo : public ui::MyDITL {
public:
    InputNumVuzo();
    ~InputNumVuzo() override;

    // Runs the window from `number` with `message` (null for none); true when OK was pressed,
    // the number then in num().
    bool open_InputNumVuzo(long number, const char* message);
    long num() const { return num_; }
    QDialog* window() const { return window_.get(); }

    // A control's action by its tag (3 takes the field's number).
    void myAction(int tag);

private:
    void endRun(int code);

    std::unique_ptr<QDialog> window_;
    QEventLoop* loop_ = nullptr;
    long num_ = 0;
    long num2_ = 0;
};

// The shared window, null before its first use.
InputNumVuzo* sharedInputNumVuzo();

// 1 when OK was pressed (then *value is the number entered), else 0 with *value unchanged.
int inputNumVuzoWithTitle(long* value, const char* message);
int inputNumVuzo(long* value);
// Starts from `value`; whether OK was pressed.
int inputNumVuzo(long value, const char* message);

} // namespace q7n::calibration
