// The controller board settings panel's window, built in code from the tag table below.
#include "machine/panels/mmcb_panel_window.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

#include "machine/mmcb_panel.h"
#include "platform/resources/resources.h"
#include "platform/ui/keyboard_mouse.h"

namespace q7n::machine {

namespace {

enum class MMCBKind { Check, Number, Button, Text };

// One row of the panel. The tag ties the widget to the panel's control of the same number, and the
// kind picks the widget class and how refresh fills it.
struct MMCBItem {
    short tag;
    MMCBKind kind;
    const char* key; // the title's key in the strings table "MMCB"
    bool lower;      // in the part shown by item 16 with Option
};

// The order here is the order on screen, counted separately for the upper and the lower part. An
// empty key leaves the title blank: the test speed gets no label, and the encoder factors get
// their text from the panel in refresh.
constexpr MMCBItem kMMCBItems[] = {
    {kMMCBPhaseOutRun, MMCBKind::Check, "Phase-out while running", false},
    {kMMCBPhaseOutStop, MMCBKind::Check, "Phase-out while stopped", false},
    {kMMCBSpeed, MMCBKind::Number, "Speed (%)", false},
    {kMMCBPulseRate, MMCBKind::Number, "Max pulse rate (%)", false},
    {kMMCBDistanceSpeed, MMCBKind::Check, "Speed by distance", false},
    {kMMCBMicroStep, MMCBKind::Check, "Micro step", false},
    {kMMCBUseDCommand, MMCBKind::Check, "Use D command", false},
    {kMMCBTerminal, MMCBKind::Button, "Terminal", false},
    {kMMCBRunning, MMCBKind::Button, "Running", false},
    {kMMCBOrigin, MMCBKind::Button, "Origin", false},
    {kMMCBSpeedTest, MMCBKind::Button, "Speed test", false},
    {kMMCBTestSpeed, MMCBKind::Number, "", false},
    {kMMCBBadMarking, MMCBKind::Button, "Bad marking", false},
    {kMMCBMore, MMCBKind::Button, "More", false},
    {kMMCBSlowDistance, MMCBKind::Number, "Slow distance", true},
    {kMMCBEncoder, MMCBKind::Check, "Linear encoder", true},
    {kMMCBEncoderScale, MMCBKind::Check, "Encoder scale factors", true},
    {kMMCBEncoderFactors, MMCBKind::Text, "", true},
    {kMMCBScreenOverrun, MMCBKind::Check, "No screen overrun", true},
};

// A key missing from the table is shown as it stands, so a lost translation still leaves a
// readable title.
QString mmcbTitle(const char* key) {
    if (!key || !*key) return {};
    return QString::fromUtf8(res::localizedString(key, "MMCB").value_or(key).c_str());
}

} // namespace

// Builds two grids, the lower one inside its own widget so that refresh can hide it as a whole.
// The panel is kept by reference and must outlive the dialog.
MMCBPanelWindow::MMCBPanelWindow(MMCB& panel, QWidget* parent)
    : QDialog(parent), panel_(panel), timer_(new QTimer(this)), lower_(new QWidget(this)) {
    setObjectName("MMCB");
    setWindowTitle(mmcbTitle("MMCB"));
    auto* column = new QVBoxLayout(this);
    auto* upperPart = new QWidget(this);
    auto* upper = new QGridLayout(upperPart);
    auto* lower = new QGridLayout(lower_);
    int upperRow = 0, lowerRow = 0;
    for (const MMCBItem& item : kMMCBItems) {
        QGridLayout* grid = item.lower ? lower : upper;
        QWidget* parentWidget = item.lower ? lower_ : upperPart;
        // A reference, so the row++ at the end of the loop advances the counter of the grid in
        // use.
        int& row = item.lower ? lowerRow : upperRow;
        QWidget* w = nullptr;
        const short tag = item.tag;
        switch (item.kind) {
        case MMCBKind::Check: {
            auto* box = new QCheckBox(mmcbTitle(item.key), parentWidget);
            connect(box, &QCheckBox::clicked, this, [this, tag] { clickedTag(tag); });
            w = box;
            break;
        }
        case MMCBKind::Number: {
            auto* field = new QSpinBox(parentWidget);
            // QSpinBox defaults to 0 to 99 and would clamp larger or negative values from the
            // panel.
            field->setRange(-1000000, 1000000);
            connect(field, &QSpinBox::valueChanged, this, [this, tag](int v) {
                // refresh also sets the field, which fires this signal; the flag keeps the panel's
                // own value from being sent back to it as an edit.
                if (!refreshing_) panel_.setValue(tag, v);
            });
            // The label shares the row with its field, in column 0. It gets no tag, so control()
            // cannot mistake it for the field.
            if (item.key[0]) grid->addWidget(new QLabel(mmcbTitle(item.key), parentWidget), row, 0);
            w = field;
            break;
        }
        case MMCBKind::Button: {
            auto* button = new QPushButton(mmcbTitle(item.key), parentWidget);
            // Push buttons in a QDialog are auto-default, so Enter could otherwise trigger an
            // action such as Origin when that button has the focus.
            button->setAutoDefault(false);
            connect(button, &QPushButton::clicked, this, [this, tag] { clickedTag(tag); });
            w = button;
            break;
        }
        case MMCBKind::Text:
            w = new QLabel(parentWidget);
            break;
        }
        w->setProperty("tag", int(tag));
        grid->addWidget(w, row++, 1);
    }
    column->addWidget(upperPart);
    column->addWidget(lower_);
    auto* buttons = new QHBoxLayout();
    // Cancel is added first and so stands before OK. Neither is in the item table, so refresh
    // leaves them alone.
    for (short tag : {kMMCBCancel, kMMCBOK}) {
        auto* b = new QPushButton(mmcbTitle(tag == kMMCBOK ? "OK" : "Cancel"), this);
        b->setProperty("tag", int(tag));
        b->setDefault(tag == kMMCBOK);
        connect(b, &QPushButton::clicked, this, [this, tag] { clickedTag(tag); });
        buttons->addWidget(b);
    }
    column->addLayout(buttons);
    timer_->setInterval(100);
    connect(timer_, &QTimer::timeout, this, [this] { panel_.timerLoop(); });
    panel_.changed = [this] { refresh(); };
    refresh();
}

MMCBPanelWindow::~MMCBPanelWindow() {
    // The panel can outlive this dialog, and its callback captures the dialog.
    panel_.changed = nullptr;
}

QWidget* MMCBPanelWindow::control(int tag) const {
    for (QWidget* w : findChildren<QWidget*>())
        if (w->property("tag").toInt() == tag) return w;
    return nullptr;
}

// Passes the click with the modifier keys held at that moment. A result of 0 keeps the dialog
// open; any other value ends it and becomes what exec() returns.
void MMCBPanelWindow::clickedTag(int tag) {
    const bool option = checkKey(kKeyMaskOption) != 0;
    const bool command = checkKey(kKeyMaskCommand) != 0;
    const int result = panel_.myAction(short(tag), option, command);
    refresh();
    if (result != 0) done(result);
}

void MMCBPanelWindow::refresh() {
    // Set for the whole pass, since each setValue that changes a field fires valueChanged at once.
    // Check boxes need no such guard: they listen to clicked, which setChecked does not send.
    refreshing_ = true;
    for (const MMCBItem& item : kMMCBItems) {
        QWidget* w = control(item.tag);
        if (!w) continue;
        const MMCBControl& c = panel_.control(item.tag);
        w->setEnabled(c.enabled);
        w->setVisible(c.shown);
        if (auto* box = qobject_cast<QCheckBox*>(w))
            box->setChecked(c.state != 0);
        else if (auto* field = qobject_cast<QSpinBox*>(w))
            field->setValue(int(c.value));
        else if (auto* label = qobject_cast<QLabel*>(w)) {
            label->setText(QString::fromUtf8(c.title.c_str()));
            label->setStyleSheet(c.highlighted ? "color: blue;" : "color: lightgray;");
        } else if (auto* button = qobject_cast<QPushButton*>(w); button && item.tag == kMMCBRunning)
            button->setText(mmcbTitle(c.title.c_str()));
    }
    // Hiding the container hides its items whatever their own shown flags say; those flags count
    // again once it is shown.
    lower_->setVisible(panel_.lowerPartShown());
    if (panel_.timerRunning() && panel_.visible()) {
        // Restarting an active timer would push its next tick back by a full 100 ms at each
        // refresh.
        if (!timer_->isActive()) timer_->start();
    } else {
        timer_->stop();
    }
    refreshing_ = false;
}

void MMCBPanelWindow::closeEvent(QCloseEvent* event) {
    // The close event is refused because done() ends the dialog itself, giving the close box the
    // same result value as a cancel.
    event->ignore();
    done(kMMCBCancel);
}

void registerMMCBPanel() {
    mmcbPanelHooks().runPanel = [] {
        // Without a panel the caller gets the cancel result and no window appears.
        if (!gMMCB) return int(kMMCBCancel);
        // Lives on the stack for one run, so its destructor unhooks the panel as soon as exec()
        // returns.
        MMCBPanelWindow window(*gMMCB);
        // Set before exec(), because changing window flags hides a widget that is already shown.
        window.setWindowFlag(Qt::WindowStaysOnTopHint);
        return window.exec();
    };
}

} // namespace q7n::machine
