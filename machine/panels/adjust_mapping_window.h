// The mapping adjustment window ("AdjustMappingMovePoint") over the adjustment of
// machine/adjust_mapping.h: modal, floating, shown while the sampling run of the standard plate
// waits for the operator. Keys: N next mark, B previous, the arrows shift the current mark's
// correction (by 5 with Option, else 1). Controls by tag: 1 update (asks "Are you sure to update
// this value?" and ends on OK), 100 next, 101 previous, 200/201 X + and -, 300/301 Y - and +; the
// message field shows "%d/%d" or "Area over!". The close box ends the run as the update does. A
// 0.1 s timer keeps the live view with its cross lines running. Main thread only.
#pragma once

#include <QWidget>

#include "machine/adjust_mapping.h"

class QEventLoop;
class QLabel;
class QTimer;

namespace q7n::machine {

class AdjustMappingWindow : public QWidget {
public:
    AdjustMappingWindow();

    // Runs the adjustment of the marks modally; the code it ended with (1).
    int open_AdjustMappingMovePoint(int n, int row, int* x, int* y, int* xx, int* yy);
    // One action as the window carries it out: the model's action, the message, one refresh.
    void myActionByTag(int tag, bool option);
    // The live view with its cross lines, once.
    void IdleTimer();

    AdjustMappingMovePoint& model() const { return sharedAdjustMappingMovePoint(); }
    QLabel* messageField() const { return message_; }
    QTimer* idleTimer() const { return timer_; }
    bool running() const { return running_ != nullptr; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void end(int code);

    QLabel* message_ = nullptr;
    QTimer* timer_ = nullptr;
    QEventLoop* running_ = nullptr;
};

// The shared window, made on first use and kept for the run; null without the window toolkit.
AdjustMappingWindow* sharedAdjustMappingWindow();
// Runs the adjustment window over the marks; 0 when there is no window.
int Open_AdjustMappingMovePoint(int n, int row, int* x, int* y, int* xx, int* yy);
// The sampling run's adjustment step opens this window.
void registerAdjustMapping();

} // namespace q7n::machine
