/*
 * Builds four tool windows in code, fills their controls from the panel's model and runs one of
 * them at a time in a local event loop. A control's handler writes its value into the model, and
 * where it also sends a tag to the model, the reply goes to endModal, where a nonzero reply ends
 * the loop. The filling_ flag separates the two directions: valuesChanged raises it while it loads
 * the controls, so their handlers stay silent. runModal leaves the window on screen when it
 * returns, and hiding it is a separate orderOut call. The free functions at the end connect the
 * shared controller to the model before they open a panel.
 */
#include "camera/panels/z_focus_stamp_window.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCursor>
#include <QDoubleSpinBox>
#include <QEventLoop>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QSlider>
#include <QWidget>

#include <algorithm>
#include <cmath>

#include "camera/live_view_step.h"
#include "camera/panels/z_windows.h"
#include "platform/log/debug_log.h"
#include "platform/toolbox/input_state.h"
#include "ui/panels/my_ditl.h"

namespace q7n::camera {

namespace {

constexpr const char* kZfwLayoutName = "zFocusStampSetting";
constexpr int kZfwLiveMillis = 100;
constexpr int kZfwFadeMillis = 250;
constexpr double kZfwShownAlpha = 0.8;
constexpr int kZfwBlockWidth = 506;
// Indexed by the expand state, so expandBlockPanel must keep the state within 0 to 2.
constexpr int kZfwBlockHeights[3] = {148, 190, 378};
// The standard-height window opens this far above the mouse.
constexpr int kZfwAboveMouse = 30;

// The switch has no default; a value outside the four panels falls through to the empty name.
const char* zfwObjectName(ZFocusPanel panel) {
    switch (panel) {
    case ZFocusPanel::Manual:
        return "mZFWindow";
    case ZFocusPanel::Auto:
        return "mZAFWindow";
    case ZFocusPanel::Zero:
        return "mZeroWindow";
    case ZFocusPanel::Block:
        return "mBlockWindow";
    }
    return "";
}

// Searches all descendants for a widget of type T with this tag. The type matters as much as the
// tag, since 11 is a push button in the autofocus window and a check box in the block window. A
// null window or a missing control gives null, which lets callers share one path between windows
// with different controls.
template <class T> T* zfwTagged(QWidget* window, int tag) {
    if (!window) return nullptr;
    for (T* w : window->findChildren<T*>())
        if (ui::tagOf(w) == tag) return w;
    return nullptr;
}

// The parent owns the new widget. The tag is stored as a dynamic property, by which zfwTagged
// finds the control again later, so no member pointers are kept.
template <class T> T* zfwMake(QWidget* parent, int tag) {
    auto* w = new T(parent);
    w->setProperty("tag", tag);
    return w;
}

// A slider over a millimetre range in 0.1 mm steps; a range given high to low shows inverted.
void zfwSetSlider(QSlider* s, float from, float to, float value) {
    if (!s) return;
    // The slider holds whole tenths of a millimetre, so position 123 stands for 12.3 mm. Qt needs
    // the smaller bound first; given a maximum below the minimum it would collapse the range to a
    // single value, hence the min and max here and the direction kept separately as an inverted
    // appearance.
    s->setRange(std::min(int(roundTenths(from)), int(roundTenths(to))),
                std::max(int(roundTenths(from)), int(roundTenths(to))));
    s->setInvertedAppearance(from > to);
    s->setValue(int(roundTenths(value)));
}

// The range goes in before the value because the spin box clamps to the range in force at that
// moment. A value outside the limits therefore shows as the nearest limit.
void zfwSetField(QDoubleSpinBox* f, float from, float to, float value) {
    if (!f) return;
    f->setRange(std::min(from, to), std::max(from, to));
    f->setValue(double(value));
}

// A fade still running ends where it is, so that a window faded in again is not hidden at the end
// of its earlier fade-out.
void zfwStopFades(QWidget* w) {
    // Fades are direct children of their window, so the search need not go deeper. Stopping one
    // part way does not emit finished, which is what keeps fadeOut's hide from running. The
    // animations delete themselves through the event loop, so the list stays valid during this
    // loop.
    for (QPropertyAnimation* fade : w->findChildren<QPropertyAnimation*>(Qt::FindDirectChildrenOnly))
        fade->stop();
}

} // namespace

// Creates the controller on first use. Without a QApplication it logs and returns null but
// remembers nothing, so a later call tries again. Callers have to check for null.
ZFocusStampWindow* ZFocusStampWindow::sharedController() {
    // Kept until the process ends, like every panel of the application.
    static ZFocusStampWindow* shared = nullptr;
    if (!shared) {
        // Widgets need a full QApplication; a plain QCoreApplication fails this cast just as a
        // missing instance does.
        if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
            DebugPrintfWithTime("failed to load zFocusStampSetting xib");
            return nullptr;
        }
        shared = new ZFocusStampWindow();
    }
    return shared;
}

// The four builders must all run before the loop below, which dereferences every slot of windows_.
ZFocusStampWindow::ZFocusStampWindow() {
    buildSettingWindow(ZFocusPanel::Manual);
    buildSettingWindow(ZFocusPanel::Auto);
    buildZeroWindow();
    buildBlockWindow();
    for (auto& w : windows_) {
        // The slot's position in the array is turned back into the panel value, so the enumerators
        // have to match the array indexes 0 to 3.
        w->setObjectName(zfwObjectName(ZFocusPanel(&w - windows_.data())));
        w->setProperty("layout", kZfwLayoutName);
        // The filter lets eventFilter turn a click on the close box into a Cancel reply while a
        // window is running.
        w->installEventFilter(this);
    }
    // Only the interval is set here; runModal starts and stops the timer around its loop.
    liveTimer_.setInterval(kZfwLiveMillis);
    connect(&liveTimer_, &QTimer::timeout, this, [] { doSGIdle(); });
}

// Makes the manual or the autofocus window from one layout. The autofocus variant adds the two
// limit fields and the Auto and Clear buttons, and sends its tags to myAutoAction instead of
// myAction.
void ZFocusStampWindow::buildSettingWindow(ZFocusPanel panel) {
    auto w = std::make_unique<QWidget>(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint);
    const bool autoWindow = panel == ZFocusPanel::Auto;
    w->setWindowTitle(autoWindow ? "Auto Focus Stamp" : "Focus Stamp");
    auto* grid = new QGridLayout(w.get());
    auto* slider = zfwMake<QSlider>(w.get(), 3);
    slider->setOrientation(Qt::Vertical);
    auto* field = zfwMake<QDoubleSpinBox>(w.get(), 4);
    field->setDecimals(1);
    field->setSingleStep(0.1);
    auto* view = zfwMake<QSlider>(w.get(), 5);
    view->setOrientation(Qt::Vertical);
    grid->addWidget(new QLabel("Height (mm)", w.get()), 0, 0);
    grid->addWidget(slider, 1, 0, 4, 1);
    grid->addWidget(view, 1, 1, 4, 1);
    grid->addWidget(field, 1, 2);
    // Shared by the handlers below, each of which holds its own copy, so it may outlive this
    // function. A reply of 0 from the model leaves the window running.
    auto action = [this, autoWindow](int tag) {
        if (filling_) return;
        const short reply = autoWindow ? model().myAutoAction(tag) : model().myAction(tag);
        endModal(reply);
    };
    // The new height is stored before the action is sent, so the model already sees it when it
    // handles tag 3. Position 123 is stored as 12.3.
    connect(slider, &QSlider::valueChanged, this, [this, action](int v) {
        if (filling_) return;
        model().values().upLevel = float(v) / 10.0f;
        action(3);
    });
    // Spin boxes report changes during typing too, so the model can receive intermediate values
    // before the entry is complete.
    connect(field, &QDoubleSpinBox::valueChanged, this, [this, action](double v) {
        if (filling_) return;
        model().values().upLevel = float(v);
        action(4);
    });
    connect(view, &QSlider::valueChanged, this, [this, action](int v) {
        if (filling_) return;
        model().values().viewLevel = float(v) / 10.0f;
        action(5);
    });
    if (autoWindow) {
        auto* upper = zfwMake<QDoubleSpinBox>(w.get(), 21);
        auto* lower = zfwMake<QDoubleSpinBox>(w.get(), 22);
        for (QDoubleSpinBox* f : {upper, lower}) {
            f->setDecimals(2);
            // The default range of a QDoubleSpinBox is 0 to 99.99, which would clamp negative and
            // larger limits.
            f->setRange(-1000, 1000);
        }
        grid->addWidget(new QLabel("Upper", w.get()), 2, 2);
        grid->addWidget(upper, 3, 2);
        grid->addWidget(new QLabel("Lower", w.get()), 4, 2);
        grid->addWidget(lower, 5, 2);
        // The limits are only stored, with no action sent, so editing one cannot end the running
        // window.
        connect(upper, &QDoubleSpinBox::valueChanged, this, [this](double v) {
            if (!filling_) model().values().upper = float(v);
        });
        connect(lower, &QDoubleSpinBox::valueChanged, this, [this](double v) {
            if (!filling_) model().values().lower = float(v);
        });
        auto* autoButton = zfwMake<QPushButton>(w.get(), 11);
        autoButton->setText("Auto");
        auto* clear = zfwMake<QPushButton>(w.get(), 12);
        clear->setText("Clear");
        grid->addWidget(autoButton, 6, 0);
        grid->addWidget(clear, 6, 1);
        connect(autoButton, &QPushButton::clicked, this, [action] { action(11); });
        connect(clear, &QPushButton::clicked, this, [action] { action(12); });
    }
    auto* settings = zfwMake<QPushButton>(w.get(), 31);
    settings->setText("Settings");
    auto* cancel = zfwMake<QPushButton>(w.get(), 2);
    cancel->setText("Cancel");
    auto* ok = zfwMake<QPushButton>(w.get(), 1);
    ok->setText("OK");
    ok->setDefault(true);
    grid->addWidget(settings, 7, 0);
    grid->addWidget(cancel, 7, 1);
    grid->addWidget(ok, 7, 2);
    // These three buttons carry no value; the tag read at the click is all the model gets. It
    // decides whether the window ends, so the settings button can leave it open by replying 0.
    for (QPushButton* b : {settings, cancel, ok})
        connect(b, &QPushButton::clicked, this, [action, b] { action(ui::tagOf(b)); });
    // The slot takes ownership of the window, and the window owns its controls and layout.
    windows_[std::size_t(panel)] = std::move(w);
}

// Uses the same slider and field tags as the setting windows but a separate set of values,
// zeroValues(), and its own model action. Values and actions of the two kinds must not be mixed,
// as tags 3 and 4 exist in both.
void ZFocusStampWindow::buildZeroWindow() {
    auto w = std::make_unique<QWidget>(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint);
    w->setWindowTitle("Standard Height");
    auto* grid = new QGridLayout(w.get());
    auto* slider = zfwMake<QSlider>(w.get(), 3);
    slider->setOrientation(Qt::Horizontal);
    auto* field = zfwMake<QDoubleSpinBox>(w.get(), 4);
    field->setDecimals(1);
    field->setSingleStep(0.1);
    grid->addWidget(slider, 0, 0, 1, 3);
    grid->addWidget(field, 1, 0);
    auto action = [this](int tag) {
        if (!filling_) endModal(model().myZeroSettingAction(tag));
    };
    // As in the setting windows, the value is written first and the action follows, with tenths
    // converted to millimetres: position -5 becomes -0.5.
    connect(slider, &QSlider::valueChanged, this, [this, action](int v) {
        if (filling_) return;
        model().zeroValues().upLevel = float(v) / 10.0f;
        action(3);
    });
    connect(field, &QDoubleSpinBox::valueChanged, this, [this, action](double v) {
        if (filling_) return;
        model().zeroValues().upLevel = float(v);
        action(4);
    });
    auto* standard = zfwMake<QPushButton>(w.get(), 31);
    standard->setText("Standard Height...");
    auto* cancel = zfwMake<QPushButton>(w.get(), 2);
    cancel->setText("Cancel");
    auto* ok = zfwMake<QPushButton>(w.get(), 1);
    ok->setText("OK");
    ok->setDefault(true);
    grid->addWidget(standard, 2, 0);
    grid->addWidget(cancel, 2, 1);
    grid->addWidget(ok, 2, 2);
    for (QPushButton* b : {standard, cancel, ok})
        connect(b, &QPushButton::clicked, this, [action, b] { action(ui::tagOf(b)); });
    windows_[std::size_t(ZFocusPanel::Zero)] = std::move(w);
}

// Edits in this window go to the model by key or by list index and never end the run; just OK and
// Cancel pass through myBlockAction to endModal.
void ZFocusStampWindow::buildBlockWindow() {
    auto w = std::make_unique<QWidget>(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint);
    w->setWindowTitle("Block Focus Height");
    auto* grid = new QGridLayout(w.get());
    // The window's expand states decide its size; what does not fit the collapsed state waits for
    // the larger ones.
    grid->setSizeConstraint(QLayout::SetNoConstraint);
    auto* popUp = zfwMake<QComboBox>(w.get(), 10);
    auto* setHeight = zfwMake<QCheckBox>(w.get(), 11);
    setHeight->setText("Set height");
    auto* replace = zfwMake<QCheckBox>(w.get(), 12);
    replace->setText("Replace autofocus stamps");
    auto* offsetHeight = zfwMake<QCheckBox>(w.get(), 13);
    offsetHeight->setText("Offset height");
    auto* noOffsetAuto = zfwMake<QCheckBox>(w.get(), 14);
    noOffsetAuto->setText("Not autofocus stamps");
    auto* height = zfwMake<QDoubleSpinBox>(w.get(), 15);
    auto* offset = zfwMake<QDoubleSpinBox>(w.get(), 16);
    for (QDoubleSpinBox* f : {height, offset}) {
        f->setDecimals(2);
        f->setRange(-1000, 1000);
    }
    grid->addWidget(setHeight, 0, 0);
    grid->addWidget(popUp, 0, 1);
    grid->addWidget(height, 0, 2);
    grid->addWidget(replace, 1, 0, 1, 3);
    grid->addWidget(offsetHeight, 2, 0);
    grid->addWidget(offset, 2, 1);
    grid->addWidget(noOffsetAuto, 3, 0, 1, 3);
    // The keys are the names setBlockValue expects, so each must stay paired with its own box.
    const std::pair<QCheckBox*, const char*> switches[] = {
        {setHeight, "setHeightEnable"},
        {replace, "replaceAuto"},
        {offsetHeight, "offsetHeightEnable"},
        {noOffsetAuto, "noOffsetAuto"},
    };
    // The key is copied into the handler by an init capture, as a structured binding cannot be
    // captured directly in C++17. It points to a string literal and stays valid after this local
    // table is gone.
    for (const auto& [box, key] : switches)
        connect(box, &QCheckBox::toggled, this, [this, key = key](bool on) {
            // Block values are set as floats, so a switch travels as 1 or 0.
            if (!filling_) model().setBlockValue(key, on ? 1.0f : 0.0f);
        });
    connect(height, &QDoubleSpinBox::valueChanged, this, [this](double v) {
        if (!filling_) model().setBlockValue("height", float(v));
    });
    connect(offset, &QDoubleSpinBox::valueChanged, this, [this](double v) {
        if (!filling_) model().setBlockValue("offset", float(v));
    });
    // A combo box reports index -1 when it has no current item, and that is not a height to
    // select.
    connect(popUp, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (!filling_ && index >= 0) model().selectBlockHeight(index);
    });
    auto* cancel = zfwMake<QPushButton>(w.get(), 2);
    cancel->setText("Cancel");
    auto* ok = zfwMake<QPushButton>(w.get(), 1);
    ok->setText("OK");
    ok->setDefault(true);
    grid->addWidget(cancel, 4, 1);
    grid->addWidget(ok, 4, 2);
    for (QPushButton* b : {cancel, ok})
        connect(b, &QPushButton::clicked, this, [this, b] { endModal(model().myBlockAction(ui::tagOf(b))); });
    windows_[std::size_t(ZFocusPanel::Block)] = std::move(w);
}

bool ZFocusStampWindow::hasWindow(ZFocusPanel panel) {
    return window(panel) != nullptr;
}

// Loads the model's values into the panel's controls. Slider and field meet here, since neither
// one's handler sets the other. Does nothing if the window does not exist.
void ZFocusStampWindow::valuesChanged(ZFocusPanel panel) {
    QWidget* w = window(panel);
    if (!w) return;
    // Setting a control fires the same signals as a user's edit. Without the flag a height of 1.26
    // would appear in the one-decimal field as 1.3 and be written back to the model as 1.3, along
    // with an action.
    filling_ = true;
    if (panel == ZFocusPanel::Manual || panel == ZFocusPanel::Auto) {
        const ZFocusStampValues& v = model().values();
        zfwSetSlider(zfwTagged<QSlider>(w, 3), v.min, v.max, v.upLevel);
        zfwSetField(zfwTagged<QDoubleSpinBox>(w, 4), v.min, v.max, v.upLevel);
        zfwSetSlider(zfwTagged<QSlider>(w, 5), v.viewMin, v.viewMax, v.viewLevel);
        // The manual window has no controls 21 and 22, so both lookups give null there and are
        // skipped.
        if (auto* upper = zfwTagged<QDoubleSpinBox>(w, 21)) upper->setValue(double(v.upper));
        if (auto* lower = zfwTagged<QDoubleSpinBox>(w, 22)) lower->setValue(double(v.lower));
    } else if (panel == ZFocusPanel::Zero) {
        const ZFocusZeroValues& v = model().zeroValues();
        zfwSetSlider(zfwTagged<QSlider>(w, 3), v.min, v.max, v.upLevel);
        zfwSetField(zfwTagged<QDoubleSpinBox>(w, 4), v.min, v.max, v.upLevel);
    } else {
        const ZFocusBlockValues& v = model().blockValues();
        if (auto* popUp = zfwTagged<QComboBox>(w, 10)) {
            // Clearing the list and adding its first item both change the current index, so the
            // model's selection has to be applied after the items are in.
            popUp->clear();
            for (const std::string& item : v.popUpItems) popUp->addItem(QString::fromStdString(item));
            popUp->setCurrentIndex(v.selectedHeight);
        }
        const std::pair<int, bool> boxes[] = {
            {11, v.setHeightEnable}, {12, v.replaceAuto}, {13, v.offsetHeightEnable}, {14, v.noOffsetAuto}};
        for (const auto& [tag, on] : boxes)
            if (auto* box = zfwTagged<QCheckBox>(w, tag)) box->setChecked(on);
        if (auto* height = zfwTagged<QDoubleSpinBox>(w, 15)) {
            height->setValue(double(v.height));
            // Whether the height can be typed follows its own flag, not the state of the "Set
            // height" box.
            height->setEnabled(v.heightTextEnable);
        }
        if (auto* offset = zfwTagged<QDoubleSpinBox>(w, 16)) {
            offset->setValue(double(v.offset));
            // This field follows the same flag that ticks box 13. Ticking the box only updates the
            // model, so the field changes its enabled state at the next valuesChanged.
            offset->setEnabled(v.offsetHeightEnable);
        }
    }
    filling_ = false;
}

// Blocks until endModal supplies a nonzero reply, then returns it. Returns 0 at once if the window
// is missing or another run is in progress, as loop_ can track only one loop. The controls are
// filled before the window appears, and the window is still visible on return.
short ZFocusStampWindow::runModal(ZFocusPanel panel) {
    QWidget* w = window(panel);
    if (!w || loop_) return 0;
    // Each run of the block window starts in its smallest state, whatever state it was left in.
    if (panel == ZFocusPanel::Block) expandBlockPanel(0);
    valuesChanged(panel);
    fadeIn(w);
    liveTimer_.start();
    QEventLoop loop;
    loop_ = &loop;
    const int reply = loop.exec();
    // The loop lives on this stack frame, so the pointer must be cleared before returning. A null
    // loop_ also marks that nothing is running.
    loop_ = nullptr;
    liveTimer_.stop();
    return short(reply);
}

// Does nothing for a reply of 0 or when no loop is running, so handlers can pass on each model
// reply unchecked.
void ZFocusStampWindow::endModal(short reply) {
    if (reply != 0 && loop_) loop_->exit(reply);
}

void ZFocusStampWindow::orderOut(ZFocusPanel panel) {
    fadeOut(window(panel));
}

// Shows the window with fresh values but without a loop of its own: the call returns immediately,
// and the live timer is not started.
void ZFocusStampWindow::orderFront(ZFocusPanel panel) {
    valuesChanged(panel);
    fadeIn(window(panel));
}

// Runs the menu in place and returns the number stored with the chosen entry, or -1 if the menu is
// dismissed or the window is missing.
int ZFocusStampWindow::popUpSettingsMenu(ZFocusPanel panel, bool changeTypeEnable) {
    QWidget* w = window(panel);
    if (!w) return -1;
    QMenu menu(w);
    menu.setObjectName(panel == ZFocusPanel::Auto ? "myContextMenuFromAuto" : "myContextMenu");
    QAction* conflict = menu.addAction("Check Conflict...");
    conflict->setData(kZFocusMenuConflict);
    QAction* change = menu.addAction(panel == ZFocusPanel::Auto ? "Manual Focus" : "Auto Focus");
    change->setData(kZFocusMenuChangeType);
    change->setEnabled(changeTypeEnable);
    QAction* zero = menu.addAction("Standard Height...");
    zero->setData(kZFocusMenuZeroSetting);
    QWidget* button = zfwTagged<QPushButton>(w, 31);
    // The menu opens at the lower left corner of the settings button. A window without a push
    // button tagged 31, such as the block window, gets it at the mouse.
    const QPoint at = button ? button->mapToGlobal(QPoint(0, button->height())) : QCursor::pos();
    QAction* chosen = menu.exec(at);
    return chosen ? chosen->data().toInt() : -1;
}

void ZFocusStampWindow::expandBlockPanel(int state) {
    QWidget* w = window(ZFocusPanel::Block);
    if (!w) return;
    // A state of -1 becomes 0 and 7 becomes 2, which keeps the height lookup below within its
    // table.
    expandStatus_ = std::clamp(state, 0, 2);
    const QRect old = w->geometry();
    w->setGeometry(old.left(), old.top(), kZfwBlockWidth, kZfwBlockHeights[expandStatus_]);
}

// Works for hidden and visible windows alike. A window caught halfway through a fade-out keeps its
// present opacity and rises from there, for example from 0.3 to 0.8, because the animation has no
// start value and takes the current one.
void ZFocusStampWindow::fadeIn(QWidget* w) {
    if (!w) return;
    zfwStopFades(w);
    // A change of modality takes effect when the window is shown, so it is set before show().
    w->setWindowModality(Qt::ApplicationModal);
    if (!w->isVisible()) {
        w->setWindowOpacity(0.0);
        w->show();
    }
    w->raise();
    w->activateWindow();
    // Parenting the animation to the window lets zfwStopFades find it, and ends it together with
    // the window.
    auto* fade = new QPropertyAnimation(w, "windowOpacity", w);
    fade->setDuration(kZfwFadeMillis);
    fade->setEasingCurve(QEasingCurve::InQuad);
    fade->setEndValue(kZfwShownAlpha);
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

void ZFocusStampWindow::fadeOut(QWidget* w) {
    if (!w || !w->isVisible()) return;
    zfwStopFades(w);
    // Already fully transparent, so there is nothing to animate and the window is hidden directly.
    if (w->windowOpacity() <= 0.0) {
        w->hide();
        return;
    }
    auto* fade = new QPropertyAnimation(w, "windowOpacity", w);
    fade->setDuration(kZfwFadeMillis);
    fade->setEndValue(0.0);
    // The window stays visible, and modal, until the fade reaches its end and this runs.
    connect(fade, &QPropertyAnimation::finished, w, [w] { w->hide(); });
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

// During a run, closing any of the four windows becomes reply 2 and the window itself stays,
// leaving the caller to hide it. With no loop running the event passes through and the window
// closes normally.
bool ZFocusStampWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Close && loop_) {
        for (const auto& w : windows_)
            if (w.get() == watched) {
                // A close event starts out accepted, so swallowing it is not enough: unless it is
                // ignored, Qt would still hide the window.
                event->ignore();
                endModal(2);
                return true;
            }
    }
    return QObject::eventFilter(watched, event);
}

// ---- The entries -------------------------------------------------------------------------------

namespace {

// The entries below reach the model through here, so it has its windows before a panel opens.
// Without a QApplication the model is handed null instead.
ZFocusStampSetting& zfwPanel() {
    ZFocusStampSetting& panel = ZFocusStampSetting::getSharedController();
    panel.setWindows(ZFocusStampWindow::sharedController());
    return panel;
}

} // namespace

short Open_zFocusStampSetting_Win(OBJ** obj) {
    return zfwPanel().open_zFocusStampSettingCommon(obj, 0);
}

short Open_zAutoFocusStampSetting_Win(OBJ** obj) {
    return zfwPanel().open_zFocusStampSettingCommon(obj, 1);
}

// Places the standard-height window at the mouse before the model opens it, so that it appears in
// position. With the mouse at v = 300 the window's top goes to 270. The move is skipped when there
// is no window, but the model is still called.
long NewMovePointZ_Block2(long height, long standardMode) {
    ZFocusStampSetting& panel = zfwPanel();
    if (ZFocusStampWindow* windows = ZFocusStampWindow::sharedController())
        if (QWidget* w = windows->window(ZFocusPanel::Zero)) {
            const Point mouse = input::inputState().mouse();
            w->move(mouse.h, mouse.v - kZfwAboveMouse);
        }
    return panel.open_zeroSetting(height, standardMode);
}

short Open_zFocusStampBlockedit_Win(short block) {
    return zfwPanel().open_zFocusStampBlockedit(block);
}

} // namespace q7n::camera
