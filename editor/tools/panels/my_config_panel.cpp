/*
 * Builds the configuration window in code and runs it in a nested event loop until a choice ends
 * it. The instance records itself in a function-local pointer when constructed, which is how
 * shared() finds it again and why the destructor clears it. Each opening refills the controls from
 * model_; a click then carries its control's tag to myAction, and a non-zero answer from the model
 * becomes the loop's exit code. The close box takes a second path, through eventFilter, with code
 * 2. Both paths act only while modal_ points at a running loop.
 */
#include "editor/tools/panels/my_config_panel.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "model/settings/settings_hooks.h"
#include "platform/log/debug_log.h"

namespace q7n::edit {
namespace {

MyConfig*& sharedConfigPanel() {
    static MyConfig* panel = nullptr;
    return panel;
}

} // namespace

MyConfig::MyConfig() {
    // Recorded before the application check, so an object made without an application is kept too:
    // its window_ stays empty, shared() answers null for it and sharedIfMade() still returns it.
    sharedConfigPanel() = this;
    if (!QApplication::instance()) {
        DebugPrintfWithTime("failed to load MyConfig nib");
        return;
    }
    build();
}

MyConfig::~MyConfig() {
    if (sharedConfigPanel() == this) sharedConfigPanel() = nullptr;
    // The window has no Qt parent to delete it, so it goes here. If it is already gone the
    // QPointer reads null, and deleting null does nothing.
    delete window_.data();
}

MyConfig* MyConfig::shared() {
    if (!sharedConfigPanel()) new MyConfig();
    return sharedConfigPanel() && sharedConfigPanel()->window_ ? sharedConfigPanel() : nullptr;
}

MyConfig* MyConfig::sharedIfMade() {
    return sharedConfigPanel();
}

void MyConfig::build() {
    auto* w = new QWidget(nullptr, Qt::Dialog);
    w->setObjectName(QStringLiteral("MyConfig"));
    w->setWindowTitle(QStringLiteral("Configuration"));
    w->setFixedSize(360, 300);
    w->installEventFilter(this);
    window_ = w;
    form_.setWindow(w);
    auto place = [](QWidget* c, SInt32 tag, int x, int y, int width) {
        c->setProperty("tag", tag);
        c->setGeometry(x, y, width, 22);
    };
    auto button = [&](SInt32 tag, const char* title, int x, int y) {
        auto* b = new QPushButton(QString::fromUtf8(title), w);
        place(b, tag, x, y, 80);
        QObject::connect(b, &QPushButton::clicked, this, [this, tag] { myAction(tag); });
    };
    auto box = [&](SInt32 tag, const char* title, int x, int y) {
        auto* b = new QCheckBox(QString::fromUtf8(title), w);
        place(b, tag, x, y, 160);
        // Qt does not emit clicked when code calls setChecked, so setting a box that way does not
        // come back into myAction.
        QObject::connect(b, &QCheckBox::clicked, this, [this, tag] { myAction(tag); });
        return b;
    };
    auto field = [&](SInt32 tag, int x, int y) { place(new QLineEdit(w), tag, x, y, 60); };

    button(kCfgOK, "OK", 260, 260);
    button(kCfgCancel, "Cancel", 170, 260);
    field(kCfgMatchLevel, 10, 10);
    box(6, "Retry inspection", 10, 40);
    box(kCfgBumpNegative, "Negative bump picture", 180, 40);
    box(8, "Check flag default", 10, 65);
    box(9, "Send cell images", 180, 65);
    box(10, "Option 7", 10, 90);
    box(11, "Object size check", 180, 90);
    box(12, "Shortest tour", 10, 115);
    box(kCfgHighSpeed, "High-speed mode", 180, 115);
    // Radio buttons under one parent exclude each other, so the four cells get a widget of their
    // own. Titles count from 1 and tags from kCfgBumpColumn0: the cell titled 3 has tag
    // kCfgBumpColumn0 + 2.
    auto* matrix = new QWidget(w);
    matrix->setProperty("tag", kCfgBumpMatrix);
    matrix->setProperty("className", QStringLiteral("NSMatrix"));
    auto* grid = new QGridLayout(matrix);
    grid->setContentsMargins(0, 0, 0, 0);
    for (int column = 0; column < 4; ++column) {
        auto* cell = new QRadioButton(QString::number(column + 1), matrix);
        cell->setProperty("tag", kCfgBumpColumn0 + column);
        grid->addWidget(cell, 0, column);
        QObject::connect(cell, &QRadioButton::clicked, this,
                         [this, column] { myAction(kCfgBumpColumn0 + column); });
    }
    matrix->setGeometry(10, 145, 240, 24);
    field(kCfgRetryCount, 10, 180);
    field(kCfgLoopCapture, 90, 180);
    box(kCfgSecondShutter, "Second shutter", 10, 210)->setTristate(true);
    form_.name2name(ui::subviewsOf(w), QStringLiteral("MyConfig"));
}

int MyConfig::open_MyConfig() {
    if (!window_) return 2;
    if (auto* box = qobject_cast<QCheckBox*>(form_.searchTagID(window_, kCfgHighSpeed)))
        box->setTristate(highSpeedMixedAllowed());
    model_.CSetConfig(form_);
    window_->show();
    window_->raise();
    window_->activateWindow();
    // The loop lives on this stack frame, so modal_ must be cleared as soon as exec returns; a
    // later click or close would otherwise reach a dead loop.
    QEventLoop loop;
    modal_ = &loop;
    const int code = loop.exec();
    modal_ = nullptr;
    window_->hide();
    return code;
}

void MyConfig::myAction(SInt32 tag) {
    const int code = model_.myAction(form_, tag);
    if (code != 0 && modal_) modal_->exit(code);
}

bool MyConfig::windowShouldClose() {
    if (modal_) modal_->exit(2);
    return true;
}

bool MyConfig::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_ && event->type() == QEvent::Close) {
        // Ignoring and consuming the event keeps Qt from closing the window itself; open_MyConfig
        // hides it once the loop has ended.
        event->ignore();
        windowShouldClose();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void setConfig_Vuzo() {
    if (MyConfig* panel = MyConfig::shared()) panel->open_MyConfig();
}

void registerMyConfigPanel() {
    hooks::Hooks<model::SettingsHooks>::get().openConfigPanel = [] { setConfig_Vuzo(); };
}

} // namespace q7n::edit
