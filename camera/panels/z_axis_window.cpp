/*
 * Shows the shared Z axis panel in one of two windows, built once and reused, and runs the chosen
 * one modally. A control's signal stores its value in the panel and calls myAction, which passes
 * the tag on; the panel answers through its view callbacks, which redraw, show, hide or resize the
 * windows. Once the panel holds a reply, endIfReplied leaves the loop and open_UpDownCam2_Win lets
 * the panel work out the result. While refresh loads values into the controls, refreshing_ keeps
 * their signals from going back to the panel. The sweep graph belongs to the height window and the
 * focus bar to the standard-height window.
 */
#include "camera/panels/z_axis_window.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include <QApplication>
#include <QCloseEvent>
#include <QDoubleSpinBox>
#include <QEventLoop>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSlider>
#include <QTimer>

#include "camera/autofocus.h"
#include "camera/focus_bar_hooks.h"
#include "camera/panels/z_windows.h"
#include "camera/z_scale.h"
#include "platform/log/debug_log.h"
#include "platform/toolbox/input_state.h"
#include "ui/panels/modal_window.h"

namespace q7n::camera {

namespace {

// The layout's size: the panel's narrowest state and its height.
constexpr int kZaxPanelHeight = 378;
// Indexed by the state given to expandPanel. The height window is built at the first width; the
// standard-height window is built at the second, and expandPanel does not touch it.
constexpr int kZaxPanelWidths[3] = {110, 200, 440};
// The window opens this far above the mouse.
constexpr short kZaxAboveMouse = 30;
// The timer of the open window (0.1 s).
constexpr int kZaxIdleMillis = 100;
// The graph's place in the expanded height window.
constexpr QRect kZaxGraphFrame{200, 10, 230, 300};

// A window of the panel: closing it from its title bar cancels.
class ZaxWindowFrame final : public QWidget {
public:
    std::function<void()> closing;

protected:
    // A close event for a hidden window does nothing. For a visible one the callback gives the
    // reply, and the event is still ignored, because hiding the window is left to the end of the
    // run.
    void closeEvent(QCloseEvent* event) override {
        if (closing && isVisible()) closing();
        event->ignore();
    }
};

// The parent owns the button. The tag is stored as a 64-bit value, as control() reads it back with
// toLongLong.
QPushButton* zaxButton(QWidget* parent, long tag, const char* title, QRect frame) {
    auto* b = new QPushButton(QString::fromUtf8(title), parent);
    b->setProperty("tag", qlonglong(tag));
    b->setGeometry(frame);
    return b;
}

QDoubleSpinBox* zaxField(QWidget* parent, long tag, QRect frame) {
    auto* f = new QDoubleSpinBox(parent);
    f->setProperty("tag", qlonglong(tag));
    f->setDecimals(1);
    f->setSingleStep(0.1);
    // Without keyboard tracking valueChanged comes when the entry is finished, not at each digit,
    // so typing 12.5 does not first send 1 and then 12. This is why myAction has to fetch a
    // half-typed value on OK.
    f->setKeyboardTracking(false);
    f->setGeometry(frame);
    return f;
}

} // namespace

// ---- focusGraphView --------------------------------------------------------------------------

focusGraphView::focusGraphView(QWidget* parent, QSize size, std::map<std::string, double>* params)
    : QWidget(parent) {
    resize(size);
    // For the 230 by 300 graph frame this gives 9.2 across and 6 down, and 6 goes into the
    // parameters as "yzoom". The drawing does not use these two factors; paintEvent works out its
    // own from the current size.
    xScale_ = size.width() / 25.0;
    yScale_ = size.height() / 50.0;
    if (params != nullptr)
        (*params)["yzoom"] = yScale_;
    else
        DebugPrintfWithTime("no array");
}

void focusGraphView::setArrayData(std::vector<ZSweepEntry> entries) {
    entries_ = std::move(entries);
    update();
}

void focusGraphView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const double w = width(), h = height();
    p.fillRect(rect(), Qt::black);
    // With no readings only the black ground is drawn; this also keeps the division by the count
    // below from dividing by zero.
    if (entries_.empty()) return;
    const double step = w / double(entries_.size());
    float top = 0;
    for (const ZSweepEntry& e : entries_) top = std::max(top, e.percent);
    // The highest level reaches five sixths of the height: in a view 300 high it stands 250 above
    // the bottom. If no level is above zero the factor is 0 and the curve lies flat on the bottom
    // edge.
    const double levelScale = top > 0 ? h / (1.2 * double(top)) : 0.0;
    const double heightScale = h / 30.0;
    // The view's origin is its bottom left corner; values grow upward.
    QPainterPath levels, heights;
    // Both curves start in the bottom left corner, and as the first reading is also at x = 0, each
    // begins with an upright stroke.
    levels.moveTo(0, h);
    heights.moveTo(0, h);
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        const double x = double(i) * step;
        levels.lineTo(x, h - double(entries_[i].percent) * levelScale);
        // In a view 300 high heightScale is 10, so a movePointZ of 500 is drawn (5 + 2) * 10 = 70
        // above the bottom, at y = 230. A value of -200 falls on the bottom edge.
        heights.lineTo(x, h - (double(entries_[i].movePointZ) / 100.0 + 2.0) * heightScale);
    }
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QColor::fromRgbF(0.9f, 0.5f, 0.5f));
    p.drawPath(levels);
    p.setPen(QColor::fromRgbF(0.5f, 0.9f, 0.5f));
    p.drawPath(heights);
}

// ---- UpDownCam2 ------------------------------------------------------------------------------

UpDownCam2* UpDownCam2::getSharedController() {
    // Made once and kept for the run: at exit the toolkit may already be gone.
    static UpDownCam2* shared = nullptr;
    // While there is no application object the pointer stays null and the next call tries again.
    if (!shared && QApplication::instance() != nullptr) shared = new UpDownCam2();
    if (!shared) DebugPrintfWithTime("failed to load UpDownCam2 nib");
    return shared;
}

// Builds both windows up front and hooks this object into the shared panel. The panel is held by
// reference and not owned, so the callbacks set here have to be taken out again in the destructor.
UpDownCam2::UpDownCam2() : panel_(sharedZAxisPanel()) {
    AFParamControl["afmode"] = double(getAfMode());
    mWindow = buildWindow(false);
    mZeroWindow = buildWindow(true);
    // One timer serves both windows, although the height window owns it; open_UpDownCam2_Win
    // starts and stops it around each run.
    idleTimer_ = new QTimer(mWindow.get());
    idleTimer_->setInterval(kZaxIdleMillis);
    QObject::connect(idleTimer_, &QTimer::timeout, mWindow.get(), [this] { IdleTimer(); });

    panel_.view.changed = [this] { refresh(); };
    // This callback, like refresh and orderFront, works on the window of the current run and does
    // nothing between runs.
    panel_.view.orderOut = [this] {
        if (mCurrentWindow) mCurrentWindow->hide();
    };
    panel_.view.orderFront = [this] {
        if (!mCurrentWindow) return;
        mCurrentWindow->show();
        mCurrentWindow->raise();
    };
    panel_.view.expand = [this](int state) { expandPanel(state); };
    panel_.view.sweepArrayChanged = [this] {
        if (mForcusGraphView) mForcusGraphView->setArrayData(panel_.sweepArray);
    };
}

UpDownCam2::~UpDownCam2() {
    // The callbacks capture this, so they are replaced by empty ones before the object goes away;
    // the panel could otherwise call into a dead controller.
    panel_.view = ZAxisPanel::View{};
}

// Makes either window with the same tags and object names, so that refresh and control() work on
// both alike. The two differ only in width and in the extra view added at the end.
std::unique_ptr<QWidget> UpDownCam2::buildWindow(bool zero) {
    auto w = std::make_unique<ZaxWindowFrame>();
    w->setObjectName(zero ? "UpDownCam2.mZeroWindow" : "UpDownCam2.mWindow");
    w->setWindowFlag(Qt::WindowStaysOnTopHint);
    w->resize(zero ? kZaxPanelWidths[1] : kZaxPanelWidths[0], kZaxPanelHeight);
    // The reply is set in the panel first, because endIfReplied takes the loop's exit code from
    // there.
    w->closing = [this] {
        panel_.setReply(2);
        endIfReplied();
    };

    auto* slider = new QSlider(Qt::Vertical, w.get());
    slider->setObjectName("zslider");
    slider->setProperty("tag", qlonglong(kZPanelSlider));
    slider->setGeometry(10, 40, 30, 220);
    // The slider counts in tenths, as it holds whole numbers only: position 123 stands for 12.3.
    // The guard matters because refresh moves the slider too, which sends this same signal.
    QObject::connect(slider, &QSlider::valueChanged, w.get(), [this](int v) {
        if (refreshing_) return;
        panel_.setValue("UpLevel", float(v) / 10.0f);
        myAction(kZPanelSlider);
    });
    auto* field = zaxField(w.get(), kZPanelField, QRect(45, 40, 60, 24));
    QObject::connect(field, &QDoubleSpinBox::valueChanged, w.get(), [this](double v) {
        if (refreshing_) return;
        panel_.setValue("UpLevel", float(v));
        myAction(kZPanelField);
    });
    auto* scale = zaxField(w.get(), kZPanelScale, QRect(45, 70, 60, 24));
    QObject::connect(scale, &QDoubleSpinBox::valueChanged, w.get(), [this](double v) {
        if (refreshing_) return;
        panel_.setValue("viewLevel", float(v));
        myAction(kZPanelScale);
    });

    auto* settingText = new QLabel(w.get());
    settingText->setObjectName("mSettingText");
    settingText->setGeometry(10, 8, 95, 24);
    auto* settingIcon = new QLabel(QStringLiteral("\u2699"), w.get());
    settingIcon->setObjectName("mSettingIcon");
    settingIcon->setGeometry(45, 100, 20, 20);
    auto* stdLabel = new QLabel(QStringLiteral("PCB"), w.get());
    stdLabel->setObjectName("stdLabel");
    stdLabel->setGeometry(45, 130, 60, 18);
    auto* stdHeightText = new QLabel(w.get());
    stdHeightText->setObjectName("stdHeightText");
    stdHeightText->setGeometry(45, 150, 60, 18);

    // Makes a click handler for a tag. The handler holds copies of the tag and the controller
    // pointer, so it stays good after this function has returned.
    const auto act = [this](long tag) { return [this, tag] { myAction(tag); }; };
    QObject::connect(zaxButton(w.get(), kZPanelAutoFocus, "AF", QRect(45, 180, 60, 26)),
                     &QPushButton::clicked, w.get(), act(kZPanelAutoFocus));
    QObject::connect(zaxButton(w.get(), kZPanelSettingMenu, "\u25BE", QRect(70, 100, 35, 24)),
                     &QPushButton::clicked, w.get(), act(kZPanelSettingMenu));
    auto* sliderChg = zaxButton(w.get(), kZPanelDirection, "\u21C5", QRect(10, 265, 30, 24));
    sliderChg->setObjectName("sliderChgButton");
    QObject::connect(sliderChg, &QPushButton::clicked, w.get(), act(kZPanelDirection));
    auto* showDirection = zaxButton(w.get(), kZPanelShowDirection, "", QRect(10, 292, 30, 12));
    showDirection->setFlat(true);
    QObject::connect(showDirection, &QPushButton::clicked, w.get(), act(kZPanelShowDirection));
    auto* settingButton = new QPushButton(w.get());
    settingButton->setObjectName("settingButton");
    settingButton->setGeometry(45, 210, 60, 24);
    QObject::connect(zaxButton(w.get(), kZPanelOK, "OK", QRect(45, 310, 60, 26)), &QPushButton::clicked,
                     w.get(), act(kZPanelOK));
    QObject::connect(zaxButton(w.get(), kZPanelCancel, "Cancel", QRect(45, 340, 60, 26)),
                     &QPushButton::clicked, w.get(), act(kZPanelCancel));

    if (zero) {
        mFocusView = focusBarHooks().makeFocusBar(w.get());
        // The hook's answer is an untyped pointer, so it must have been made from a QWidget
        // pointer for this cast to hold. A null answer leaves the window without a bar.
        if (auto* bar = static_cast<QWidget*>(mFocusView)) bar->setGeometry(110, 40, 80, 260);
    } else {
        mForcusGraphView = new focusGraphView(w.get(), kZaxGraphFrame.size(), &AFParamControl);
        // The graph starts at x = 200, beyond the edge of the two narrower widths, so there is
        // room for it only at 440.
        mForcusGraphView->move(kZaxGraphFrame.topLeft());
    }
    return w;
}

// Searches the current window alone, since both windows use the same tags. Children without the
// property are passed over first; their missing value would read as 0 and match a tag of 0.
QWidget* UpDownCam2::control(long tag) const {
    if (!mCurrentWindow) return nullptr;
    for (QWidget* c : mCurrentWindow->findChildren<QWidget*>())
        if (c->property("tag").isValid() && c->property("tag").toLongLong() == tag) return c;
    return nullptr;
}

// Copies the panel's state into the current window's controls. Controls and labels are looked up
// each time by tag or object name, and those not found are skipped.
void UpDownCam2::refresh() {
    QWidget* w = mCurrentWindow;
    if (!w) return;
    refreshing_ = true;
    const ZAxisPanel::Values& v = panel_.values();
    w->setWindowTitle(QString::fromStdString(panel_.title));
    if (auto* slider = qobject_cast<QSlider*>(control(kZPanelSlider))) {
        // The two limits are put in order first, as the panel's min may be the larger one. The
        // range goes in before the value, because the slider would cut a new value to its old
        // range.
        slider->setRange(std::min(int(roundTenths(v.min)), int(roundTenths(v.max))),
                         std::max(int(roundTenths(v.min)), int(roundTenths(v.max))));
        slider->setValue(int(roundTenths(v.upLevel)));
    }
    if (auto* field = qobject_cast<QDoubleSpinBox*>(control(kZPanelField))) {
        field->setRange(std::min(v.min, v.max), std::max(v.min, v.max));
        field->setValue(v.upLevel);
    }
    if (auto* scale = qobject_cast<QDoubleSpinBox*>(control(kZPanelScale))) {
        scale->setRange(std::min(v.viewMin, v.viewMax), std::max(v.viewMin, v.viewMax));
        scale->setValue(v.viewLevel);
    }
    const auto child = [w](const char* name) { return w->findChild<QWidget*>(QString::fromUtf8(name)); };
    if (auto* text = qobject_cast<QLabel*>(child("mSettingText")))
        text->setText(QString::fromStdString(panel_.settingText));
    if (QWidget* icon = child("mSettingIcon")) icon->setVisible(panel_.settingIconShown);
    if (QWidget* b = child("sliderChgButton")) b->setVisible(panel_.sliderChgButtonShown);
    if (QWidget* b = child("settingButton")) b->setVisible(panel_.settingButtonShown);
    if (QWidget* l = child("stdLabel")) l->setVisible(panel_.stdLabelShown);
    if (auto* l = qobject_cast<QLabel*>(child("stdHeightText"))) {
        // The height text follows the same flag as its label, so the two appear and vanish
        // together.
        l->setVisible(panel_.stdLabelShown);
        l->setText(QString::number(double(v.stdHeight), 'f', 1));
    }
    refreshing_ = false;
}

// Does nothing without an open loop. A reply that comes before the run starts stays in the panel,
// where open_UpDownCam2_Win finds it.
void UpDownCam2::endIfReplied() {
    if (panel_.reply() != 0 && running_) running_->exit(panel_.reply());
}

// On OK, interpretText may send valueChanged, which calls this method again with the field's tag;
// the panel thus has the typed value before it handles the OK itself.
void UpDownCam2::myAction(long tag) {
    // OK takes the value being typed first.
    if (tag == kZPanelOK)
        for (long t : {long(kZPanelField), long(kZPanelScale)})
            if (auto* f = qobject_cast<QDoubleSpinBox*>(control(t))) f->interpretText();
    // Holds the lower left corner of the control in global coordinates, with the vertical part
    // first as Point has it. It stays at 0, 0 when the current window has no control with this
    // tag.
    Point where{};
    if (QWidget* c = control(tag)) {
        const QPoint g = c->mapToGlobal(QPoint(0, c->height()));
        where = Point{short(g.y()), short(g.x())};
    }
    panel_.myAction(tag, where);
    endIfReplied();
}

// Resizes the height window, whichever window is current. A state outside 0 to 2 is taken as the
// nearest one, so 5 gives the full width with the graph.
void UpDownCam2::expandPanel(int state) {
    QWidget* w = mWindow.get();
    const int s = std::clamp(state, 0, 2);
    const QPoint topLeft = w->pos();
    w->resize(kZaxPanelWidths[s], kZaxPanelHeight);
    w->move(topLeft);
    if (mForcusGraphView) mForcusGraphView->setVisible(s == 2);
}

void UpDownCam2::IdleTimer() {
    panel_.idleTick();
}

// Bit 0 of mode picks the standard-height window; the whole mode goes on to the panel. The call
// blocks until there is a reply, and finish then turns that reply into the return value and the
// result.
short UpDownCam2::open_UpDownCam2_Win(Point topLeft, long height, long mode, long* result) {
    QWidget* w = (mode & 1) ? mZeroWindow.get() : mWindow.get();
    if (!w) {
        if (result) *result = kNoMovePoint;
        return 0;
    }
    // Set before the panel opens, because the view callbacks it may call in open work on this
    // pointer.
    mCurrentWindow = w;
    panel_.focusBar = (mode & 1) ? mFocusView : nullptr;
    if (panel_.focusBar) focusBarHooks().clearFocusLevel(panel_.focusBar);
    panel_.open(height, mode);
    refresh();
    w->move(topLeft.h, topLeft.v);
    idleTimer_->start();
    int reply = panel_.reply();
    // If the panel has already replied while opening, no loop is started: there was none to end at
    // that moment, and a new one would wait for a further reply.
    if (reply == 0) reply = ui::runModalWindow(*w, running_);
    idleTimer_->stop();
    w->hide();
    // Cleared before finish, so that a refresh, show or hide asked for there finds no window and
    // leaves the hidden one alone.
    mCurrentWindow = nullptr;
    return panel_.finish(short(reply), result);
}

// ---- the panel's questions to the main window ------------------------------------------------

void registerZAxisPanel() {
    auto& hooks = zAxisPanelHooks();
    // The toolkit has no named system sounds here: every one is the system's alert sound.
    hooks.playSystemSound = [](const char*) { QApplication::beep(); };
}

// ---- the entry points ------------------------------------------------------------------------

short NewMovePointZ_Block(long height, long standardMode, long* result) {
    UpDownCam2* controller = UpDownCam2::getSharedController();
    if (!controller) {
        if (result) *result = kNoMovePoint;
        return 0;
    }
    const Point mouse = input::inputState().mouse();
    // Point takes the vertical value first. With the mouse at v 400, h 600 the window's top left
    // corner goes to v 370, h 600.
    const Point topLeft{short(mouse.v - kZaxAboveMouse), mouse.h};
    return controller->open_UpDownCam2_Win(topLeft, height, standardMode, result);
}

// For callers that need only the value. The reply is dropped, and the result starts as
// kNoMovePoint so that a run which writes nothing still gives a defined answer.
long NewMovePointZ_Block(long height, long standardMode) {
    long result = kNoMovePoint;
    NewMovePointZ_Block(height, standardMode, &result);
    return result;
}

} // namespace q7n::camera
