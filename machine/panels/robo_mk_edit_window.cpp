// The robot marker editor's window. Every click and edit goes to the headless editor, which tells
// the window what to show through its slots.
#include "machine/panels/robo_mk_edit_window.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <tuple>
#include <utility>

#include "machine/robo_mk_edit.h"
#include "platform/log/debug_log.h"
#include "platform/system/text_encoding.h"

namespace q7n::machine {

namespace {

constexpr int kRoboMKTimerMillis = 100;

// The text is copied into the QString before the local buffer goes out of scope.
QString roboMKText(const char* key) {
    char text[512];
    return QString::fromUtf8(GetCStringsByKey(key, text));
}

} // namespace

// Builds the controls but leaves the timer stopped; showPanel() starts it.
RoboMKEditWindow::RoboMKEditWindow()
    : QWidget(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint), timer_(new QTimer(this)) {
    setObjectName("RoboMKEdit");
    setWindowTitle(roboMKText("Robot marker"));
    auto* grid = new QGridLayout(this);
    auto* instruction = new QLabel(roboMKText("After marker adjustment, please push the NEXT button."), this);
    instruction->setProperty("tag", 6);
    instruction->setWordWrap(true);
    grid->addWidget(instruction, 0, 0, 1, 3);
    auto* progress = new QProgressBar(this);
    progress->setProperty("tag", 5);
    progress->setRange(0, 4);
    // Shows the value and the maximum, for example 2/4.
    progress->setFormat("%v/%m");
    grid->addWidget(progress, 1, 0, 1, 3);
    int line = 2;
    for (const auto& [title, tag] : {std::pair{"Offset X", 3}, std::pair{"Offset Y", 4}}) {
        grid->addWidget(new QLabel(roboMKText(title), this), line, 0);
        auto* edit = new QLineEdit(QStringLiteral("0"), this);
        edit->setProperty("tag", tag);
        grid->addWidget(edit, line, 1, 1, 2);
        // textEdited is not sent by setText(), so the reset to 0 in showPanel() does not reach the
        // editor as an edit.
        connect(edit, &QLineEdit::textEdited, this, [this, t = tag] { offsetsEdited(t); });
        ++line;
    }
    for (const auto& [title, tag, column] : {std::tuple{"Cancel", 2, 1}, std::tuple{"NEXT", 1, 2}}) {
        auto* b = new QPushButton(roboMKText(title), this);
        b->setProperty("tag", tag);
        b->setAutoDefault(false);
        grid->addWidget(b, line, column);
        connect(b, &QPushButton::clicked, this, [this, t = tag] { clickedTag(t); });
    }
    timer_->setInterval(kRoboMKTimerMillis);
    // The editor is looked up at each tick, so a tick without one does nothing.
    connect(timer_, &QTimer::timeout, this, [] {
        if (gRoboMKEdit) gRoboMKEdit->timerLoop();
    });
}

RoboMKEditWindow::~RoboMKEditWindow() = default;

// Searches the children by their tag property. Untagged widgets read as 0, so the tags in use
// start at 1.
QWidget* RoboMKEditWindow::control(int tag) const {
    for (QWidget* w : findChildren<QWidget*>())
        if (w->property("tag").toInt() == tag) return w;
    return nullptr;
}

// The same window is shown again and again, so the offsets of the previous run are put back to 0
// first. The casts rely on tags 3 and 4 being line edits.
bool RoboMKEditWindow::showPanel() {
    for (int tag : {3, 4})
        if (auto* edit = static_cast<QLineEdit*>(control(tag))) edit->setText(QStringLiteral("0"));
    show();
    raise();
    activateWindow();
    timer_->start();
    return true;
}

// Hiding sends no close event, so the editor's closeBox() is not called from here, and the window
// stays ready for the next showPanel().
void RoboMKEditWindow::hidePanel() {
    timer_->stop();
    hide();
}

// The bar ignores a value outside 0 to 4 and keeps the one it shows.
void RoboMKEditWindow::setProgress(short value) {
    if (auto* bar = static_cast<QProgressBar*>(control(5))) bar->setValue(value);
}

void RoboMKEditWindow::enableNext(bool enabled) {
    if (QWidget* next = control(1)) next->setEnabled(enabled);
}

void RoboMKEditWindow::clickedTag(int tag) {
    if (gRoboMKEdit) gRoboMKEdit->myAction(short(tag));
}

// Both offsets are read and handed over whichever field was edited, and before myAction(), so the
// action finds the new numbers. Typing -15 passes 0 for the lone minus sign, then -1, then -15;
// 1.5 reads as 0.
void RoboMKEditWindow::offsetsEdited(int tag) {
    if (!gRoboMKEdit) return;
    auto value = [this](int t) {
        auto* edit = static_cast<QLineEdit*>(control(t));
        // Text that is not a number reads as 0.
        return edit ? SInt32(edit->text().trimmed().toLong()) : SInt32(0);
    };
    gRoboMKEdit->setOffsets(value(3), value(4));
    gRoboMKEdit->myAction(short(tag));
}

void RoboMKEditWindow::closeEvent(QCloseEvent* event) {
    timer_->stop();
    // An editor that has already ended is not closed a second time.
    if (gRoboMKEdit && gRoboMKEdit->isOpen()) gRoboMKEdit->closeBox();
    // The window is not set to be deleted on close, so accepting hides it and the kept pointer
    // stays valid.
    event->accept();
}

RoboMKEditWindow* roboMKEditWindow() {
    // Made once and kept for the run: at exit the toolkit may already be gone.
    static RoboMKEditWindow* window = nullptr;
    // Widgets need the application object. Until it exists the pointer stays null, each call logs
    // the failure, and a later call tries again.
    if (!window && QGuiApplication::instance()) window = new RoboMKEditWindow();
    if (!window) DebugPrintfWithTime("failed to load %s nib", "RoboMKEdit");
    return window;
}

// Each slot fetches the window itself, so whichever is called first creates it. Without the
// toolkit showing reports false and the other slots do nothing.
void registerRoboMKEditWindow() {
    auto& h = roboMKEditHooks();
    h.showRoboMKEdit = [] {
        RoboMKEditWindow* w = roboMKEditWindow();
        return w != nullptr && w->showPanel();
    };
    h.hideRoboMKEdit = [] {
        if (RoboMKEditWindow* w = roboMKEditWindow()) w->hidePanel();
    };
    h.setRoboMKProgress = [](short value) {
        if (RoboMKEditWindow* w = roboMKEditWindow()) w->setProgress(value);
    };
    h.enableRoboMKNext = [](bool enabled) {
        if (RoboMKEditWindow* w = roboMKEditWindow()) w->enableNext(enabled);
    };
}

} // namespace q7n::machine
