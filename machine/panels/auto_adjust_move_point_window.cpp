// Invariant: the window holds no state of its own; every control shows the shared controller's
// state after each change, and while showing_ is set the window is writing its own controls, so
// the check box's change signal is not the operator's.
#include "machine/panels/auto_adjust_move_point_window.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

#include "platform/log/debug_log.h"
#include "ui/panels/modal_window.h"

namespace q7n::machine {
namespace {

constexpr int kAutoAdjustIdleMillis = 100;

QPushButton* autoAdjustButton(QWidget* parent, const char* title, int tag) {
    auto* b = new QPushButton(QString::fromUtf8(title), parent);
    b->setProperty("tag", tag);
    return b;
}

// The close box goes to the controller; the window itself never closes by it (the modal run's end
// hides it).
class AutoAdjustCloseWatcher : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Close && watched == parent()) {
            event->ignore();
            sharedAutoAdjustMovePoint().windowShouldClose();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }
};

bool gAutoAdjustShowing = false;

} // namespace

AutoAdjustMovePointWindow::AutoAdjustMovePointWindow() {
    window_ = std::make_unique<QWidget>(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint);
    window_->setObjectName("AutoAdjustMovePoint");
    window_->setWindowTitle("Auto Adjust Move Point");
    auto* layout = new QVBoxLayout(window_.get());
    progress_ = new QProgressBar(window_.get());
    progress_->setProperty("tag", int(kAutoAdjustProgressTag));
    progress_->setTextVisible(false);
    layout->addWidget(progress_);
    message_ = new QLabel(window_.get());
    message_->setProperty("tag", int(kAutoAdjustMessageTag));
    message_->setMinimumWidth(320);
    layout->addWidget(message_);
    stdPalette_ = new QCheckBox(QStringLiteral("Standard palette mapping"), window_.get());
    stdPalette_->setProperty("tag", int(kAutoAdjustStdPaletteTag));
    layout->addWidget(stdPalette_);
    auto* row = new QHBoxLayout();
    posUpdate_ = autoAdjustButton(window_.get(), "Position update", kAutoAdjustPosUpdateTag);
    row->addWidget(posUpdate_);
    row->addStretch();
    QPushButton* cancel = autoAdjustButton(window_.get(), "Cancel", kAutoAdjustCancelTag);
    row->addWidget(cancel);
    start_ = autoAdjustButton(window_.get(), "START", kAutoAdjustStartTag);
    row->addWidget(start_);
    layout->addLayout(row);
    name2name(ui::subviewsOf(window_.get()), QStringLiteral("AutoAdjustMovePoint"));
    window_->installEventFilter(new AutoAdjustCloseWatcher(window_.get()));

    auto& controller = sharedAutoAdjustMovePoint();
    QObject::connect(start_, &QPushButton::clicked, window_.get(), [&controller] { controller.mOK(); });
    QObject::connect(cancel, &QPushButton::clicked, window_.get(), [&controller] { controller.mCancel(); });
    QObject::connect(posUpdate_, &QPushButton::clicked, window_.get(),
                     [&controller] { controller.myAction(kAutoAdjustPosUpdateTag); });
    QObject::connect(stdPalette_, &QCheckBox::toggled, window_.get(), [&controller](bool on) {
        if (!gAutoAdjustShowing) controller.myAction(kAutoAdjustStdPaletteTag, on ? 1 : 0);
    });
}

AutoAdjustMovePointWindow::~AutoAdjustMovePointWindow() = default;

void AutoAdjustMovePointWindow::changed() {
    const auto& c = sharedAutoAdjustMovePoint();
    gAutoAdjustShowing = true;
    start_->setText(QString::fromStdString(c.startTitle()));
    progress_->setMaximum(int(std::max(0L, c.progressMax())));
    progress_->setValue(int(std::min(c.progressValue(), c.progressMax())));
    message_->setText(QString::fromUtf8(c.message().c_str()));
    posUpdate_->setEnabled(c.posUpdateEnabled());
    stdPalette_->setChecked(c.stdPaletteChecked());
    stdPalette_->setEnabled(c.stdPaletteEnabled());
    gAutoAdjustShowing = false;
    // The run goes on inside a click: what it shows is drawn at once.
    if (window_->isVisible()) {
        progress_->repaint();
        message_->repaint();
        start_->repaint();
    }
}

int AutoAdjustMovePointWindow::runModal() {
    if (running_) return 0;
    return ui::runModalWindow(*window_, running_, kAutoAdjustIdleMillis);
}

void AutoAdjustMovePointWindow::endModal(int code) {
    if (running_) running_->exit(code);
}

void AutoAdjustMovePointWindow::orderOut() {
    window_->hide();
}

AutoAdjustMovePointWindow* sharedAutoAdjustMovePointWindow() {
    // Made once and kept for the run: at exit the toolkit may already be gone.
    static AutoAdjustMovePointWindow* shared = nullptr;
    if (!shared && QGuiApplication::instance()) shared = new AutoAdjustMovePointWindow();
    if (!shared) DebugPrintfWithTime("failed to load %s nib", "AutoAdjustMovePoint");
    return shared;
}

void registerAutoAdjustMovePointWindow() {
    autoAdjustHooks().window = []() -> AutoAdjustMovePointView* { return sharedAutoAdjustMovePointWindow(); };
}

} // namespace q7n::machine
