/*
 * Builds a small floating Qt window with a progress bar, a message line and two buttons, and links
 * it to the run. A button hands its tag to myAction, which works the main window's Run or Stop
 * button; the run reports back through _DrawProgress_FullAutoRePos, which draws only while the
 * window is visible. An event filter on the window copies its visibility into
 * matching::gFullAutoRePosOpen, so hiding the window is also what ends the open state. The first
 * opening makes the panel, and closing only hides it for the next one.
 */
#include "editor/boardview/panels/full_auto_repos.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "checks/matching/change_pic.h"
#include "editor/boardview/result_banner.h"
#include "inspection/markers/marker_picture.h"
#include "inspection/run/run_arming.h"
#include "inspection/run_results.h"
#include "inspection/run_state.h"
#include "platform/log/debug_log.h"
#include "platform/resources/resources.h"
#include "platform/system/text_encoding.h"
#include "platform/ui/command_buttons.h"

namespace q7n::boardview {

FullAutoRePos* gFullAutoRePos = nullptr;

namespace {

constexpr const char* kFullAutoRePosTable = "FullAutoRePos";
constexpr int kFullAutoRePosTimerMillis = 100;
// The progress bar counts in these steps, so that a fraction of an object still shows.
constexpr double kFullAutoRePosScale = 1000.0;

// The close box asks the panel, which hides itself. Every showing and hiding of the window, by
// the panel or by the window system, is told to the run's open state.
class FullAutoRePosCloseWatcher : public QObject {
public:
    // Being a child of the window, the watcher is deleted with it; parent() is also how the filter
    // recognises the window's own events.
    FullAutoRePosCloseWatcher(QObject* parent, FullAutoRePos* panel) : QObject(parent), panel_(panel) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The state comes from isVisible(), not from the kind of event: a minimised window gets a
        // hide event too, but Qt still counts it as visible, so the panel stays open for the run.
        if ((event->type() == QEvent::Show || event->type() == QEvent::Hide) && watched == parent())
            matching::gFullAutoRePosOpen = static_cast<QWidget*>(watched)->isVisible();
        if (event->type() == QEvent::Close && watched == parent()) {
            if (panel_->windowShouldClose()) {
                event->accept();
            } else {
                event->ignore();
            }
            // Returning true keeps the event from the widget, so the accept or ignore above is the
            // whole answer to the close request.
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    FullAutoRePos* panel_;
};

QString fullAutoRePosText(const char* key) {
    const auto hit = res::localizedString(key, kFullAutoRePosTable);
    // A key without an entry in the table is shown as it stands.
    return QString::fromStdString(hit ? *hit : std::string(key));
}

} // namespace

FullAutoRePos::FullAutoRePos() {
    gFullAutoRePos = this;
    window_ = std::make_unique<QWidget>(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint);
    window_->setObjectName(kFullAutoRePosTable);
    window_->setWindowTitle("Full Auto Repositioning");
    auto* layout = new QVBoxLayout(window_.get());
    progress_ = new QProgressBar(window_.get());
    progress_->setTextVisible(false);
    layout->addWidget(progress_);
    message_ = new QLabel(window_.get());
    message_->setMinimumWidth(320);
    layout->addWidget(message_);
    auto* row = new QHBoxLayout();
    row->addStretch();
    auto* stop = new QPushButton(QStringLiteral("Stop"), window_.get());
    stop->setProperty("tag", int(kFullAutoRePosStop));
    row->addWidget(stop);
    auto* start = new QPushButton(QStringLiteral("Start"), window_.get());
    start->setProperty("tag", int(kFullAutoRePosStart));
    row->addWidget(start);
    layout->addLayout(row);
    // This takes the widgets the window has now, so it must follow the last addWidget. The title
    // is not among them and is looked up on its own below.
    name2name(ui::subviewsOf(window_.get()), kFullAutoRePosTable);
    window_->setWindowTitle(fullAutoRePosText("Full Auto Repositioning"));
    window_->installEventFilter(new FullAutoRePosCloseWatcher(window_.get(), this));
    QObject::connect(start, &QPushButton::clicked, window_.get(), [this] { myAction(kFullAutoRePosStart); });
    QObject::connect(stop, &QPushButton::clicked, window_.get(), [this] { myAction(kFullAutoRePosStop); });
}

// The timer goes first, while the window that is its parent still exists. The globals are reset
// only when they belong to this instance.
FullAutoRePos::~FullAutoRePos() {
    timerStop();
    if (gFullAutoRePos == this) {
        gFullAutoRePos = nullptr;
        matching::gFullAutoRePosOpen = false;
    }
}

Boolean FullAutoRePos::setUp() {
    DrawProgress(0, 1, "Begin position alignment by a \"Start\"");
    return true;
}

SInt32 FullAutoRePos::open_FullAutoRePos() {
    setUp();
    window_->show();
    window_->raise();
    window_->activateWindow();
    // A button left with the focus would be pressed by the space bar.
    if (QWidget* focus = window_->focusWidget()) focus->clearFocus();
    return 1;
}

void FullAutoRePos::DrawProgress(double value, double max, const char* msg) {
    // A maximum of 0 would make Qt's bar a busy indicator; a value beyond it shows as full.
    const double top = std::isfinite(max) && max > 0 ? max : 0;
    const double at = std::isfinite(value) ? std::clamp(value, 0.0, top) : 0;
    progress_->setMinimum(0);
    // Reporting 3 of 8 gives a range of 0 to 8000 with the bar at 3000, and 9 of 8 is clamped to
    // 8000. Without a usable maximum the range is 0 to 1 at 0, an empty bar.
    progress_->setMaximum(top > 0 ? int(std::lround(top * kFullAutoRePosScale)) : 1);
    progress_->setValue(top > 0 ? int(std::lround(at * kFullAutoRePosScale)) : 0);
    QString text;
    if (msg) {
        if (auto utf8 = enc::toUTF8(msg, Get_C_Encoding())) text = QString::fromStdString(*utf8);
    }
    message_->setText(text);
    // The run goes on inside the run's own step: what it shows is drawn at once.
    if (window_->isVisible()) {
        progress_->repaint();
        message_->repaint();
    }
}

// Start empties the bar and the message. Stop also hides the window, after which progress reports
// are dropped. Other tags do nothing.
void FullAutoRePos::myAction(SInt32 tag) {
    if (tag == kFullAutoRePosStart) {
        // A standing result banner ends, so that the run can take the board.
        abortOKNGScreen = true;
        clearFinsh();
        q7n::ui::activeRunButton();
        DrawProgress(0, 1, "");
        setContRun(0);
        clearFinshed = 0;
    } else if (tag == kFullAutoRePosStop) {
        q7n::ui::activeStopButton();
        close();
    }
}

void FullAutoRePos::close() {
    if (window_->isVisible()) window_->hide();
    timerStop();
}

Boolean FullAutoRePos::windowShouldClose() {
    close();
    return true;
}

void FullAutoRePos::timerOpen() {
    if (timer_) return;
    timer_ = new QTimer(window_.get());
    timer_->setInterval(kFullAutoRePosTimerMillis);
    // It only keeps the panel's events turning while the run holds the main loop.
    QObject::connect(timer_, &QTimer::timeout, window_.get(), [] {});
    timer_->start();
}

void FullAutoRePos::timerStop() {
    if (!timer_) return;
    timer_->stop();
    // Deleted at once and not later, so this must not be called from the timer's own timeout. The
    // null pointer lets timerOpen make a new one.
    delete timer_;
    timer_ = nullptr;
}

Boolean FullAutoRePos::okJob() {
    timerStop();
    return true;
}

SInt32 Open_FullAutoRePos() {
    if (!gFullAutoRePos) {
        // Qt ends the process when a widget is made without a QApplication, so this is tested
        // before the constructor runs.
        if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
            DebugPrintfWithTime("failed to load %s nib", kFullAutoRePosTable);
            return 0;
        }
        // The constructor stores the pointer in gFullAutoRePos, which is what the return below
        // uses.
        new FullAutoRePos();
    }
    return gFullAutoRePos->open_FullAutoRePos();
}

Boolean isOpen_FullAutoRePos() {
    return gFullAutoRePos != nullptr && gFullAutoRePos->_window()->isVisible();
}

Boolean _DrawProgress_FullAutoRePos(SInt32 value, SInt32 max, const char* msg) {
    if (!isOpen_FullAutoRePos()) return false;
    gFullAutoRePos->DrawProgress(double(value), double(max), msg);
    return true;
}

} // namespace q7n::boardview
