// The IC type store's progress bar: a bar on the main window over the message line (button 9),
// inset by 2 on each side, while a stamp's recorded objects are judged again.
#include <QPointer>
#include <QProgressBar>
#include <QWidget>

#include "app/command_row.h"
#include "app/main_window_controller.h"
#include "app/ports_ic.h"
#include "checks/chip/ic_type_store.h"
#include "model/shell_state.h"
#include "platform/toolbox/quickdraw.h"

namespace q7n::app {

namespace {

// The one bar; QPointer forgets it when the main window takes it down with itself.
QPointer<QProgressBar>& icStoreProgressBar() {
    static QPointer<QProgressBar> bar;
    return bar;
}

void removeICStoreProgressBar() {
    auto& bar = icStoreProgressBar();
    delete bar.data();
    bar = nullptr;
}

void showICStoreProgressBar(int max) {
    removeICStoreProgressBar();
    QWidget* window = myMainWinQ7N != nullptr ? myMainWinQ7N->window() : nullptr;
    if (window == nullptr) return;
    Rect r{};
    getButtonRect(kButtonMessageLine, &r);
    InsetRect(&r, 2, 2);
    auto* bar = new QProgressBar(window);
    bar->setRange(0, max);
    bar->setValue(0);
    bar->setTextVisible(false);
    bar->setGeometry(r.left, r.top, r.right - r.left, r.bottom - r.top);
    bar->show();
    bar->raise();
    bar->repaint();
    icStoreProgressBar() = bar;
}

void setICStoreProgressBar(int value) {
    QProgressBar* bar = icStoreProgressBar().data();
    if (bar == nullptr) return;
    bar->setValue(value);
    // The re-check holds the main thread: the window shows each step at once.
    bar->repaint();
}

} // namespace

void registerICStorePorts() {
    auto& h = chip::icStoreHooks();
    h.showICStoreProgress = [](int max) { showICStoreProgressBar(max); };
    h.setICStoreProgress = [](int value) { setICStoreProgressBar(value); };
    h.removeICStoreProgress = [] { removeICStoreProgressBar(); };
}

} // namespace q7n::app
