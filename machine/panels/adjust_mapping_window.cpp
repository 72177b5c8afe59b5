// The window turns keys and clicks into the adjustment's actions and shows its message; the
// adjustment itself (which mark, the corrections, the moves) is machine/adjust_mapping.cpp's.
#include "machine/panels/adjust_mapping_window.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QGridLayout>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include "camera/live_view_step.h"
#include "machine/plate_map.h"
#include "platform/log/debug_log.h"
#include "platform/qd/copy_bits.h"
#include "platform/ui/keyboard_mouse.h"
#include "ui/panels/modal_window.h"
#include "ui/qt_toolkit.h"

namespace q7n::machine {

namespace {

constexpr int kAdjustMappingIdleMillis = 100;

struct AdjustMappingButton {
    int tag;
    const char* title;
    int row, column;
};

// X + sits on the left and X - on the right. Row 0, column 1 stays free for the message field,
// which the constructor places there.
constexpr AdjustMappingButton kAdjustMappingButtons[] = {
    {kAdjustMappingPrevious, "Previous", 0, 0}, {kAdjustMappingNext, "Next", 0, 2},
    {kAdjustMappingYPlus, "Up", 1, 1},          {kAdjustMappingXPlus, "Left", 2, 0},
    {kAdjustMappingXMinus, "Right", 2, 2},      {kAdjustMappingYMinus, "Down", 3, 1},
    {kAdjustMappingUpdate, "Update", 4, 2},
};

} // namespace

AdjustMappingWindow::AdjustMappingWindow() : QWidget(nullptr, Qt::Window | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("AdjustMappingMovePoint"));
    setWindowTitle(QStringLiteral("Adjust Mapping"));
    auto* grid = new QGridLayout(this);
    message_ = new QLabel(this);
    message_->setObjectName(QStringLiteral("mMessage"));
    message_->setAlignment(Qt::AlignCenter);
    grid->addWidget(message_, 0, 1);
    for (const AdjustMappingButton& b : kAdjustMappingButtons) {
        auto* button = new QPushButton(QString::fromUtf8(b.title), this);
        button->setProperty("tag", b.tag);
        // The keys belong to the window: no button may take the arrows.
        button->setFocusPolicy(Qt::NoFocus);
        grid->addWidget(button, b.row, b.column);
        const int tag = b.tag;
        // The clicked signal carries no modifier keys, so Option is read from the keyboard at the
        // click; keyPressEvent takes it from its event instead.
        connect(button, &QPushButton::clicked, this,
                [this, tag] { myActionByTag(tag, checkKey(kKeyMaskOption) != 0); });
    }
    setFocusPolicy(Qt::StrongFocus);
    timer_ = new QTimer(this);
    timer_->setInterval(kAdjustMappingIdleMillis);
    connect(timer_, &QTimer::timeout, this, [this] { IdleTimer(); });
}

// A call while a run is open returns 0 before the model is touched. Otherwise the model is started
// first, so that its message can be shown, and runModalWindow gets running_, the loop through
// which end() delivers the code returned here.
int AdjustMappingWindow::open_AdjustMappingMovePoint(int n, int row, int* x, int* y, int* xx, int* yy) {
    if (running_) return 0;
    model().start(n, row, x, y, xx, yy);
    message_->setText(QString::fromStdString(model().message()));
    timer_->start();
    const int code = ui::runModalWindow(*this, running_, kAdjustMappingIdleMillis, [this] { setFocus(); });
    // The window outlives the run, so without this stop the timer would go on refreshing the live
    // view while the window is hidden.
    timer_->stop();
    hide();
    return code;
}

// Buttons and keys both come through here. The message and one refresh come before end(), so the
// last change is shown even when the action closes the run; code 0 keeps it open.
void AdjustMappingWindow::myActionByTag(int tag, bool option) {
    const int code = model().myActionByTag(tag, option);
    message_->setText(QString::fromStdString(model().message()));
    IdleTimer();
    if (code != 0) end(code);
}

void AdjustMappingWindow::IdleTimer() {
    requestCrossLine();
    doSGIdleIdle();
    requestCrossLine();
    gWorld2gMainWin(nullptr);
}

void AdjustMappingWindow::keyPressEvent(QKeyEvent* event) {
    // A key without an action gives tag 0 and goes to the base class; the others stop here.
    const int tag = adjustMappingKeyTag(ui::qtKeyToKeyCode(event->key()));
    if (tag == 0) {
        QWidget::keyPressEvent(event);
        return;
    }
    myActionByTag(tag, event->modifiers().testFlag(Qt::AltModifier));
}

void AdjustMappingWindow::closeEvent(QCloseEvent* event) {
    // The close box ends the adjustment as the update does; the window stays for the next run.
    event->ignore();
    end(1);
}

void AdjustMappingWindow::end(int code) {
    // Outside a run running_ is null and there is no loop to end.
    if (running_) running_->exit(code);
}

AdjustMappingWindow* sharedAdjustMappingWindow() {
    // Made once and kept for the run: at exit the toolkit may already be gone.
    static AdjustMappingWindow* window = nullptr;
    // Without an application object no widget can be made; the pointer then stays null and a later
    // call tries again.
    if (!window && QGuiApplication::instance()) window = new AdjustMappingWindow();
    if (!window) DebugPrintfWithTime("failed to load %s nib", "AdjustMappingMovePoint");
    return window;
}

int Open_AdjustMappingMovePoint(int n, int row, int* x, int* y, int* xx, int* yy) {
    AdjustMappingWindow* window = sharedAdjustMappingWindow();
    return window ? window->open_AdjustMappingMovePoint(n, row, x, y, xx, yy) : 0;
}

void registerAdjustMapping() {
    // The code of the run is dropped here, and so is the 0 that stands for no window.
    hooks::Hooks<PlateSamplingHooks>::get().adjust = [](int n, int rows, int* x, int* y, int* dx, int* dy) {
        Open_AdjustMappingMovePoint(n, rows, x, y, dx, dy);
    };
}

} // namespace q7n::machine
