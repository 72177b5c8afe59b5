/*
 * Shows an LED model's level and on/off state and hands the user's changes back to it. A change
 * goes to owner_ first, and the label is then filled from the level the model reports. showModel()
 * copies in the other direction with showing_ raised, which keeps the change handlers quiet.
 * Closing only hides the window, so the same controls serve the next opening.
 */
#include "camera/panels/main_led_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>

namespace q7n::camera {

MainLEDWindow::MainLEDWindow(VuzoMAIN_LED& owner)
    : QWidget(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint), owner_(owner) {
    setObjectName(QStringLiteral("VuzoMAIN_LED"));
    auto* grid = new QGridLayout(this);
    box_ = new QGroupBox(this);
    auto* boxGrid = new QGridLayout(box_);
    slider_ = new QSlider(Qt::Horizontal, box_);
    slider_->setObjectName(QStringLiteral("mainLED"));
    slider_->setRange(0, 255);
    value_ = new QLabel(box_);
    value_->setMinimumWidth(32);
    boxGrid->addWidget(slider_, 0, 0);
    boxGrid->addWidget(value_, 0, 1);
    grid->addWidget(box_, 0, 0, 1, 3);
    connect(slider_, &QSlider::valueChanged, this, [this](int v) {
        if (showing_) return;
        owner_.levelChanged(v);
        // The label shows the level the model holds after the change, not the slider's own number.
        value_->setNum(int(owner_.level()));
    });

    onOff_ = new QCheckBox(QStringLiteral("On"), this);
    onOff_->setProperty("tag", kMainLEDOnOff);
    grid->addWidget(onOff_, 1, 0);
    // toggled is also sent when showModel() sets the box, hence the guard. The new state is stored
    // before the action that may read it.
    connect(onOff_, &QCheckBox::toggled, this, [this](bool on) {
        if (showing_) return;
        owner_.setTurnOn(on);
        owner_.mAction(kMainLEDOnOff);
    });
    const struct {
        int tag;
        const char* title;
    } buttons[] = {{kMainLEDStore, "Set"}, {kMainLEDRevert, "Revert"}};
    for (int i = 0; i < 2; ++i) {
        auto* b = new QPushButton(QString::fromUtf8(buttons[i].title), this);
        b->setProperty("tag", buttons[i].tag);
        grid->addWidget(b, 1, i + 1);
        // The tag is copied into the handler because the buttons array ends with the constructor.
        connect(b, &QPushButton::clicked, this, [this, tag = buttons[i].tag] { owner_.mAction(tag); });
    }
}

MainLEDWindow::~MainLEDWindow() = default;

void MainLEDWindow::showModel() {
    showing_ = true;
    setWindowTitle(QString::fromUtf8(owner_.windowTitle()));
    box_->setTitle(QString::fromUtf8(owner_.boxTitle()));
    slider_->setValue(int(owner_.level()));
    // The slider's handler returns early while showing_ is set, so the label has to be filled
    // here.
    value_->setNum(int(owner_.level()));
    onOff_->setVisible(owner_.useTurnOnOff());
    onOff_->setChecked(owner_.turnOn());
    showing_ = false;
}

void MainLEDWindow::orderFront() {
    show();
    raise();
    activateWindow();
}

QWidget* MainLEDWindow::control(int tag) const {
    for (QWidget* w : findChildren<QWidget*>())
        if (w->property("tag").isValid() && w->property("tag").toInt() == tag) return w;
    return nullptr;
}

void MainLEDWindow::closeEvent(QCloseEvent* event) {
    // The panel is kept for the next opening: only hidden.
    hide();
    // An accepted event would let Qt go on to close the window; the model is told only after it is
    // hidden.
    event->ignore();
    owner_.windowClosed();
}

void registerMainLEDWindow() {
    mainLEDPanelHooks().loadVuzoMAIN_LEDNib = [](VuzoMAIN_LED& owner) -> std::unique_ptr<MainLEDFace> {
        if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return nullptr;
        return std::make_unique<MainLEDWindow>(owner);
    };
}

} // namespace q7n::camera
