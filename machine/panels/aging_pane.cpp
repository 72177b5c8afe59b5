// The aging window built in code; its controls carry the item numbers of the interface file as
// their tags. Main thread only.
#include "machine/panels/aging_pane.h"

#include <QCloseEvent>
#include <QCursor>
#include <QDialog>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include "camera/up_down_cam.h"
#include "machine/aging_test.h"
#include "platform/log/debug_log.h"

namespace q7n::machine {

namespace {

constexpr int kAgingPaneTimerMs = 100;

// The captions of items 1 to 15 (the values sit beside them).
constexpr const char* kAgingPaneCaptions[CAgingPanel::kItems] = {
    "",           "Moving time", "X distance", "Y distance", "Deviation X",      "Deviation Y",
    "Max dev. X", "Max dev. Y",  "Moves",      "State",      "Loader exchanges", "Door cycles",
    "Loader",     "Door",        "Z distance", "Z moves"};

// Runs windowShouldClose: the panel's close box closes the test.
class AgingPaneWidget : public QWidget {
public:
    explicit AgingPaneWidget(AgingPane* owner) : owner_(owner) {}

protected:
    // The event is refused so that Qt does not close the widget itself; AgingPane::close hides it
    // and ends the test.
    void closeEvent(QCloseEvent* event) override {
        event->ignore();
        owner_->close();
    }

private:
    AgingPane* owner_;
};

QLabel* agingPaneLabel(QWidget* parent, int tag, const QString& text) {
    auto* label = new QLabel(text, parent);
    label->setProperty("tag", tag);
    return label;
}

} // namespace

// Tags repeat between kinds of control: 1 to 15 on the value labels, from 1 on the buttons, 1 to 5
// on the sheet's fields. A lookup must therefore go by widget class as well as tag, as refresh
// does. The captions get no tag, so they are not taken for values.
AgingPane::AgingPane() {
    window_ = std::make_unique<AgingPaneWidget>(this);
    window_->setObjectName(QStringLiteral("AgingPane"));
    window_->setWindowTitle(QStringLiteral("Aging"));
    window_->setWindowFlag(Qt::WindowStaysOnTopHint);
    auto* grid = new QGridLayout(window_.get());
    for (int item = 1; item < CAgingPanel::kItems; ++item) {
        auto* caption = new QLabel(QString::fromUtf8(kAgingPaneCaptions[item]), window_.get());
        grid->addWidget(caption, item - 1, 0);
        grid->addWidget(agingPaneLabel(window_.get(), item, {}), item - 1, 1);
    }
    const char* buttons[] = {"Start", "Stop", "Clear", "Settings"};
    for (int tag = 1; tag <= kParamButtonTag; ++tag) {
        auto* b = new QPushButton(QString::fromUtf8(buttons[tag - 1]), window_.get());
        b->setProperty("tag", tag);
        // With 16 items the values fill rows 0 to 14; tags 1 and 2 land in row 15, tags 3 and 4 in
        // row 16.
        grid->addWidget(b, CAgingPanel::kItems - 1 + (tag - 1) / 2, (tag - 1) % 2);
        if (tag == kParamButtonTag)
            QObject::connect(b, &QPushButton::clicked, [this] { myAction2(); });
        else
            QObject::connect(b, &QPushButton::clicked, [this, b] { myAction(b); });
    }

    window2_ = std::make_unique<QDialog>(window_.get());
    window2_->setObjectName(QStringLiteral("AgingPaneParam"));
    auto* form = new QVBoxLayout(window2_.get());
    const char* fields[] = {"Time limit", "X limit (km)", "Y limit (km)", "Door repeats", "Z interval"};
    for (int tag = 1; tag <= 5; ++tag) {
        form->addWidget(new QLabel(QString::fromUtf8(fields[tag - 1]), window2_.get()));
        auto* edit = new QLineEdit(window2_.get());
        edit->setProperty("tag", tag);
        form->addWidget(edit);
    }
    auto* done = new QPushButton(QStringLiteral("OK"), window2_.get());
    done->setProperty("tag", kSheetDoneTag);
    QObject::connect(done, &QPushButton::clicked, [this, done] { myAction3(done); });
    form->addWidget(done);
}

AgingPane::~AgingPane() {
    timerStop();
}

// An open window is left as it is. Otherwise the refresh at the end fills the labels at once
// instead of at the first tick 100 ms later.
int AgingPane::open_AgingPane() {
    if (window_->isVisible()) return 1;
    setUp();
    window_->show();
    window_->raise();
    window_->activateWindow();
    refresh();
    return 1;
}

int AgingPane::setUp() {
    timerOpen();
    return 1;
}

int AgingPane::okJob() {
    timerStop();
    return 1;
}

void AgingPane::timerOpen() {
    // One timer at most: a second one would run AgingInterval twice as often.
    if (timer_) return;
    timer_ = new QTimer(window_.get());
    QObject::connect(timer_, &QTimer::timeout, [this] { timerLoop(); });
    timer_->start(kAgingPaneTimerMs);
}

void AgingPane::timerStop() {
    if (!timer_) return;
    timer_->stop();
    delete timer_.data();
    timer_ = nullptr;
}

// The test's step comes first, so the labels show the values as this tick left them.
void AgingPane::timerLoop() {
    AgingInterval();
    refresh();
}

void AgingPane::close() {
    // The test is ended only from a visible window; once hidden, a repeated call does nothing but
    // stop the timer.
    if (window_->isVisible()) {
        window_->hide();
        CloseCAgingPanel();
    }
    timerStop();
}

void AgingPane::myAction(QObject* sender) {
    ButtonAgingPanel(short(ui::tagOf(sender)), qobject_cast<QPushButton*>(sender) != nullptr);
    refresh();
}

// Runs the sheet on the test's current values. exec keeps handling events, the aging timer's
// included, so the test may be gone when it returns, and gCAgingPanel is checked again before the
// new values go in.
void AgingPane::myAction2() {
    if (!gCAgingPanel) return;
    QDialog* s = window2_.get();
    const CAgingPanel::Params p = gCAgingPanel->setUpAgingParam();
    setItemNSStr(s, 1, QString::number(p.timeLimit));
    setItemNSStr(s, 2, QString::number(p.xLimit));
    setItemNSStr(s, 3, QString::number(p.yLimit));
    setItemNum(s, 4, SInt32(p.doorRepeats));
    setItemNum(s, 5, SInt32(p.zInterval));
    s->exec();
    if (!gCAgingPanel) return;
    CAgingPanel::Params entered;
    entered.timeLimit = getItemNSStr(s, 1).toDouble();
    entered.xLimit = getItemNSStr(s, 2).toDouble();
    entered.yLimit = getItemNSStr(s, 3).toDouble();
    entered.doorRepeats = getItemNum(s, 4);
    entered.zInterval = getItemNum(s, 5);
    gCAgingPanel->setAgingParam(entered);
    window_->raise();
    refresh();
}

void AgingPane::myAction3(QObject* sender) {
    // The 2 becomes the result of exec in myAction2, which does not look at it.
    if (ui::tagOf(sender) == kSheetDoneTag) window2_->done(2);
}

void AgingPane::refresh() {
    const CAgingPanel* test = gCAgingPanel.get();
    // Without a test the labels keep what they last showed.
    if (!test) return;
    for (int item = 1; item < CAgingPanel::kItems; ++item) {
        QLabel* label = nullptr;
        // findChildren also goes into the sheet, a child of this window; its captions carry no tag
        // and so cannot stand in for a value.
        for (QLabel* l : window_->findChildren<QLabel*>())
            if (ui::tagOf(l) == item) label = l;
        if (!label) continue;
        const std::string& text = item == 9 ? test->stateLabel() : test->itemText(item);
        label->setText(QString::fromStdString(text));
        label->setStyleSheet(test->itemBlue(item) ? QStringLiteral("color: rgb(0,0,255)") : QString());
        label->setEnabled(!test->itemDimmed(item));
    }
    // The tag limit keeps the default mark to Start, Stop and Clear.
    for (QPushButton* b : window_->findChildren<QPushButton*>())
        b->setDefault(ui::tagOf(b) == test->defaultButton() && ui::tagOf(b) <= 3);
}

// Holds the pointer inside the window: inside, its place is remembered; outside, it is put back
// there, or to the centre when no place is known or the window no longer covers it. A frame at
// (100, 100) of 300 by 200 ends at (399, 299), so its centre is (249, 199).
void AgingPane::keepPointer() {
    const QPoint mouse = QCursor::pos();
    const QRect frame = window_->frameGeometry();
    if (frame.contains(mouse)) {
        remembered_ = mouse;
        hasRemembered_ = true;
        return;
    }
    const QPoint to = hasRemembered_ && frame.contains(remembered_) ? remembered_ : frame.center();
    QCursor::setPos(to);
    remembered_ = to;
    hasRemembered_ = true;
}

AgingPane* sharedAgingPane() {
    // Made once and kept for the run: at exit the toolkit may already be gone.
    static AgingPane* pane = nullptr;
    if (!pane && QGuiApplication::instance()) pane = new AgingPane();
    if (!pane) DebugPrintfWithTime("failed to load %s nib", "AgingPane");
    return pane;
}

QWidget* Open_AgingPane() {
    AgingPane* pane = sharedAgingPane();
    if (!pane) return nullptr;
    pane->open_AgingPane();
    return pane->_window();
}

// Asking makes the pane if there is none yet, but hidden, so the answer is then false.
bool isOpen_AgingPane() {
    AgingPane* pane = sharedAgingPane();
    return pane && pane->_window()->isVisible();
}

// The test must be made before the refresh, which returns at once without one.
void openAgingTest() {
    NewCAgingPanel();
    if (AgingPane* pane = sharedAgingPane()) pane->refresh();
}

void registerAgingPane() {
    auto& aging = agingHooks();
    // The window pointer is reduced to true or false; false means that there is no toolkit to show
    // it.
    aging.Open_AgingPane = [] { return Open_AgingPane() != nullptr; };
    aging.keepAgingPointer = [] {
        if (AgingPane* pane = sharedAgingPane()) pane->keepPointer();
    };
    aging.getStrokeUpDownCam = [] { return ::getStrokeUpDownCam(); };
    aging.getZeroPointUpDownCam = [] { return long(::getZeroPointUpDownCam()); };
    aging.moveUpDownCam2 = [](long height, long flags) { ::moveUpDownCam2(height, flags); };
}

} // namespace q7n::machine
