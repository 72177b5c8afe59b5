// Invariant: running_ is set only while the modal run is open; the reply is turned into what the
// block menu takes only after the run ended, so that a control cannot apply twice.
#include "camera/panels/up_down_cam_window.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstring>
#include <string>

#include "camera/panels/z_windows.h"
#include "camera/up_down_button.h"
#include "editor/boardview/view_hooks.h"
#include "platform/log/debug_log.h"
#include "ui/panels/input_panels.h"
#include "ui/panels/modal_window.h"
#include "ui/panels/my_ditl.h"

namespace q7n::camera {

namespace {

// The first three values are also the exit codes of the modal run, so a control and the reply it
// gives share one number. The other three only mark widgets, and myAction drops them.
enum UpDownCamTag {
    kUpDownCamClose = 1,
    kUpDownCamOptimize = 2,
    kUpDownCamApply = 3,
    kUpDownCamSpecial = 4,
    kUpDownCamManually = 5,
    kUpDownCamText = 6,
};
constexpr int kUpDownCamIdleMillis = 100;

// The window's frame when it was last closed, in global QuickDraw coordinates.
Rect mLastWindowFrame{0, 0, 0, 0};

// The block menu separates its lines with carriage returns.
QString upDownCamShownText(const char* text) {
    // A null text shows as an empty label. The conversion serves the label alone; the original
    // pointer is what the reply handling gets later.
    QString shown = QString::fromUtf8(text ? text : "");
    // QLabel breaks plain text at line feeds, so "A\rB" appears on two lines. The exchange is one
    // for one: a "\r\n" pair would leave an empty line between.
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return shown;
}

} // namespace

UpDownCam::UpDownCam() : QWidget(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("UpDownCam"));
    setWindowTitle(QStringLiteral("Block"));
    auto* layout = new QVBoxLayout(this);
    mInfoText = new QLabel(this);
    mInfoText->setProperty("tag", int(kUpDownCamText));
    mCheckBox = new QCheckBox(QStringLiteral("Special block"), this);
    mCheckBox->setProperty("tag", int(kUpDownCamSpecial));
    didOptimizeManually = new QCheckBox(QStringLiteral("Optimized manually"), this);
    didOptimizeManually->setProperty("tag", int(kUpDownCamManually));
    layout->addWidget(mInfoText);
    layout->addWidget(mCheckBox);
    layout->addWidget(didOptimizeManually);
    auto* buttons = new QHBoxLayout;
    auto* close = new QPushButton(QStringLiteral("Close"), this);
    close->setProperty("tag", int(kUpDownCamClose));
    auto* optimize = new QPushButton(QStringLiteral("Optimize"), this);
    optimize->setProperty("tag", int(kUpDownCamOptimize));
    mOk = new QPushButton(QStringLiteral("Apply"), this);
    mOk->setProperty("tag", int(kUpDownCamApply));
    mOk->setDefault(true);
    buttons->addWidget(close);
    buttons->addStretch();
    buttons->addWidget(optimize);
    buttons->addWidget(mOk);
    layout->addLayout(buttons);
    // Each handler keeps its own copy of b, as the loop variable is gone by the time of a click.
    // The check boxes have no handler, because their state is read once the run has ended.
    for (QPushButton* b : {close, optimize, mOk})
        connect(b, &QPushButton::clicked, this, [this, b] { myAction(ui::tagOf(b)); });
    ui::MyDITL ditl;
    ditl.name2name(ui::subviewsOf(this), QStringLiteral("UpDownCam"));
}

UpDownCam* UpDownCam::getSharedController() {
    // Kept until the process ends, like every panel of the application.
    static UpDownCam* window = nullptr;
    // A call made before the application object exists leaves the pointer null, so a later call
    // can still make the window.
    if (!window && QGuiApplication::instance()) window = new UpDownCam();
    if (!window) DebugPrintfWithTime("failed to load UpDownCam nib");
    return window;
}

short UpDownCam::show_UpDownCam_Win() {
    // Asked again at every showing, since the window is built once and the answer may differ
    // between openings.
    mCheckBox->setEnabled(upDownCamCheckBoxEnabled());
    show();
    raise();
    activateWindow();
    return 0;
}

// Blocks until a button or the close box ends the run. A call made while a run is open returns 0
// at once and leaves the text and check boxes of that run alone.
short UpDownCam::open_UpDownCam_Win(const char* text) {
    if (running_) return 0;
    mInfoText->setText(upDownCamShownText(text));
    mCheckBox->setChecked(upDownCamTextIsSpecial(text));
    mOk->setEnabled(upDownCamOkEnabled());
    // The window is shared between openings, so a mark set last time would otherwise count for
    // this block too.
    didOptimizeManually->setChecked(false);
    show_UpDownCam_Win();
    const int code = ui::runModalWindow(*this, running_, kUpDownCamIdleMillis);
    // The check boxes are read only now, so their last state counts and not the clicks in between.
    // The text passed on is the caller's own, still with its carriage returns.
    const short reply =
        applyUpDownCamReply(short(code), text, mCheckBox->isChecked(), didOptimizeManually->isChecked());
    const QRect frame = frameGeometry();
    // Rect takes top, left, bottom, right. A frame at left 100, top 50, 300 wide and 200 high
    // gives {50, 100, 250, 400}; QRect::bottom() would give 249, one less.
    mLastWindowFrame = Rect{short(frame.top()), short(frame.left()), short(frame.top() + frame.height()),
                            short(frame.left() + frame.width())};
    hide();
    return reply;
}

void UpDownCam::myAction(int tag) {
    if (tag != kUpDownCamClose && tag != kUpDownCamOptimize && tag != kUpDownCamApply) return;
    if (running_) running_->exit(tag);
}

// During a run the close box acts as the Close button. The event is ignored so that the window
// stays up until open_UpDownCam_Win has read the check boxes and the frame, and then hides it
// itself.
void UpDownCam::closeEvent(QCloseEvent* event) {
    if (running_) {
        myAction(kUpDownCamClose);
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

short Open_UpDownCam_Win(const char* text) {
    UpDownCam* window = UpDownCam::getSharedController();
    return window ? window->open_UpDownCam_Win(text) : 0;
}

// All zeros until a first run has ended; moving the window changes the answer only at the end of
// that run.
Rect upDownCamWinFrame() {
    return mLastWindowFrame;
}

void registerUpDownCamWindow() {
    boardview::viewHooks().Open_UpDownCam_Win = [](const char* text) { return Open_UpDownCam_Win(text); };
    upDownButtonHooks().inputStringWithText = [](const char* prompt, const char* initial) {
        // The starting text travels through this shared buffer, so it must be filled before the
        // input window opens. A null text counts as empty.
        std::strncpy(ui::gInputString_last, initial ? initial : "", sizeof ui::gInputString_last - 1);
        const char* typed = ui::Open_InputString_Win(prompt, 0);
        ui::gInputString_last[0] = 0;
        return std::string(typed ? typed : "");
    };
}

} // namespace q7n::camera
