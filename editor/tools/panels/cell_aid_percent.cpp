// The cell-aid retry percentage panel. The preference field is the only copy of the value: the
// field loads from it on every opening and writes back on every change, so no close can lose one.
#include "editor/tools/panels/cell_aid_percent.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QSpinBox>
#include <QWidget>

#include "model/settings/prefers.h"
#include "platform/log/debug_log.h"
#include "platform/toolbox/input_state.h"

namespace q7n::edit {
namespace {

// A stored 0 stands for "not set", so a 0 entered in the field is kept as 0 but shows as 10 at the
// next opening.
constexpr SInt32 kDefaultPercent = 10;

bool& panelOpen() {
    static bool open = false;
    return open;
}

HS_CellAidAidPercent*& sharedController() {
    static HS_CellAidAidPercent* controller = nullptr;
    return controller;
}

} // namespace

HS_CellAidAidPercent::HS_CellAidAidPercent() {
    // Widgets need an application. Leaving here keeps window_ and value_ null, which the other
    // methods test before using them.
    if (!QApplication::instance()) {
        DebugPrintfWithTime("failed to load HS_CellAidAidPercent nib");
        return;
    }
    // The window has no parent and the controller does not delete it, so whoever replaces the
    // controller must delete both.
    auto* window = new QWidget(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint);
    window->setObjectName(QStringLiteral("HS_CellAidAidPercent"));
    window->setWindowTitle(QStringLiteral("HS_CellAidAidPercent"));
    window->setFixedSize(180, 56);
    // Lets the controller handle the close box of a plain QWidget without a subclass.
    window->installEventFilter(this);
    auto* label = new QLabel(QStringLiteral("%"), window);
    label->setGeometry(130, 18, 30, 20);
    // A child of the window, deleted with it; the bare pointer is good only as long as the window
    // lives.
    value_ = new QSpinBox(window);
    value_->setGeometry(20, 16, 100, 24);
    value_->setRange(0, 100);
    value_->setProperty("tag", 1);
    window_ = window;
}

HS_CellAidAidPercent* HS_CellAidAidPercent::shared() {
    return sharedController();
}

int HS_CellAidAidPercent::open_HS_CellAidAidPercent_Win() {
    if (!window_) return 0;
    const Point mouse = input::inputState().mouse();
    window_->move(mouse.h, mouse.v);
    window_->show();
    window_->raise();
    window_->activateWindow();
    // The value is loaded before the observer is connected, so the first load cannot count as a
    // change.
    paramLoad();
    prepareObserver();
    return 0;
}

int HS_CellAidAidPercent::show_HS_CellAidAidPercent_Win() {
    if (!window_) return 0;
    window_->show();
    window_->raise();
    window_->activateWindow();
    return 1;
}

void HS_CellAidAidPercent::paramLoad() {
    if (!value_) return;
    const SInt32 stored = prefs::read<SInt32>(kPrefCellAidRetryPercent);
    // Loading must not write. Once the observer is connected, showing 10 for a stored 0 would
    // otherwise put 10 into the record.
    const QSignalBlocker quiet(value_);
    value_->setValue(stored == 0 ? kDefaultPercent : stored);
}

void HS_CellAidAidPercent::prepareObserver() {
    // Connects once per controller; a second connection would write each change twice.
    if (!value_ || observing_) return;
    observing_ = true;
    QObject::connect(value_, &QSpinBox::valueChanged, this,
                     [](int value) { prefs::write<SInt32>(kPrefCellAidRetryPercent, SInt32(value)); });
}

// Only hides the window. It and the controller live on until the next opening replaces them, and
// clearing the flag is what lets that opening through.
bool HS_CellAidAidPercent::windowShouldClose() {
    if (window_) window_->hide();
    panelOpen() = false;
    return true;
}

bool HS_CellAidAidPercent::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_ && event->type() == QEvent::Close) {
        // The event is refused and swallowed, so Qt does not close the window itself;
        // windowShouldClose has hidden it already.
        event->ignore();
        windowShouldClose();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

int Open_HS_CellAidAidPercent_Win(void*) {
    if (panelOpen()) return 0;
    panelOpen() = true;
    // Each opening makes a new controller, which becomes the shared one; the old one's window goes
    // with it.
    if (HS_CellAidAidPercent* old = sharedController()) {
        // The window goes first, while the controller that holds its pointer and filters its
        // events still exists.
        if (old->mWindow()) delete old->mWindow();
        delete old;
    }
    sharedController() = new HS_CellAidAidPercent();
    return sharedController()->open_HS_CellAidAidPercent_Win();
}

bool isOpen_HS_CellAidAidPercent_Win() {
    return panelOpen();
}

} // namespace q7n::edit
