// The automatic move-point adjustment's window ("AutoAdjustMovePoint"), a thin face over the
// shared controller of machine/auto_adjust_move_point.h: it shows the controller's state and hands
// every click to it.
//
// Controls by tag: 1 START/STOP, 2 Cancel, 3 the progress bar, 4 the message, 101 hand every
// position to the NC re-registration, 200 the standard-plate correction switch. The close box asks
// the controller, which refuses while the adjustment runs.
//
// Without the window toolkit the window is missing: "failed to load AutoAdjustMovePoint nib" is
// logged and the controller opens nothing. Main thread only.
#pragma once

#include <QEventLoop>
#include <QWidget>

#include <memory>

#include "machine/auto_adjust_move_point.h"
#include "ui/panels/my_ditl.h"

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;

namespace q7n::machine {

class AutoAdjustMovePointWindow : public ui::MyDITL, public AutoAdjustMovePointView {
public:
    AutoAdjustMovePointWindow();
    ~AutoAdjustMovePointWindow() override;

    void changed() override;
    int runModal() override;
    void endModal(int code) override;
    void orderOut() override;

    QWidget* window() const { return window_.get(); }
    // Whether the modal run is going on.
    bool running() const { return running_ != nullptr; }

private:
    std::unique_ptr<QWidget> window_;
    QProgressBar* progress_ = nullptr;
    QPushButton* start_ = nullptr;
    QLabel* message_ = nullptr;
    QPushButton* posUpdate_ = nullptr;
    QCheckBox* stdPalette_ = nullptr;
    QEventLoop* running_ = nullptr;
};

// The shared window, made on first use (null without the window toolkit).
AutoAdjustMovePointWindow* sharedAutoAdjustMovePointWindow();
// Lets the controller open the window.
void registerAutoAdjustMovePointWindow();

} // namespace q7n::machine
