/*
 * Carries the work that setting panels over one object have in common: taking over a window,
 * filling it with labelled controls and ending a run. takeWindow has to come first, because the
 * button wiring and the row builders use window_ as parent or as the lifetime of their
 * connections. A click or choice then reaches the panel through the callback given at wiring,
 * while closing goes through endModal to the event loop.
 */
#include "checks/stampkinds/panels/stamp_kind_panel.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QEventLoop>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "platform/log/debug_log.h"
#include "ui/panels/panel_pieces.h"

namespace q7n::stampkinds {

namespace {

// Passes on only the direction and holds no number. However many steps arrive at once, stepped
// runs once: stepBy(10), which Qt sends for Page Up, gives a single stepped(true).
class AngleStepper final : public QAbstractSpinBox {
public:
    std::function<void(bool up)> stepped;
    explicit AngleStepper(QWidget* parent) : QAbstractSpinBox(parent) {}
    void stepBy(int steps) override {
        if (steps != 0 && stepped) stepped(steps > 0);
    }

protected:
    // The plain base class offers no steps, so without this override both arrows would be
    // disabled.
    StepEnabled stepEnabled() const override { return StepUpEnabled | StepDownEnabled; }
};

} // namespace

double PanelValues::number(const char* key) const {
    return plist::numberIn(values, key);
}

void PanelValues::set(const char* key, double value) {
    values[key] = plist::Value(value);
}

QString panelLabel(const plist::Dict& labels, const char* key) {
    const auto it = labels.find(key);
    // A value that is not a string counts as missing too.
    if (it == labels.end() || !it->second.string()) return QString::fromLatin1(key);
    return QString::fromStdString(*it->second.string());
}

bool StampKindPanel::isWindowVisible() const {
    return window_ && window_->isVisible();
}

bool StampKindPanel::windowShouldClose() {
    endModal(2);
    return true;
}

bool StampKindPanel::windowCanBeMade(bool canMakeWindow, const char* failure) {
    if (!canMakeWindow) DebugPrintfWithTime("%s", failure);
    return canMakeWindow;
}

void StampKindPanel::takeWindow(ui::CloseBoxDialog* w, const QString& name, const QString& title, bool onTop,
                                int closeCode) {
    window_ = w;
    w->setObjectName(name);
    w->setWindowTitle(title);
    if (onTop) w->setWindowFlag(Qt::WindowStaysOnTopHint);
    w->closeBox = [this, closeCode] { endModal(closeCode); };
}

void StampKindPanel::connectButtons(const plist::Dict& labels, std::initializer_list<ButtonTitle> titles,
                                    std::optional<SInt32> skip, const std::function<void(SInt32)>& act) {
    for (auto* b : window_->findChildren<QPushButton*>()) {
        const SInt32 tag = ui::tagOf(b);
        // An empty skip equals no tag, so then no button is left out.
        if (tag == skip) continue;
        for (const ButtonTitle& t : titles)
            if (tag == t.tag) b->setText(panelLabel(labels, t.key));
        QObject::connect(b, &QPushButton::clicked, window_, [act, tag] { act(tag); });
    }
}

void StampKindPanel::addLightingChoice(QFormLayout* form, const plist::Dict& labels, SInt32 tag,
                                       const char* key, int count, const std::function<void(int)>& chosen) {
    auto* lighting = new QComboBox(window_);
    lighting->setProperty("tag", tag);
    lighting->setObjectName(QString::fromLatin1(key));
    for (int i = 0; i < count; ++i) lighting->addItem(QString::number(i));
    form->addRow(panelLabel(labels, "lighting"), lighting);
    // Connected after the items are added: the first addItem moves the index from -1 to 0, which
    // would otherwise count as a choice.
    QObject::connect(lighting, &QComboBox::currentIndexChanged, window_, [this, chosen](int i) {
        if (isIgnoreChange_ || i < 0) return;
        chosen(i);
    });
}

void StampKindPanel::addAngleRow(QFormLayout* form, const plist::Dict& labels, SInt32 tag, const char* key,
                                 const std::function<void(bool up)>& stepped) {
    auto* angleRow = new QHBoxLayout;
    auto* angle = new QLabel(window_);
    angle->setObjectName(QString::fromLatin1(key));
    auto* stepper = new AngleStepper(window_);
    stepper->setProperty("tag", tag);
    stepper->stepped = stepped;
    angleRow->addWidget(angle);
    angleRow->addWidget(stepper);
    form->addRow(panelLabel(labels, "angle"), angleRow);
}

void StampKindPanel::raiseWindow() {
    if (!window_) return;
    window_->show();
    window_->raise();
    window_->activateWindow();
}

void StampKindPanel::endModal(int code) {
    // The code becomes the return value of the loop's exec; with no loop set the request is
    // dropped.
    if (loop_) loop_->exit(code);
}

bool StampKindPanel::keepObject(OBJ** o) {
    // Replaces a copy still held. endRun restores through kept_ without checking it, so a run may
    // go on only after true.
    kept_.emplace(o);
    if (kept_->ok()) return true;
    kept_.reset();
    return false;
}

} // namespace q7n::stampkinds
