/*
 * Builds the DOAL control window in code and links it both ways with the DOAL window functions.
 * User input leaves through the callbacks in `actions`, which carry the control's kind and tag;
 * the other way, value(), setValue(), text() and their relatives find a widget by kind and number
 * through control(). The numbers are the "tag" properties given in build(), so they must agree
 * with what those functions ask for. One pane is made at the first opening and closing only hides
 * it, so its controls keep their state. registerDOALPanels() makes all this reachable through
 * hooks.
 */
#include "camera/panels/doal_pane.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QTimer>

#include <array>

#include "camera/doal_flags.h"
#include "camera/doal_window.h"
#include "camera/panels/select_doal_item.h"
#include "checks/color/doal_uneven.h"
#include "ui/panels/input_panels.h"

namespace q7n::camera {

namespace {

constexpr const char* kDOALPaneLayout = "DOALpane";
constexpr int kDOALPaneTickMs = 100;
constexpr int kDOALKindColumns = 9;

DOALpane* gDOALpane = nullptr;

// The pane's window: its close box closes the pane.
class DOALPaneWindow final : public QWidget {
public:
    std::function<void()> onClose;

protected:
    void closeEvent(QCloseEvent* event) override {
        // Qt hides an accepted window only after this handler returns. The window is therefore
        // still visible when onClose reaches DOALpane::close(), which needs that to report the
        // closing.
        event->accept();
        if (onClose) onClose();
    }
};

struct DOALMenuTitle {
    int tag;
    const char* title;
};
// The tag, not the row, identifies an item to the DOAL functions, so rows may move but tags must
// stay. The title "-" makes a separator.
constexpr std::array<DOALMenuTitle, kDOALMenuItems> kDOALMenuTitles{{
    {1, "Swap capture phase"},
    {2, "Measure capture phase again"},
    {3, "Reject saturation"},
    {4, "View by mixed red"},
    {5, "Saturation level..."},
    {6, "Use mixed red"},
    {7, "New leave side"},
    {8, "New leave side colour"},
    {9, "-"},
    {10, "Check capture phase by picture"},
    {11, "LED sleep off"},
}};

// The cells of a radio group: one row for group 1 (world kind columns), one column for group 2.
std::vector<QAbstractButton*> radioCells(QObject* matrix) {
    // The position in this list is the group's value, so the cells' order matters. A null object
    // or one that is no widget gives an empty list.
    std::vector<QAbstractButton*> cells;
    if (auto* widget = qobject_cast<QWidget*>(matrix))
        for (QObject* cell : ui::matrixCells(widget))
            if (auto* b = qobject_cast<QAbstractButton*>(cell)) cells.push_back(b);
    return cells;
}

} // namespace

// The order is check, button, slider, closed. The first three take the same argument, so swapping
// two would still compile.
DOALPaneActions doalWindowActions() {
    return {[](const DOALControl& c) { checkAction(c); }, [](const DOALControl& c) { buttonAction(c); },
            [](const DOALControl& c) { sliderAction(c); }, [] { DOAL_windowClosed(); }};
}

DOALpane::DOALpane() {
    build();
    // Menu item 5 asks for the saturation level in the panels' number box, at the mouse.
    setDOALNumberQuestion([](long start) -> std::optional<long> {
        return ui::InPutNumber(start, Point{-1, -1});
    });
}

DOALpane::~DOALpane() = default;

void DOALpane::build() {
    auto frame = std::make_unique<DOALPaneWindow>();
    frame->setObjectName(kDOALPaneLayout);
    frame->setWindowTitle(QStringLiteral("DOAL Control"));
    frame->setWindowFlags(frame->windowFlags() | Qt::Tool | Qt::WindowStaysOnTopHint);
    frame->onClose = [this] { close(); };
    // Every control has this window as its ancestor and dies with it. It is also the context
    // object of the connections, which ends them at the same time.
    QWidget* w = frame.get();
    auto* grid = new QGridLayout(w);

    auto tagged = [](QWidget* widget, SInt32 tag) {
        widget->setProperty("tag", tag);
        return widget;
    };
    auto label = [&](SInt32 tag, const char* text) {
        auto* l = new QLabel(QString::fromLatin1(text), w);
        return tagged(l, tag);
    };
    auto box = [&](SInt32 tag, const char* title) {
        auto* b = new QCheckBox(QString::fromLatin1(title), w);
        tagged(b, tag);
        // `clicked` comes from the user only, not from setChecked(). The sliders and steppers use
        // valueChanged, which code triggers too, hence the signal blocker in setValue().
        QObject::connect(b, &QCheckBox::clicked, w, [this, tag] {
            actions.check(DOALControl{kDOALCheckBox, tag, {}});
        });
        return b;
    };
    auto stepper = [&](SInt32 tag) {
        auto* s = new QSpinBox(w);
        s->setRange(-100, 400);
        tagged(s, tag);
        QObject::connect(s, &QSpinBox::valueChanged, w, [this, tag] {
            actions.check(DOALControl{kDOALStepper, tag, {}});
        });
        return s;
    };

    // The lights: box, slider, user level and registered level per light.
    const char* lights[3] = {"White LED", "DOAL", "Side lamp"};
    // Tags need to be unique only within a kind: light 2 has box 2, slider 2 and label 2, with
    // label 12 for its registered level.
    for (SInt32 n = 1; n <= 3; ++n) {
        grid->addWidget(box(n, lights[n - 1]), int(n) - 1, 0);
        grid->addWidget(label(n, "0"), int(n) - 1, 2);
        grid->addWidget(label(10 + n, "0"), int(n) - 1, 3);
    }
    const char* others[3] = {"White restraint %", "Dark level %", "Highlight cut %"};
    // These captions get no tag, as nothing looks them up.
    for (SInt32 n = 4; n <= 6; ++n)
        grid->addWidget(new QLabel(QString::fromLatin1(others[n - 4]), w), int(n) - 1, 0);
    for (SInt32 n = 1; n <= 6; ++n) {
        auto* s = new QSlider(Qt::Horizontal, w);
        // Sliders 1 to 3 set light levels from 0 to 255, sliders 4 to 6 percentages.
        s->setRange(0, n <= 3 ? 255 : 100);
        // Done before the connection below, so the starting 100 is not reported as a move. Slider
        // 4 starts at 0.
        if (n >= 5) s->setValue(100);
        tagged(s, n);
        QObject::connect(s, &QSlider::valueChanged, w, [this, n] {
            actions.slider(DOALControl{kDOALSlider, n, {}});
        });
        grid->addWidget(s, int(n) - 1, 1);
    }

    grid->addWidget(box(11, "Read only"), 6, 0);
    grid->addWidget(box(12, "DOAL flip-flop"), 6, 1);
    grid->addWidget(box(13, "Side lamp flip-flop"), 6, 2);
    grid->addWidget(box(20, "Gray"), 7, 0);
    grid->addWidget(box(30, "Unevenness correction"), 7, 1);
    grid->addWidget(box(31, "Unevenness data"), 7, 2);
    grid->addWidget(box(32, "Brightness priority"), 7, 3);

    // Radio group 1: the world kinds 1 to 9 as columns; group 2: the side colour kept or not.
    auto* kinds = tagged(new QWidget(w), 1);
    // The container carries the tag and class name, so a lookup yields the group and radioCells()
    // goes down to its buttons. Radio buttons exclude each other within one parent, so each group
    // needs its own container.
    kinds->setProperty("className", QStringLiteral("NSMatrix"));
    auto* kindGrid = new QGridLayout(kinds);
    // Titles count from 1 and values from 0: the button titled 4 is value 3.
    for (int c = 0; c < kDOALKindColumns; ++c)
        kindGrid->addWidget(new QRadioButton(QString::number(c + 1), kinds), 0, c);
    grid->addWidget(kinds, 8, 0, 1, 4);
    auto* blend = tagged(new QWidget(w), 2);
    blend->setProperty("className", QStringLiteral("NSMatrix"));
    auto* blendGrid = new QGridLayout(blend);
    blendGrid->addWidget(new QRadioButton(QStringLiteral("Keep side colour"), blend), 0, 0);
    blendGrid->addWidget(new QRadioButton(QStringLiteral("Without side colour"), blend), 1, 0);
    grid->addWidget(blend, 9, 0, 1, 2);

    grid->addWidget(label(100, "DOAL 0"), 10, 0);
    grid->addWidget(stepper(100), 10, 1);
    // Label and stepper numbers differ within a row: green has stepper 101 with labels 32 and 34,
    // blue has 102 with 33 and 35. Label 32 is unrelated to check box 32.
    grid->addWidget(label(32, "Green"), 11, 0);
    grid->addWidget(stepper(101), 11, 1);
    grid->addWidget(label(34, "0"), 11, 2);
    grid->addWidget(label(33, "Blue"), 12, 0);
    grid->addWidget(stepper(102), 12, 1);
    grid->addWidget(label(35, "0"), 12, 2);
    grid->addWidget(label(20, "0"), 13, 0);

    const std::pair<SInt32, const char*> buttons[3] = {
        {kDOALUserSetButton, "UserSet"}, {kDOALSaveButton, "Save"}, {kDOALRestoreButton, "Restore"}};
    for (int i = 0; i < 3; ++i) {
        const auto [tag, title] = buttons[i];
        auto* b = new QPushButton(QString::fromLatin1(title), w);
        b->setAutoDefault(false);
        tagged(b, tag);
        // The tag and title are copied into the handler, since the loop's variables are gone by
        // the time of a click. The title pointer stays valid because it points to a string
        // literal.
        QObject::connect(b, &QPushButton::clicked, w, [this, tag = tag, title = title] {
            actions.button(DOALControl{kDOALButton, tag, title});
        });
        grid->addWidget(b, 14, i);
    }

    // The DOAL menu in its pop-up button; each item carries out its tag.
    menuButton_ = new QPushButton(QStringLiteral("DOAL"), w);
    menuButton_->setProperty("className", QStringLiteral("NSPopUpButton"));
    tagged(menuButton_, kDOALMenuPopUpTag);
    auto* menu = new QMenu(menuButton_);
    for (const DOALMenuTitle& item : kDOALMenuTitles) {
        if (QLatin1String(item.title) == QLatin1String("-")) {
            // The separator keeps its tag, but setUpMenu() and menuAction() both pass over it.
            menu->addSeparator()->setProperty("tag", item.tag);
            continue;
        }
        QAction* action = menu->addAction(QString::fromLatin1(item.title));
        action->setProperty("tag", item.tag);
        // Qt flips a checkable action before it emits `triggered`, so menuItemChosen() sees the
        // new state.
        action->setCheckable(true);
        QObject::connect(action, &QAction::triggered, w, [this, tag = item.tag] { menuItemChosen(tag); });
    }
    menuButton_->setMenu(menu);
    grid->addWidget(menuButton_, 14, 3);

    progress_ = new QProgressBar(w);
    // The range 0 to 1 is the idle state; open() switches to 0 to 0, which Qt draws as a busy bar.
    progress_->setRange(0, 1);
    progress_->setTextVisible(false);
    grid->addWidget(progress_, 13, 3);

    timer_ = new QTimer(w);
    timer_->setInterval(kDOALPaneTickMs);
    // The timer only keeps the panel's run loop ticking while it shows.
    QObject::connect(timer_, &QTimer::timeout, w, [] {});
    window_ = std::move(frame);
}

namespace {
void showMenuItem(QAction* action, const DOALMenuItem& item) {
    action->setChecked(item.checked);
    action->setEnabled(item.enabled);
}
QAction* menuAction(QPushButton* button, int tag) {
    if (!button || !button->menu()) return nullptr;
    // An unknown tag, like a separator's, ends in null.
    for (QAction* a : button->menu()->actions())
        if (!a->isSeparator() && a->property("tag").toInt() == tag) return a;
    return nullptr;
}
} // namespace

void DOALpane::setUpMenu() {
    for (QAction* action : menuButton_->menu()->actions()) {
        if (action->isSeparator()) continue;
        // Each item is offered as enabled with its present check mark, so one disabled earlier
        // does not stay so unless DOAL_setUpMenuItem() disables it again.
        DOALMenuItem item{action->property("tag").toInt(), action->isChecked(), true};
        DOAL_setUpMenuItem(&item);
        showMenuItem(action, item);
    }
}

void DOALpane::menuItemChosen(int tag) {
    QAction* action = menuAction(menuButton_, tag);
    // Without an action for the tag, the item counts as unchecked and enabled, and the command
    // still runs.
    DOALMenuItem item{tag, action && action->isChecked(), action == nullptr || action->isEnabled()};
    DOAL_ActionMenuItem(&item);
    // Asked again after the command, which may have changed the state. Only this item is
    // refreshed; the others wait until the pane is next opened from hidden.
    DOAL_setUpMenuItem(&item);
    if (action) showMenuItem(action, item);
}

void DOALpane::open() {
    // Set up only on the way from hidden to shown; a pane already visible is just raised.
    if (!window_->isVisible()) {
        // Menu item 5 asks for the saturation level in the panels' number box, at the mouse.
        setDOALNumberQuestion([](long start) -> std::optional<long> {
            return ui::InPutNumber(start, Point{-1, -1});
        });
        setUpMenu();
        progress_->setRange(0, 0);
        timer_->start();
    }
    window_->show();
    window_->raise();
    // Leaves no control holding the keyboard when the pane appears.
    if (QWidget* focused = window_->focusWidget()) focused->clearFocus();
}

void DOALpane::close() {
    if (window_->isVisible()) {
        // Hidden before the callback, so code called from there finds the pane closed, and a
        // nested close() does not report a second time.
        window_->hide();
        actions.closed();
    }
    // Runs even if the window was hidden already, so the timer and the bar always end up idle.
    timer_->stop();
    progress_->setRange(0, 1);
    progress_->setValue(0);
}

bool DOALpane::isVisible() const {
    return window_ && window_->isVisible();
}

bool DOALpane::isSpinning() const {
    // Reads the state from the bar itself: 0 to 0 is set by open(), 0 to 1 by build() and close().
    return progress_->minimum() == 0 && progress_->maximum() == 0;
}

QObject* DOALpane::control(OSType kind, SInt32 number) const {
    return ui::getNSObject(window_.get(), kind, number);
}

// A radio group answers the index of its checked button. 0 can mean the first button, none checked
// or no such group; a missing control of another kind also answers 0.
SInt32 DOALpane::value(OSType kind, SInt32 number) const {
    QObject* o = control(kind, number);
    if (kind == kDOALRadioGroup) {
        const std::vector<QAbstractButton*> cells = radioCells(o);
        for (std::size_t i = 0; i < cells.size(); ++i)
            if (cells[i]->isChecked()) return SInt32(i);
        return 0;
    }
    return o ? ui::GetControlValue_(o) : 0;
}

void DOALpane::setValue(OSType kind, SInt32 number, SInt32 value) {
    QObject* o = control(kind, number);
    if (!o) return;
    // What the window sets is no hit of the user's.
    const QSignalBlocker quiet(o);
    if (kind == kDOALRadioGroup) {
        const std::vector<QAbstractButton*> cells = radioCells(o);
        // An index outside the group leaves the selection as it was: with nine kinds, 8 picks the
        // last button and 9 changes nothing.
        if (value >= 0 && std::size_t(value) < cells.size()) {
            cells[std::size_t(value)]->setCheckable(true);
            cells[std::size_t(value)]->setChecked(true);
        }
        return;
    }
    ui::SetControlValue_(o, value);
}

bool DOALpane::isEnabled(OSType kind, SInt32 number) const {
    QObject* o = control(kind, number);
    // A missing control counts as disabled.
    return o && ui::IsControlActive_(o);
}

void DOALpane::setEnabled(OSType kind, SInt32 number, bool enabled) {
    QObject* o = control(kind, number);
    if (!o) return;
    if (enabled)
        ui::ActivateControl_(o);
    else
        ui::DeactivateControl_(o);
}

void DOALpane::setVisible(OSType kind, SInt32 number, bool visible) {
    if (QObject* o = control(kind, number)) ui::SetControlVisibility_(o, visible, true);
}

std::string DOALpane::text(SInt32 number) const {
    auto* label = qobject_cast<QLabel*>(control(kDOALText, number));
    if (!label) return {};
    // Callers work in the C encoding while Qt holds Unicode, so the text passes through UTF-8. If
    // it cannot be converted, the answer is empty, as for a missing label.
    return enc::convert(label->text().toStdString(), kUTF8StringEncoding, ui::C_Encoding())
        .value_or(std::string());
}

void DOALpane::setText(SInt32 number, const std::string& text) {
    auto* label = qobject_cast<QLabel*>(control(kDOALText, number));
    if (!label) return;
    // The reverse conversion; text that cannot be converted clears the label.
    label->setText(QString::fromStdString(enc::toUTF8(text, ui::C_Encoding()).value_or(std::string())));
}

DOALpane* sharedDOALpane() {
    return gDOALpane;
}

QWidget* Open_DOALpane() {
    // Qt widgets need an application object, so without one no pane is made and the hook below
    // answers null.
    if (QApplication::instance() == nullptr) return nullptr;
    // Kept for the run: at exit the toolkit may already be gone.
    if (gDOALpane == nullptr) gDOALpane = new DOALpane;
    gDOALpane->open();
    return gDOALpane->window();
}

bool isOpen_DOALpane() {
    return gDOALpane != nullptr && gDOALpane->isVisible();
}

void registerDOALPanels() {
    auto& pane = hooks::Hooks<DOALPaneHooks>::get();
    pane.Open_DOALpane = []() -> DOALPaneFace* {
        // The window pointer only tells whether opening worked; the caller gets the pane's
        // interface.
        return Open_DOALpane() != nullptr ? sharedDOALpane() : nullptr;
    };
    pane.isOpen_DOALpane = [] { return isOpen_DOALpane(); };
    hooks::Hooks<color::ColorWindowHooks>::get().choiceScreenToUse = [](WindowRef window, long kindOfWorld) {
        // A kind outside the selector's rows comes back unchanged, as from a cancelled choice.
        if (kindOfWorld < 0 || kindOfWorld > 255) return kindOfWorld;
        // The range test above keeps this narrowing exact: 300, for instance, would otherwise
        // arrive as 44.
        return long(Open_SelectDOALItem_WinRef(window, UInt8(kindOfWorld)));
    };
}

} // namespace q7n::camera
