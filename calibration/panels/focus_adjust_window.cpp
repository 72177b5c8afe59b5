/*
 * Shows the live picture with a reading from getNoiseLevel_100 as a number, a bar and a held peak,
 * so the operator can watch it while turning the lens. One window is built on the first open, then
 * hidden and shown again rather than rebuilt. While it is open a timer drives Draw, which measures
 * gVDWorld and hands the values to the level view; the controls all reach myAction by their tag.
 * The peak is kept twice, as label text for comparing and as a number for painting, so both must
 * be reset together.
 */
#include "calibration/panels/focus_adjust_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <string>

#include "calibration/panels/closing_dialog.h"
#include "imaging/filters/noise.h"
#include "imaging/pixels/live_view_worlds.h"
#include "platform/toolbox/quickdraw.h"
#include "ui/panels/tm_utility.h"
#include "ui/panels/world_picture.h"

namespace q7n::calibration {

namespace {

constexpr const char* kFocusTable = "ForcusAdjust";
constexpr int kBarInset = 8;

ForcusAdjust* gForcusAdjust = nullptr;

QString focusText(const char* key) {
    return ui::TMUtility::localizedStringForKey(QString::fromUtf8(key), QString::fromLatin1(kFocusTable));
}

// Gives an empty rectangle when the world has no pixel map.
Rect worldBounds(GWorldPtr world) {
    PixMapHandle pm = GetGWorldPixMap(world);
    return pm != nullptr && *pm != nullptr ? (*pm)->bounds : Rect{};
}

} // namespace

// Turns readings into pixel columns inside the bar. Readings arrive multiplied by 100, hence the
// division. With a view 380 wide the bar is 364; a reading of 2500 fills 91 columns at full scale
// 100 and 182 at full scale 50.
FocusAdjustBar focusAdjustBar(int viewWidth, float current, float peak, float fullScale) {
    FocusAdjustBar b;
    b.width = std::max(0, viewWidth - 2 * kBarInset);
    // Guards the divisions below; the fill and the peak then keep their defaults.
    if (fullScale <= 0) return b;
    const double w = b.width;
    b.filled = int(std::min(w, std::floor(double(current) / 100.0 * w / fullScale)));
    const int at = int(std::floor(double(peak) / 100.0 * w / fullScale));
    // The peak is a column index, so it stops one short of the width, while the fill is a count
    // and may equal it.
    b.peak = at >= b.width ? b.width - 1 : at;
    return b;
}

FocusLevelView::FocusLevelView(QWidget* parent) : QWidget(parent) {
    setObjectName("levelView");
}

FocusAdjustBar FocusLevelView::bar() const {
    return focusAdjustBar(width(), percent_, peak_, percent100);
}

void FocusLevelView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const FocusAdjustBar b = bar();
    const int h = height() - 2 * kBarInset;
    p.fillRect(QRect(kBarInset, kBarInset, b.filled, h), Qt::blue);
    // Painted after the fill, because at full scale the peak column lies inside the blue and would
    // be covered.
    p.fillRect(QRect(kBarInset + b.peak, kBarInset, 1, h), Qt::red);
}

ForcusAdjust::ForcusAdjust() {
    auto dialog = std::make_unique<ClosingDialog>();
    dialog->setObjectName(kFocusTable);
    dialog->setWindowTitle(focusText("Focus"));
    dialog->setWindowFlag(Qt::Tool);
    dialog->setWindowFlag(Qt::WindowStaysOnTopHint);
    dialog->resize(400, 360);
    // The close box thus stops the timer just as the Close button does.
    dialog->closed = [this] { close(); };
    QWidget* w = dialog.get();

    levelView_ = new FocusLevelView(w);
    levelView_->setGeometry(10, 10, 380, 40);
    auto number = [w](const char* name, int x) {
        auto* n = new QLabel(QStringLiteral("0"), w);
        n->setObjectName(name);
        n->setGeometry(x, 55, 60, 22);
        return n;
    };
    number("peakLevel", 10);
    number("nowLevel", 80);
    number("upDwLevel", 150);
    auto* stepper = new QSpinBox(w);
    stepper->setProperty("tag", kFocusStepper);
    stepper->setRange(0, 99);
    stepper->setGeometry(210, 55, 60, 22);
    // The dialog is the context object, so the connection ends with it.
    QObject::connect(stepper, &QSpinBox::valueChanged, w, [this] { myAction(kFocusStepper); });
    auto button = [&](int tag, const char* title, int x) {
        auto* b = new QPushButton(focusText(title), w);
        b->setProperty("tag", tag);
        b->setGeometry(x, 55, 50, 24);
        QObject::connect(b, &QPushButton::clicked, w, [this, tag] { myAction(tag); });
    };
    button(kFocusClearPeak, "Clear", 280);
    button(kFocusClose, "Close", 335);
    videoView_ = new QLabel(w);
    videoView_->setObjectName("videoView");
    videoView_->setGeometry(10, 85, 380, 265);
    videoView_->setScaledContents(true);

    timer_ = new QTimer(w);
    timer_->setInterval(200);
    QObject::connect(timer_, &QTimer::timeout, w, [this] { Draw(); });
    // The raw pointers taken above stay valid, since the move hands over ownership without moving
    // the dialog itself.
    window_ = std::move(dialog);
}

ForcusAdjust::~ForcusAdjust() {
    if (gForcusAdjust == this) gForcusAdjust = nullptr;
}

bool ForcusAdjust::isVisible() const {
    return window_ && window_->isVisible();
}

// Clears the readings of the last session but leaves the stepper and its full scale as the
// operator set them.
bool ForcusAdjust::open_ForcusAdjust() {
    QWidget* w = window_.get();
    w->findChild<QLabel*>("peakLevel")->setText(QStringLiteral("0"));
    w->findChild<QLabel*>("nowLevel")->setText(QStringLiteral("0"));
    levelView_->peak_ = levelView_->percent_ = 0;
    timer_->start();
    w->show();
    w->raise();
    // Keeps the keyboard focus off the controls when the window appears.
    if (QWidget* focused = w->focusWidget()) focused->clearFocus();
    return true;
}

void ForcusAdjust::close() {
    window_->hide();
    timer_->stop();
}

void ForcusAdjust::Draw() {
    // Before the live world exists a tick does nothing and the next one tries again.
    if (!isVisible() || gVDWorld == nullptr) return;
    const Rect bounds = worldBounds(gVDWorld);
    videoView_->setPixmap(QPixmap::fromImage(ui::worldPicture(gVDWorld, bounds)));
    const float v = getNoiseLevel_100(gVDWorld, bounds) * 100.0f;
    QWidget* w = window_.get();
    w->findChild<QLabel*>("nowLevel")->setText(QString::number(std::lround(v)));
    auto* peak = w->findChild<QLabel*>("peakLevel");
    // The label's text is the peak compared against, so setting it to 0 is what restarts the hold.
    if (v > peak->text().toFloat()) {
        peak->setText(QString::number(std::lround(v)));
        levelView_->peak_ = v;
    }
    levelView_->percent_ = v;
    levelView_->update();
}

void ForcusAdjust::myAction(int tag) {
    QWidget* w = window_.get();
    switch (tag) {
    case kFocusStepper: {
        auto* stepper = qobject_cast<QSpinBox*>(searchTagID(w, kFocusStepper));
        const int value = stepper != nullptr ? stepper->value() : 0;
        // A higher step makes the bar more sensitive: step 40 gives full scale 60. The stepper's
        // limit of 99 keeps this at 1 or more, so it cannot reach zero.
        levelView_->percent100 = float(100 - value);
        w->findChild<QLabel*>("upDwLevel")->setText(QString::number(value));
        levelView_->update();
        break;
    }
    case kFocusClearPeak:
        // The next reading above 0 becomes the peak.
        w->findChild<QLabel*>("peakLevel")->setText(QStringLiteral("0"));
        levelView_->peak_ = 0;
        break;
    case kFocusClose:
        close();
        break;
    default:
        break;
    }
}

ForcusAdjust* sharedForcusAdjust() {
    return gForcusAdjust;
}

int Open_ForcusAdjust() {
    if (gForcusAdjust == nullptr) {
        // Widgets need a running application object, so without one nothing is built and the
        // caller gets 0.
        if (QApplication::instance() == nullptr) return 0;
        gForcusAdjust = new ForcusAdjust();
    }
    return gForcusAdjust->open_ForcusAdjust() ? 1 : 0;
}

} // namespace q7n::calibration
