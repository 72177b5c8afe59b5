/*
 * Blocks its caller in a nested event loop on the stack while a repeating QTimer stands in for the
 * idle step.
 */
#include "ui/panels/modal_window.h"

#include <QEventLoop>
#include <QTimer>
#include <QWidget>

#include "platform/system/run_loop.h"

namespace q7n::ui {

int runModalWindow(QWidget& window, QEventLoop*& running, int idleMillis,
                   const std::function<void()>& shown) {
    QTimer rounds;
    if (idleMillis > 0) {
        rounds.setInterval(idleMillis);
        QObject::connect(&rounds, &QTimer::timeout, &window,
                         [] { runloop::RunLoop::main().fireDueTimers(); });
        rounds.start();
    }
    window.setWindowModality(Qt::ApplicationModal);
    window.show();
    window.raise();
    window.activateWindow();
    if (shown) shown();
    QEventLoop loop;
    // Set only after shown has returned, so shown cannot end the loop through it; it is cleared
    // before the loop is destroyed.
    running = &loop;
    const int code = loop.exec();
    running = nullptr;
    rounds.stop();
    return code;
}

} // namespace q7n::ui
