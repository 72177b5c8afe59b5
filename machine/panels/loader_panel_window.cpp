// The loader panel's window. It holds no loader logic: every click goes to the headless panel,
// which tells the window to show its new state.
#include "machine/panels/loader_panel_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include "camera/live_capture.h"
#include "machine/fixed_positions.h"
#include "machine/loader_panel.h"
#include "machine/machine_hooks.h"
#include "platform/log/debug_log.h"
#include "platform/system/text_encoding.h"
#include "ui/message_window.h"
#include "ui/panels/input_panels.h"

namespace q7n::machine {

namespace {

// Null until setLoaderPanelMainWindow writes it through the returned reference. loaderPanelWindow
// reads it once, when it makes the strip, so the main window must be set before the first open; a
// later change does not move an existing strip to another parent.
QWidget*& loaderPanelMainWindow() {
    static QWidget* window = nullptr;
    return window;
}

// The toggle flag makes the button checkable, which also decides what a click sends: the new
// checked state for a toggle, a plain 1 otherwise.
struct LoaderPanelTagTitle {
    int tag;
    const char* title;
    bool toggle;
};

// Tags 1 to 9 are buttons (toggles where the panel keeps a state), 10 the counter, 11 the label.
constexpr LoaderPanelTagTitle kLoaderPanelButtons[] = {
    {1, "Loader", true}, {2, "Auto", true},   {3, "Pass", true},    {4, "Eject", true}, {5, "Width", false},
    {6, "Clamp", true},  {7, "Manual", true}, {8, "Option", false}, {9, "", false},
};

QString loaderPanelTitle(const char* key) {
    char text[512];
    GetCStringsByKey(key, text);
    return QString::fromUtf8(text);
}

} // namespace

// Face 1 and any unknown number fall to the VGA name.
const char* LoaderPanelWindow::layoutName(int face) {
    switch (face) {
    case 0:
        return "LoaderPanel";
    case 2:
        return "LoaderPanel_FHD2";
    default:
        return "LoaderPanel_VGA";
    }
}

// Each control carries its number in the dynamic property "tag", the one link between the widgets
// and the panel's controls. The panel is kept by reference and must outlive the window.
LoaderPanelWindow::LoaderPanelWindow(LoaderPanel& panel, QWidget* mainWindow)
    : QWidget(mainWindow,
              Qt::Tool | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint | Qt::WindowDoesNotAcceptFocus),
      panel_(panel), mainWindow_(mainWindow), timer_(new QTimer(this)) {
    setObjectName(layoutName(panel.face()));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    const QSize button = panel.face() == 1 ? QSize(40, 30) : QSize(95, 35);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(2, 2, 2, 2);
    for (const LoaderPanelTagTitle& b : kLoaderPanelButtons) {
        auto* w = new QPushButton(loaderPanelTitle(b.title), this);
        w->setProperty("tag", b.tag);
        w->setCheckable(b.toggle);
        w->setFocusPolicy(Qt::NoFocus);
        // Face 1 gives every button 40 by 30; on the other faces tag 8 is a 30 by 30 square beside
        // 95 by 35 buttons.
        w->setFixedSize(b.tag == 8 ? (panel.face() == 1 ? QSize(40, 30) : QSize(30, 30)) : button);
        const int tag = b.tag;
        connect(w, &QPushButton::clicked, this, [this, tag] { clickedTag(tag); });
        row->addWidget(w);
    }
    auto* counter = new QLabel(this);
    counter->setProperty("tag", 10);
    counter->setStyleSheet("color: red;");
    row->addWidget(counter);
    auto* demo = new QLabel(loaderPanelTitle("Demo"), this);
    demo->setProperty("tag", 11);
    row->addWidget(demo);
    timer_->setInterval(100);
    connect(timer_, &QTimer::timeout, this, [this] { panel_.timerLoop(); });
    // From here on the panel can call refresh at any change, so the child widgets have to exist
    // before this line.
    panel_.changed = [this] { refresh(); };
    refresh();
}

LoaderPanelWindow::~LoaderPanelWindow() {
    // The callback captures this window, so a panel that lives on would otherwise call into a
    // destroyed object.
    panel_.changed = nullptr;
}

// A child without the property reads as 0, so 0 cannot serve as a tag.
QWidget* LoaderPanelWindow::control(int tag) const {
    for (QWidget* w : findChildren<QWidget*>())
        if (w->property("tag").toInt() == tag) return w;
    return nullptr;
}

void LoaderPanelWindow::clickedTag(int tag) {
    auto* button = qobject_cast<QPushButton*>(control(tag));
    if (tag == 9) {
        // Text that does not start with a number gives 0 as the starting value of the input.
        const double now = std::strtod(panel_.getRailWidthStr().c_str(), nullptr);
        panel_.railWidthEntered(double(ui::InPutNumber_2(float(now), 1)));
        return;
    }
    // Qt has already flipped a checkable button when clicked arrives, so this is the state asked
    // for: pressing a raised Clamp sends 1, pressing it again sends 0.
    const short state = button && button->isCheckable() ? short(button->isChecked() ? 1 : 0) : 1;
    panel_.clicked(short(tag), state);
    // Puts a toggle back when the panel did not take the requested state.
    refresh();
}

void LoaderPanelWindow::refresh() {
    for (short tag = 1; tag <= kLoaderControlCount; ++tag) {
        QWidget* w = control(tag);
        if (!w) continue;
        const LoaderControl& c = panel_.control(tag);
        w->setEnabled(c.enabled);
        w->setVisible(c.shown);
        if (auto* b = qobject_cast<QPushButton*>(w)) {
            // Keeps setChecked from sending signals, so showing a state cannot look like a user's
            // action.
            const QSignalBlocker quiet(b);
            if (b->isCheckable()) b->setChecked(c.state != 0);
            if (tag == 9) b->setText(QString::fromStdString(c.title));
        } else if (auto* l = qobject_cast<QLabel*>(w); l && tag == 10) {
            l->setText(QString::fromStdString(c.title));
        }
    }
    // Starting a running QTimer begins its interval anew, so refreshes closer together than 100 ms
    // would hold off the idle pass for good; hence the isActive test.
    if (panel_.timerRunning() && panel_.visible() && !timer_->isActive()) timer_->start();
    if (!panel_.timerRunning() || !panel_.visible()) timer_->stop();
    // Refresh may hide the strip but never shows it; showing is left to open_LoaderPanel.
    if (!panel_.visible() && isVisible()) hide();
}

void LoaderPanelWindow::setUpPlacement() {
    if (!mainWindow_) return;
    const QRect main = mainWindow_->frameGeometry();
    if (main.isEmpty()) return;
    adjustSize();
    if (panel_.face() == 2) {
        // QRect::right() is left plus width minus 1, so the added 1 makes the right edges meet:
        // for a main window at 0 with width 1000 and a strip of 200, 999 - 200 + 1 = 800.
        move(main.right() - width() + 1, main.top());
    } else {
        setGeometry(main.left(), main.bottom() + 1, main.width(), height());
    }
    // A strip this flat is laid out as a bar under the main window whatever the face: 1000 by 40
    // qualifies, since 1000 > 160. The main window's maximum height then gives up the strip's
    // height, so 1040 available rows leave it 1000.
    if (width() > 4 * height()) {
        setGeometry(main.left(), main.bottom() + 1, main.width(), height());
        if (const QScreen* screen = mainWindow_->screen()) {
            const QRect visible = screen->availableGeometry();
            mainWindow_->setMaximumSize(visible.width(), visible.height() - height());
        }
    } else if (loaderWinOffset.h == 0 && loaderWinOffset.v == 0) {
        loaderWinOffset = {short(y() - main.top()), short(x() - main.left())};
    }
}

int LoaderPanelWindow::open_LoaderPanel() {
    setUpPlacement();
    panel_.setUp();
    // Must come before the last refresh, which starts the timer only for a visible panel and would
    // hide the strip again otherwise.
    panel_.setVisible(true);
    show();
    refresh();
    return 1;
}

void LoaderPanelWindow::closeEvent(QCloseEvent* event) {
    // Closing only hides the widget, as it is not set to delete itself, so the kept pointer stays
    // good for the next open.
    panel_.close();
    event->accept();
}

void setLoaderPanelMainWindow(QWidget* mainWindow) {
    loaderPanelMainWindow() = mainWindow;
}

LoaderPanelWindow* loaderPanelWindow() {
    // Made once and kept for the run: at exit the toolkit may already be gone.
    static LoaderPanelWindow* window = nullptr;
    // Read at every call, but a strip already made keeps the face it was built with.
    faceType = LoaderPanelFace(isRenewalWindowFace);
    // Widgets need a running application object; without one the pointer stays null and the next
    // call tries again.
    if (!window && QGuiApplication::instance()) {
        LoaderPanel& panel = createLoaderPanel(faceType);
        window = new LoaderPanelWindow(panel, loaderPanelMainWindow());
    }
    if (!window) DebugPrintfWithTime("failed to load %s nib", LoaderPanelWindow::layoutName(faceType));
    return window;
}

void registerLoaderPanel() {
    auto& panel = loaderPanelHooks();
    // Captures nothing, so the slot does not depend on the strip having been made.
    panel.LoaderPanel_OpenWarningMessage = [](const std::string& text, long ticks) {
        ui::OpenWarningMessage(text.c_str());
        ui::SetStopMessageTick(ticks);
        ui::SetSerialStop();
    };
}

} // namespace q7n::machine

int Open_LoaderPanel() {
    q7n::machine::LoaderPanelWindow* window = q7n::machine::loaderPanelWindow();
    return window ? window->open_LoaderPanel() : 0;
}

int OpenCLoaderWindow() {
    return Open_LoaderPanel();
}

QWidget* getLoaderWindow() {
    // The open test comes first because loaderPanelWindow would create the strip as a side effect.
    return isLoaderWindowOpened() ? q7n::machine::loaderPanelWindow() : nullptr;
}

void collapseFlagForGroup(bool hide) {
    QWidget* window = getLoaderWindow();
    if (!window) return;
    if (hide) {
        // Opacity is used instead of hide(), so the widget still counts as visible and its timer
        // keeps running.
        window->setWindowOpacity(0.0);
    } else {
        window->setWindowOpacity(1.0);
        window->raise();
    }
}
