// The calibration windows' frame: its close box tells the window's owner first, then lets the window
// close, so that an owner waiting on the window ends its run as Cancel does.
#pragma once

#include <QCloseEvent>
#include <QDialog>

#include <functional>

namespace q7n::calibration {

class ClosingDialog final : public QDialog {
public:
    std::function<void()> closed;

protected:
    void closeEvent(QCloseEvent* event) override {
        if (closed) closed();
        event->accept();
    }
};

} // namespace q7n::calibration
