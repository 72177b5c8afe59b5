/*
 * Builds the main window from one of the named layout forms, ties it to the older toolbox layer
 * and drives the idle step from a repeating timer. loadWindowOnly makes the widget, the toolbox
 * window record and the drawing port, then registers the hooks through which the port layer finds
 * them; startUpQ7N runs after it and may end the application at two points. The layout's views
 * must be numbered by assignMY_View before mainWinInit, which derives the live, map and preview
 * rectangles from those numbers. Qt events enter through MainWinQ7NWindow, which passes keys,
 * moves, resizes and closing to the controller. Moves only mark a drag there; timerLoop later sees
 * the button go up and ends it. The free functions at the end forward to the current controller
 * and do nothing when there is none.
 */
#include "app/main_window_controller.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <cstring>

#include "app/app_delegate.h"
#include "app/idle_step.h"
#include "app/main_my_view.h"
#include "app/main_window_setup.h"
#include "app/main_window_shell_steps.h"
#include "app/program_commands.h"
#include "app/quit.h"
#include "app/unbuilt_port.h"
#include "app/view_seams.h"
#include "camera/camera_worlds.h"
#include "checks/color/panels/colour_picker.h"
#include "editor/boardview/result_banner.h"
#include "editor/globalview/panels/robo_step_view.h"
#include "files/program_file.h"
#include "imaging/pixels/live_view_worlds.h"
#include "inspection/review_port.h"
#include "machine/line_links.h"
#include "machine/side_white_led.h"
#include "model/settings/prefers.h"
#include "model/settings/user_levels.h"
#include "model/shell_state.h"
#include "platform/cocoa/small_controls.h"
#include "platform/log/debug_log.h"
#include "platform/qd/copy_bits.h"
#include "platform/qd/view_ports.h"
#include "platform/system/clock.h"
#include "platform/system/system_globals.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/qd_wrappers.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/string_wrappers.h"
#include "platform/toolbox/window_toolkit.h"
#include "platform/ui/alerts.h"
#include "platform/ui/dialog_items.h"
#include "platform/ui/keyboard_mouse.h"
#include "platform/ui/line_peers.h"
#include "review/review_windows.h"
#include "review/side_camera.h"
#include "ui/panels/small_control_widgets.h"
#include "ui/qt_toolkit.h"
#include "ui/window_glue.h"

#include "ui_main_window_5m.h"
#include "ui_main_window_fhd.h"
#include "ui_main_window_fhd2.h"
#include "ui_main_window_qxga.h"
#include "ui_main_window_sxga.h"
#include "ui_main_window_uxga.h"
#include "ui_main_window_vga.h"

// The live view's size in pixels, as integers and as doubles of the same values. They stay 0 until
// mainWinInit meets a view numbered 2.
SInt16 gTVWidth = 0;
SInt16 gTVHight = 0;
double gTVWidthf = 0;
double gTVHightf = 0;

namespace q7n::app {

namespace {

// The idle timer's interval, the throttle while no inspection runs, and how long Escape must be
// held to clear a stuck full block.
constexpr double kTimerInterval = 1.0 / 120.0;
// In seconds. With ticks about 8.3 ms apart this lets roughly every fourth or fifth tick through
// to the idle step; during a run the throttle is not applied.
constexpr double kIdleThrottle = 0.0333;
constexpr double kEscapeHold = 3.0;
constexpr int kEscapeKey = 53;
// The review window is told to show this long after the idle step's 31st pass.
constexpr double kReviewDelay = 10.0;
// Release 10.7, from which the views carry identifiers.
constexpr SInt32 kOSVersion107 = 0x1070;

// Packs four characters with the first in the highest byte, so "show" becomes 0x73686F77. The
// array reference of five accepts only a literal of exactly four characters plus its terminator,
// and the UInt8 casts keep a character above 0x7F from spreading its sign into the higher bytes.
constexpr UInt32 fourCC(const char (&s)[5]) {
    return (UInt32(UInt8(s[0])) << 24) | (UInt32(UInt8(s[1])) << 16) | (UInt32(UInt8(s[2])) << 8) |
           UInt32(UInt8(s[3]));
}

double nowSeconds() {
    return double(time::microseconds()) / 1e6;
}

// Qt keys to the older virtual key codes, by the toolkit's one table; 0xFFFF for a key it lacks.
UInt16 macKeyCode(int qtKey) {
    const int code = ui::qtKeyToKeyCode(qtKey);
    return code < 0 ? UInt16(0xFFFF) : UInt16(code);
}

// The function keys F2 to F15 by their older virtual key code.
constexpr UInt16 kFunctionKeyCodes[] = {120, 99, 118, 96, 97, 98, 100, 101, 109, 103, 111, 105, 107, 113};

// The layouts, one form each.
template <class Form> void setUpForm(QWidget* window) {
    // One form object per layout type lives as long as the program. It holds only pointers to the
    // widgets it makes; the widgets themselves belong to window and are destroyed with it, so the
    // form must not be used to reach them afterwards.
    static Form form;
    form.setupUi(window);
}

struct LayoutForm {
    const char* name;
    void (*setUp)(QWidget*);
};
constexpr LayoutForm kLayoutForms[] = {
    {"VGA", setUpForm<Ui::MainWinQ7N_VGA>},   {"SXGA", setUpForm<Ui::MainWinQ7N_SXGA>},
    {"UXGA", setUpForm<Ui::MainWinQ7N_UXGA>}, {"FHD", setUpForm<Ui::MainWinQ7N_FHD>},
    {"FHD2", setUpForm<Ui::MainWinQ7N_FHD2>}, {"QXGA", setUpForm<Ui::MainWinQ7N_QXGA>},
    {"5M", setUpForm<Ui::MainWinQ7N_5M>},
};

// Searches depth first: a child's whole subtree is looked at before the child's next sibling, and
// the first match wins. Objects that are not widgets are passed over together with whatever hangs
// below them.
QWidget* searchTagIn(const QObjectList& children, int tag) {
    for (QObject* child : children) {
        auto* widget = qobject_cast<QWidget*>(child);
        if (widget == nullptr) continue;
        // An unset property converts to 0 with ok false. Testing ok as well keeps a search for tag
        // 0 from returning the first widget that has no tag.
        bool ok = false;
        if (widget->property("tag").toInt(&ok) == tag && ok) return widget;
        if (QWidget* inner = searchTagIn(widget->children(), tag)) return inner;
    }
    return nullptr;
}

} // namespace

// The main window as the window toolkit sees it: its keys, close box, moves and resizes go to the
// controller.
class MainWinQ7NWindow final : public QWidget {
public:
    explicit MainWinQ7NWindow(WinQ7NController* controller) : controller_(controller) {}

protected:
    // Tab is a key of the main window's own handling, not a move between controls.
    bool focusNextPrevChild(bool) override { return false; }
    void keyPressEvent(QKeyEvent* event) override {
        MainKeyEvent key;
        // A modifier pressed alone is no key of the window: it only changes the others.
        switch (event->key()) {
        case Qt::Key_Shift:
        case Qt::Key_Control:
        case Qt::Key_Alt:
        case Qt::Key_Meta:
        case Qt::Key_CapsLock:
            return QWidget::keyPressEvent(event);
        default:
            break;
        }
        key.keyCode = macKeyCode(event->key());
        // A key without an older key code is left to QWidget, which ignores it, so the controller
        // never sees 0xFFFF.
        if (key.keyCode == 0xFFFF) return QWidget::keyPressEvent(event);
        const QString text = event->text();
        // Only the first UTF-16 unit is kept. Keys that produce no text give 0 here, and
        // makeMainKeyDown fills in the control character for those it knows by key code.
        key.character = text.isEmpty() ? 0 : text.at(0).unicode();
        const Qt::KeyboardModifiers m = event->modifiers();
        // On the Mac, Qt reports the Command key as ControlModifier and the Control key as
        // MetaModifier, hence the crossed pairs here and two lines below.
        if (m & Qt::ControlModifier) key.modifiers |= MainKeyEvent::kCommand;
        if (m & Qt::ShiftModifier) key.modifiers |= MainKeyEvent::kShift;
        if (m & Qt::MetaModifier) key.modifiers |= MainKeyEvent::kControl;
        if (m & Qt::AltModifier) key.modifiers |= MainKeyEvent::kOption;
        controller_->keyDown_MainWin(key);
    }
    void closeEvent(QCloseEvent* event) override {
        if (closing_) return event->accept();
        if (controller_->windowShouldClose()) {
            event->accept();
        } else {
            event->ignore();
        }
    }
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        // Sizes given while the window is hidden, as the layout's own is, do not reach the
        // controller, whose views may not be numbered yet.
        if (isVisible()) controller_->windowDidResize();
    }
    void changeEvent(QEvent* event) override {
        QWidget::changeEvent(event);
        if (event->type() != QEvent::WindowStateChange) return;
        // The overlay window follows the main window into the dock and back.
        const bool wasMinimized =
            (static_cast<QWindowStateChangeEvent*>(event)->oldState() & Qt::WindowMinimized) != 0;
        // Only a change of the minimized bit counts: going from normal to maximized leaves both
        // tests false and the overlay is told nothing.
        if (isMinimized() && !wasMinimized) controller_->windowMiniaturized(true);
        if (!isMinimized() && wasMinimized) controller_->windowMiniaturized(false);
    }
    void moveEvent(QMoveEvent* event) override {
        QWidget::moveEvent(event);
        // Start-up places the window before showing it; without this test such a placement would
        // count as the start of a drag.
        if (!isVisible()) return;
        // The window system reports a move once it happened: the first report of a move starts
        // the move's reports to the overlay window, the tick that sees the button up ends them.
        if (controller_->windowDragging() == 0) controller_->windowWillMove();
        controller_->windowDidMove();
    }

public:
    // The controller's own hiding does not ask the close box's questions.
    bool closing_ = false;

private:
    // Not owned. The controller owns this window and destroys it in its own destructor, so the
    // pointer stays valid for the window's whole life.
    WinQ7NController* controller_;
};

// Splits a key into one of two results: a function key sets functionKey and functionCode and
// leaves the record as constructed; any other key fills the event record. Callers must test
// functionKey first.
MainKeyDown makeMainKeyDown(const MainKeyEvent& event) {
    MainKeyDown out;
    for (UInt16 code : kFunctionKeyCodes) {
        if (event.keyCode == code) {
            out.functionKey = true;
            // The key code goes into the high byte, as in an event message: F2, code 120, gives
            // 0x7800. The largest code in the table is 120, so the result stays positive in a
            // short.
            out.functionCode = short(code << 8);
            return out;
        }
    }
    UInt16 c = event.character;
    // These keys get the older toolbox's control characters by key code, whatever text Qt
    // supplied, because the key handling behind the record tells them apart by character: up is
    // 30, for example, and left 28.
    switch (event.keyCode) {
    case 48: // tab
        c = 9;
        break;
    case 126: // up
        c = 30;
        break;
    case 125: // down
        c = 31;
        break;
    case 123: // left
        c = 28;
        break;
    case 124: // right
        c = 29;
        break;
    case 117: // forward delete
        c = 127;
        break;
    default:
        break;
    }
    EventRecord& r = out.record;
    r.what = keyDown;
    r.when = time::ticks();
    // Character in the low byte, key code in the next: the up arrow, code 126 and character 30,
    // gives 0x7E1E. Only the low eight bits of the character survive, so U+3042 would arrive as
    // 0x42.
    r.message = UInt32(UInt16((UInt32(event.keyCode) << 8) | (c & 0xFF)));
    // Translated to the Event Manager's bits, which differ from MainKeyEvent's own flags; Command
    // with Shift gives 0x0300.
    EventModifiers m = 0;
    if (event.modifiers & MainKeyEvent::kCommand) m |= 0x0100;
    if (event.modifiers & MainKeyEvent::kShift) m |= 0x0200;
    if (event.modifiers & MainKeyEvent::kControl) m |= 0x1000;
    if (event.modifiers & MainKeyEvent::kOption) m |= 0x0800;
    r.modifiers = m;
    return out;
}

WinQ7NController::WinQ7NController(std::string layoutName) : layoutName_(std::move(layoutName)) {}

// The order matters. The timers and hooks hold this controller, so they are ended first; then the
// window goes, and last the port, once clearWindowHooks has taken it out of gMainWindowPort. The
// globals are reset only if they still point to this window, so a controller made later keeps its
// own.
WinQ7NController::~WinQ7NController() {
    timerStop();
    releaseButtonsOf(this);
    if (userLevelMenuTimer_ != 0) runloop::RunLoop::main().invalidate(userLevelMenuTimer_);
    if (window_ != nullptr) {
        clearWindowHooks();
        if (gMainWin == window_.get()) gMainWin = nullptr;
    }
    if (qtWindow_ != nullptr) {
        // Lets a close event that arrives during destruction pass without the quit questions.
        qtWindow_->closing_ = true;
        ui::NSMainWindow* glue = ui::NSMainWindow::sharedIfAny();
        if (glue != nullptr && glue->window() == ui::asNSWindow(qtWindow_.get())) glue->setWindow(nullptr);
    }
    qtWindow_.reset();
    if (port_ != nullptr) QDDisposeGWorld(port_);
}

QWidget* WinQ7NController::window() const {
    return qtWindow_.get();
}

// Makes the window and registers it without running start-up. An unknown layout name returns false
// before anything is made; names must match the table exactly, including case.
bool WinQ7NController::loadWindowOnly() {
    const LayoutForm* form = nullptr;
    for (const LayoutForm& f : kLayoutForms) {
        if (layoutName_ == f.name) form = &f;
    }
    if (form == nullptr) return false;
    qtWindow_ = std::make_unique<MainWinQ7NWindow>(this);
    form->setUp(qtWindow_.get());
    // Keys go to the window's key handling, never to a button of the layout.
    for (QWidget* child : qtWindow_->findChildren<QWidget*>()) child->setFocusPolicy(Qt::NoFocus);
    qtWindow_->setFocusPolicy(Qt::StrongFocus);
    const short width = short(qtWindow_->width());
    const short height = short(qtWindow_->height());
    window_ = std::make_unique<OpaqueWindowPtr>();
    window_->content = Rect{0, 0, height, width};
    // The structure rectangle is the content plus the title bar above it, in content coordinates,
    // so its top is negative: a title bar of 22 would give -22.
    window_->structure = Rect{short(-window_->titleBarHeight), 0, height, width};
    Rect bounds{0, 0, height, width};
    // A failed allocation does not fail the loading: the window goes on with a null port, which
    // the destructor then skips.
    if (QDNewGWorld(&port_, requiredMainWindowDepth(), &bounds, nullptr, nullptr, 0) != 0) port_ = nullptr;
    gMainWin = window_.get();
    // The window shows the main window's title, the display title in front.
    ui::NSMainWindow::defaultObject()->setWindow(ui::asNSWindow(qtWindow_.get()));
    // Needs window_ and port_ in place, since it copies both into gMainWindowPort. The list of
    // views published here is still empty; it fills when assignMY_View runs.
    registerWindowHooks();
    loaded_ = true;
    return true;
}

void WinQ7NController::loadWindow() {
    if (loadWindowOnly()) startUpQ7N();
}

void WinQ7NController::registerWindowHooks() {
    auto& hooks = hooks::Hooks<qd::MainWindowHooks>::get();
    qd::gMainWindowPort = qd::MainWindowPort{window_.get(), port_};
    publishViews();
    // Frames with the origin at the bottom left of the content, as the port layer counts them.
    hooks.viewFrame = [this](MainMyView* view) {
        if (view == nullptr || qtWindow_ == nullptr) return CGRectZero;
        const QPoint topLeft = view->mapTo(qtWindow_.get(), QPoint(0, 0));
        // Turns Qt's downward y into a distance from the bottom: in a window 1000 high, a view at
        // y 100 with height 200 gets the origin 1000 - 100 - 200 = 700.
        return CGRect{{CGFloat(topLeft.x()), CGFloat(qtWindow_->height() - topLeft.y() - view->height())},
                      {CGFloat(view->width()), CGFloat(view->height())}};
    };
    hooks.contentBounds = [this](MainMyView* view) -> std::optional<CGRect> {
        // A view that lies in another window gets no bounds rather than this window's.
        if (view == nullptr || qtWindow_ == nullptr || view->window() != qtWindow_.get()) return std::nullopt;
        return CGRect{{0, 0}, {CGFloat(qtWindow_->width()), CGFloat(qtWindow_->height())}};
    };
    hooks.mainScreenHeight = [] {
        QScreen* screen = QGuiApplication::primaryScreen();
        return screen == nullptr ? CGFloat(0) : CGFloat(screen->geometry().height());
    };
    // Windows of the newer toolkit are top-level widgets; their frames in global coordinates
    // (origin top left of the main screen, y downwards), as the window server gives them.
    hooks.windowServerFrame = [](NSWindow* other) -> std::optional<CGRect> {
        // The pointer is really a QWidget under another type, so only a pointer made from a widget
        // may be passed. Null and a widget that is not a top-level window give no frame.
        const QWidget* w = reinterpret_cast<const QWidget*>(other);
        if (w == nullptr || !w->isWindow()) return std::nullopt;
        const QRect f = w->frameGeometry();
        return CGRect{{CGFloat(f.x()), CGFloat(f.y())}, {CGFloat(f.width()), CGFloat(f.height())}};
    };
    // Top-level windows stack only by bringing one in front of all the others, which puts the
    // toolbox window above the other window too.
    hooks.orderWindowAbove = [](WindowRef toolboxWindow, NSWindow*) { SelectWindow(toolboxWindow); };
    registerViewSeams(this);
}

// Replaces the two hooks that capture the controller, so that later calls get an empty frame or no
// bounds instead of reaching a destroyed object. The remaining hooks set in registerWindowHooks
// capture nothing and can stay. Clearing viewsPublished_ also keeps a later assignMY_View from
// publishing again.
void WinQ7NController::clearWindowHooks() {
    auto& hooks = hooks::Hooks<qd::MainWindowHooks>::get();
    qd::gMainWindowPort = qd::MainWindowPort{};
    qd::gMainWindowViews.clear();
    viewsPublished_ = false;
    hooks.viewFrame = [](MainMyView*) { return CGRectZero; };
    hooks.contentBounds = [](MainMyView*) -> std::optional<CGRect> { return std::nullopt; };
    clearViewSeams();
}

// Start-up, in this order: the remote partner; the background; placement at the top left of
// the main screen (22 points lower and fixed for the operator); the window reference; the
// high-resolution warning; the window's object and settings; the log-in; the log's rotation;
// termination when a step asked for it; the views; the title; showing the window; the colour
// panel's focus ring; side B of a double-sided model of kind 2; the idle timer.
void WinQ7NController::startUpQ7N() {
    CheckRemote();
    // CheckRemote may have ended the application at the operator's request; nothing of the window
    // is touched after that.
    if (applicationTerminated()) return;
    QWidget* w = qtWindow_.get();
    if (w != nullptr) {
        QPalette palette = w->palette();
        palette.setColor(QPalette::Window, QColor::fromRgbF(0.55f, 0.55f, 0.55f, 1.0f));
        w->setPalette(palette);
        w->setAutoFillBackground(true);
        if (getUserLevel() == 1) {
            w->move(0, 22);
            setMovable(false);
        } else {
            w->move(0, 0);
        }
    }
    double scale = 1.0;
    // The highest ratio of the connected screens decides, not that of the screen the window is on.
    // A ratio of 1.5 gives no warning, 2.0 does.
    for (QScreen* screen : QGuiApplication::screens()) scale = std::max(scale, screen->devicePixelRatio());
    if (scale >= 2.0) {
        _Q7N_NSRunAlertPanel("", "32 Bit version\rOperation is not guaranteed with \"Retina Display\"", "OK",
                             nullptr, nullptr);
    }
    CMainVuzoWindow();
    // The log-in is not asked for when an earlier step already set gQuit; a refused log-in takes
    // the same way out.
    if (gQuit == 0 && !configPort().UserLogin(1)) gQuit = 1;
    CheckLogFileSize();
    if (gQuit != 0) {
        terminateApplication();
        // Start-up is abandoned only if the application did terminate; otherwise it goes on with
        // the views.
        if (applicationTerminated()) return;
    }
    // Must come before mainWinInit, which chooses what to do with each view by the number given
    // here.
    assignMY_View();
    mainWinInit();
    Str255 title{};
    GetIndString(title, 131, 1);
    if (gMainWin != nullptr) xSetWTitle(gMainWin, title);
    if (w != nullptr && title[0] != 0) {
        // The title is a Pascal string: byte 0 holds the length and the text starts at byte 1,
        // without a terminator to rely on. An empty title leaves the window's title as the layout
        // set it.
        const std::string text(reinterpret_cast<const char*>(title + 1), title[0]);
        if (auto s = MainWinQ7NAppDelegate::GetNSString(text.c_str())) {
            w->setWindowTitle(QString::fromStdString(*s));
            w->setWindowFilePath(QString::fromStdString(*s));
        }
    }
    if (w != nullptr) {
        w->show();
        w->raise();
        w->activateWindow();
    }
    if (gOSVersion == 101300) color::rejectFocusRing_ColorPanel();
    if (gIsDoubleSideModel == 2) SwitchSide2(1, 0);
    timerOpen();
}

// Uses gQuit as the failure flag of the link set-up, which is why it does nothing when gQuit is
// already set: that request must not be mistaken for a failed link and cleared below.
void WinQ7NController::CheckRemote() {
    auto& line = linePort();
    if (!machine::lineLinks().remoteControl || gQuit != 0) return;
    unsigned char parameter = 0;
    if (!SetupMMCBParameterForFWEM_Open(&parameter)) {
        gQuit = 1;
    } else if (gIsDoubleSideModel != 0) {
        // Only a double-sided model starts a partner. The server side goes on without waiting; the
        // client waits, and any answer other than 3 counts as a failure.
        if (line.IsRemoteControl_ServerMode()) {
            line.RemoteControlServer_Initialize();
        } else if (line.IsRemoteControl_ClientMode()) {
            line.RemoteControlClient_Initialize();
            if (line.RemoteControlClient_WaitServerConnected() != 3) gQuit = 1;
        }
    }
    if (gQuit == 0) return;
    if (_Q7N_NSRunAlertPanel("Do you want to quit?", "Upper machine not found", "Quit", "Continue",
                             nullptr) == 1) {
        // gQuit stays 1 on this path. The caller learns of the end through applicationTerminated.
        terminateApplication();
        return;
    }
    // Continuing without the partner must clear the flag, or startUpQ7N would skip the log-in and
    // terminate. The stored setting is set to 0 as well.
    gQuit = 0;
    prefs::write<SInt32>(kPrefRemoteControl, 0);
}

// Gives the view's rectangle in window coordinates, origin top left, with right and bottom just
// outside it: a view at x 10, y 20 of 300 by 200 gives top 20, left 10, bottom 220, right 310. A
// view outside this window keeps its position relative to its parent, and null gives an empty
// rectangle.
Rect WinQ7NController::NSRect2Rect(const QWidget* view) const {
    if (view == nullptr) return Rect{0, 0, 0, 0};
    QPoint topLeft = view->pos();
    if (qtWindow_ != nullptr && view->window() == qtWindow_.get())
        topLeft = view->mapTo(qtWindow_.get(), QPoint(0, 0));
    return Rect{short(topLeft.y()), short(topLeft.x()), short(topLeft.y() + view->height()),
                short(topLeft.x() + view->width())};
}

void WinQ7NController::mainWinInit() {
    initButtons1();
    initButtons2();
    for (MainMyView* view : myViewRects_) {
        switch (view->itemID) {
        case 4:
            gPreviewRect = NSRect2Rect(view);
            drops.area = gPreviewRect;
            setRelativePosition2(gPreviewRect);
            break;
        case 3:
            dropsPicFrame = NSRect2Rect(view);
            break;
        case 2: {
            const SInt16 width = SInt16(view->width());
            const SInt16 height = SInt16(view->height());
            // The base rectangle is 320 by 240 at offset 20, stretched by what the view has beyond
            // that size. A view of 640 by 480 gives right 340 + 640 - 320 = 660 and bottom 260 +
            // 480 - 240 = 500, so the area has the view's own size.
            Rect area{20, 20, 260, 340};
            area.right = short(area.right + width - 320);
            area.bottom = short(area.bottom + height - 240);
            tvRect2 = area;
            gTVWidth = width;
            gTVHight = height;
            gTVWidthf = width;
            gTVHightf = height;
            // A resolution of 0 counts as 200, as everywhere the record is read.
            SInt32 resolution = prefs::read<SInt32>(kPrefResolution);
            if (resolution <= 0) resolution = 200;
            // Multiplies before dividing to keep the precision of the integer result: a width of
            // 640 at resolution 200 gives 3200. A 16-bit width times 1000 still fits SInt32.
            gXWinmm = SInt32(width) * 1000 / resolution;
            gYWinmm = SInt32(height) * 1000 / resolution;
            // An unchanged area leaves the switch here, so the camera's worlds and their contents
            // are not rebuilt. The sizes and tvRect2 above have been set by then in either case.
            if (std::memcmp(&area, &tvRect, sizeof(Rect)) == 0) break;
            tvRect = area;
            // The camera owns its worlds: it makes them again around the new live view.
            camera::resizeLiveWorlds(tvRect);
            break;
        }
        default:
            break;
        }
    }
    if (gMainWin != nullptr) SetWindowKind(gMainWin, 2000);
    drawButton();
}

// Collects the views among the window's direct children, numbers them and decides whether this is
// a robot layout. It can run again: the list is rebuilt from scratch, while the robot's step view
// is made only once.
void WinQ7NController::assignMY_View() {
    myViewRects_.clear();
    if (qtWindow_ == nullptr) {
        if (viewsPublished_) publishViews();
        return;
    }
    std::vector<MainMyView*> views;
    for (QObject* child : qtWindow_->children()) {
        if (auto* view = dynamic_cast<MainMyView*>(child)) views.push_back(view);
    }
    // Each view's layers, as soon as the layout has given it its identifier.
    for (MainMyView* view : views) view->setUpCALayers();
    if (gOSVersion >= kOSVersion107) {
        for (MainMyView* view : views) {
            const QString id = view->property("identifier").toString();
            // A view with an unknown identifier gets 0 but still enters the list, so it counts as
            // occupied space in placeRobotStepPanel.
            view->itemID = id == "message"   ? 1
                           : id == "tvRect"  ? 2
                           : id == "map"     ? 3
                           : id == "preView" ? 4
                                             : 0;
            myViewRects_.push_back(view);
        }
    } else {
        // Without identifiers: the largest area is the live view, the widest of the rest the
        // message line, the highest of the rest the preview, the first left over the map.
        for (MainMyView* view : views) {
            view->itemID = 0;
            myViewRects_.push_back(view);
        }
        // Looks only at views that have no number yet, so each pick works on what the earlier ones
        // left and their order decides the outcome. The comparisons are strict, so the first of
        // several equal views wins. It gives null once every view is numbered.
        auto pick = [&](auto better) {
            MainMyView* best = nullptr;
            for (MainMyView* v : views) {
                if (v->itemID == 0 && (best == nullptr || better(v, best))) best = v;
            }
            return best;
        };
        if (MainMyView* v = pick([](MainMyView* a, MainMyView* b) {
                return qint64(a->width()) * a->height() > qint64(b->width()) * b->height();
            }))
            v->itemID = 2;
        if (MainMyView* v = pick([](MainMyView* a, MainMyView* b) {
                const double ra = a->height() > 0 ? double(a->width()) / a->height() : 0.0;
                const double rb = b->height() > 0 ? double(b->width()) / b->height() : 0.0;
                return ra > rb;
            }))
            v->itemID = 1;
        if (MainMyView* v = pick([this](MainMyView* a, MainMyView* b) {
                const QPoint pa = a->mapTo(qtWindow_.get(), QPoint(0, 0));
                const QPoint pb = b->mapTo(qtWindow_.get(), QPoint(0, 0));
                // Compares twice the height of the centre line, which avoids a division: y 100
                // with height 50 gives 250, for a centre at 125. The smaller value is nearer the
                // top.
                return 2 * pa.y() + a->height() < 2 * pb.y() + b->height();
            }))
            v->itemID = 4;
        // A comparison that is never true keeps the first view left over. Further views stay at 0.
        if (MainMyView* v = pick([](MainMyView*, MainMyView*) { return false; })) v->itemID = 3;
    }
    if (viewsPublished_) publishViews();
    // A layout without a map view is the robot type; this needs the numbering above to be
    // finished.
    isRoboType_ = std::none_of(myViewRects_.begin(), myViewRects_.end(),
                               [](const MainMyView* v) { return v->itemID == 3; });
    if (isRoboType_ && robotContentView_ == nullptr) {
        robotContentView_ = new globalview::MyContentView(qtWindow_.get());
        robotContentView_->setGeometry(qtWindow_->rect());
        robotContentView_->lower();
        if (robotSteps_ == nullptr) robotSteps_ = std::make_unique<globalview::RoboStepTable>();
        // The panel is given the table by reference. The table belongs to the controller and the
        // panel to the window, and the destructor destroys the window while the table still
        // exists.
        robotStepPanel_ = new globalview::RoboStepPanel(*robotSteps_, robotContentView_);
        placeRobotStepPanel();
        robotContentView_->show();
    }
}

// The step view takes the part of the window the layout's views leave free: to their right when
// there is room for it, else below them.
void WinQ7NController::placeRobotStepPanel() {
    if (robotStepPanel_ == nullptr || robotContentView_ == nullptr) return;
    const QRect all = robotContentView_->rect();
    QRect used;
    for (const MainMyView* v : myViewRects_) used = used.united(v->geometry());
    constexpr int kMargin = 4;
    constexpr int kNarrowest = 240;
    QRect free = all.adjusted(kMargin, kMargin, -kMargin, -kMargin);
    if (!used.isNull()) {
        // right() is the last column inside a rectangle. In a window 1280 wide with views ending
        // at column 999, 280 columns are free and the panel runs from 1004 to 1275; with views
        // ending at 1099 only 180 are left and it goes below them.
        if (all.right() - used.right() >= kNarrowest)
            free.setLeft(used.right() + 1 + kMargin);
        else
            free.setTop(used.bottom() + 1 + kMargin);
    }
    // When the views leave no room below either, the rectangle is invalid and the panel takes the
    // whole area, behind the views because the content view was lowered.
    robotStepPanel_->setGeometry(free.isValid() ? free : all);
}

// The port layer finds the views by number from the window's registration until it lets go.
void WinQ7NController::publishViews() {
    qd::gMainWindowViews.clear();
    for (MainMyView* view : myViewRects_)
        qd::gMainWindowViews.push_back(qd::MainWindowView{view->itemID, view});
    // Tells assignMY_View that the port layer holds pointers to the views and needs the new list
    // whenever the numbering changes.
    viewsPublished_ = true;
}

// Gives the first view with that number, or null. Asking for 0 finds an unassigned view, if there
// is one.
MainMyView* WinQ7NController::getMainMyView(int item) const {
    for (MainMyView* view : myViewRects_) {
        if (view->itemID == item) return view;
    }
    return nullptr;
}

QWidget* WinQ7NController::searchTagID(int tag) const {
    return qtWindow_ == nullptr ? nullptr : searchTagIn(qtWindow_->children(), tag);
}

void WinQ7NController::timerOpen() {
    // A second call keeps the running timer. Its callback holds this controller, so the destructor
    // has to stop it.
    if (timer_ != 0) return;
    timer_ = runloop::RunLoop::main().addTimer(kTimerInterval, kTimerInterval, true, [this] { timerLoop(); });
}

void WinQ7NController::timerStop() {
    if (timer_ == 0) return;
    runloop::RunLoop::main().invalidate(timer_);
    timer_ = 0;
}

// Hides the window and stops the idle timer but destroys nothing. The timer is stopped even if the
// window was already hidden.
void WinQ7NController::close() {
    if (qtWindow_ != nullptr && qtWindow_->isVisible()) {
        qtWindow_->closing_ = true;
        qtWindow_->hide();
        qtWindow_->closing_ = false;
    }
    timerStop();
}

bool WinQ7NController::isKeyWindow() const {
    return qtWindow_ != nullptr && QApplication::activeWindow() == qtWindow_.get();
}

void WinQ7NController::activeCellModeWindow(bool show) {
    if (review::gOpenedOverLayWinQ7N)
        boardview::bannerHooks().MessageSend_Command(show ? fourCC("show") : fourCC("hide"));
}

void WinQ7NController::moveCellModeWindowRect() {
    if (qtWindow_ == nullptr || !review::gOpenedOverLayWinQ7N) return;
    const QRect frame = qtWindow_->frameGeometry();
    // Built from top plus height because QRect's bottom() is one less: a frame at top 0 with
    // height 800 gives 800, not 799. The frame includes the title bar and is in global
    // coordinates.
    reviewPort().MessageSend_Rect(Rect{short(frame.top()), short(frame.left()),
                                       short(frame.top() + frame.height()),
                                       short(frame.left() + frame.width())});
}

// One tick. The tests run from the strongest block to the weakest, and each return keeps back what
// follows: a full block, a window drag, a held mouse button and the throttle all stop the tick
// before CocoaMainWindowIdle.
void WinQ7NController::timerLoop() {
    if (block_timer_idle != 0) return;
    const double now = nowSeconds();
    if (full_block_timer_idle > 0) {
        if (input::inputState().keyDown(kEscapeKey)) {
            if (escStartTime_ == 0) {
                // Holds the time at which the hold is complete, not its start: Escape first seen
                // at 10.0 s stores 13.0, and the first tick after that clears the block. Releasing
                // the key in between starts the count again.
                escStartTime_ = now + kEscapeHold;
            } else if (now > escStartTime_) {
                escStartTime_ = 0;
                // Set to 0 outright, not counted down, so nested blocks are lifted together.
                full_block_timer_idle = 0;
            }
        } else {
            escStartTime_ = 0;
        }
        return;
    }
    escStartTime_ = 0;

    if (gIdleCount > 30 && !tup_) {
        // The delay starts at the first tick that finds gIdleCount above 30, not at the start of
        // the program.
        if (tt_ == 0) tt_ = now;
        if (now - tt_ > kReviewDelay) {
            if (::review_IsAvailable() != 0) ::review_SendMessage_ShowWin(1);
            // Set whether or not the review window was available, so the attempt is made only
            // once.
            tup_ = true;
        }
    }

    ui::tellHourMeters();

    const bool key = isKeyWindow();
    // The value 2 means the state has not been observed yet: the first tick takes it over without
    // telling the overlay. From then on, only a change from 0 to 1 shows the overlay.
    if (isKeyWindow_ == 2) {
        isKeyWindow_ = key ? 1 : 0;
    } else if (isKeyWindow_ == 1 && !key) {
        isKeyWindow_ = 0;
    } else if (isKeyWindow_ == 0 && key) {
        // The window became key again: the overlay window follows it.
        activeCellModeWindow(true);
        isKeyWindow_ = 1;
    }

    // The input state follows the left button; the right button has no poll of its own here.
    const bool buttonDown = input::inputState().button();
    if (windowDragging_ != 0) {
        if (buttonDown) {
            // With several screens the overlay stays shown during the drag and "blow" is sent
            // once, state 2 recording that. With one screen it is hidden until the drag ends.
            if (QGuiApplication::screens().size() >= 2) {
                if (windowDragging_ == 1) {
                    boardview::bannerHooks().MessageSend_Command(fourCC("blow"));
                    windowDragging_ = 2;
                }
                activeCellModeWindow(true);
            } else {
                activeCellModeWindow(false);
            }
            return;
        }
        windowDragging_ = 0;
        // Runs once after the drag has ended. It looks the controller up through the global
        // instead of capturing this one, which may be gone 0.15 s later.
        runloop::RunLoop::main().addTimer(0, 0.15, false, [] {
            if (myMainWinQ7N != nullptr) myMainWinQ7N->activeCellModeWindow(true);
        });
        // A different command from the lower-case one sent during the drag: case changes the
        // packed code, 0x424C4F57 against 0x626C6F77.
        if (review::gOpenedOverLayWinQ7N) boardview::bannerHooks().MessageSend_Command(fourCC("BLOW"));
        return;
    }

    // Must come before the test of the held button below, or the press that arms the title strip
    // would never be seen.
    if (getUserLevel() == 1) windowWillMove_UserLevel(buttonDown);
    if (buttonDown) {
        // A held button stops the idle step while this window or another framed one is active. It
        // goes on when a frameless window is active or when none of the application's windows is.
        QWidget* active = QApplication::activeWindow();
        if (active != nullptr &&
            (active == qtWindow_.get() || !(active->windowFlags() & Qt::FramelessWindowHint)))
            return;
    }
    if (gNowRun == 0) {
        if (now - t0_ <= kIdleThrottle) return;
        t0_ = now;
    }
    if (qtWindow_ != nullptr && qtWindow_->isVisible() && gMainWin != nullptr) CocoaMainWindowIdle();
}

// Holding Option refuses the close without a question. Otherwise the same code, 2 at user level 1
// and 1 at the others, goes to preQuitProgram and then into gQuit.
bool WinQ7NController::windowShouldClose() {
    if (checkKey(kKeyMaskOption) != 0) return false;
    const SInt16 code = getUserLevel() == 1 ? 2 : 1;
    if (!preQuitProgram(code)) return false;
    // The flag and gQuit are set before the termination request, so that what runs during it
    // already sees them.
    if (cocoaMainMain != nullptr) cocoaMainMain->setQuitFromWindowClose(true);
    gQuit = code;
    terminateApplication();
    return true;
}

void WinQ7NController::windowDidResize() {
    rePositionCellButtons();
    if (qtWindow_ == nullptr) return;
    if (robotContentView_ != nullptr) robotContentView_->setGeometry(qtWindow_->rect());
    placeRobotStepPanel();
    if (isRoboType_) return;
    // The map ends 48 points below the preview; its bottom edge stays where it is.
    MainMyView* preview = nullptr;
    MainMyView* map = nullptr;
    for (QObject* child : qtWindow_->children()) {
        if (auto* view = dynamic_cast<MainMyView*>(child)) {
            if (view->itemID == 4) preview = view;
            if (view->itemID == 3) map = view;
        }
    }
    if (preview == nullptr || map == nullptr) return;
    const int height = qtWindow_->height();
    // Origins are counted from the window's bottom. With height 1000, a preview at y 100 of height
    // 300 has origin 600 and a map at y 500 of height 450 has origin 50. The map's height becomes
    // 600 - 50 - 48 = 502 and its y 500 + 450 - 502 = 448: its lower edge stays at 950 and 48
    // points remain under the preview.
    const int previewOriginY = height - preview->y() - preview->height();
    const int mapOriginY = height - map->y() - map->height();
    const int mapHeight = previewOriginY - mapOriginY - 48;
    // When the preview has come too close, the map keeps its old geometry instead of getting a
    // negative height.
    if (mapHeight < 0) return;
    map->setGeometry(map->x(), map->y() + map->height() - mapHeight, map->width(), mapHeight);
}

void WinQ7NController::windowMiniaturized(bool minimized) {
    activeCellModeWindow(!minimized);
}

void WinQ7NController::windowWillMove() {
    // 1 marks a drag that the overlay has not been told about yet; timerLoop moves it on to 2 or
    // ends it with 0.
    windowDragging_ = 1;
}

void WinQ7NController::windowDidMove() {
    moveCellModeWindowRect();
}

// Detects a click on the title strip of a window fixed in place, from the polled mouse state, and
// opens the operator's menu on release.
void WinQ7NController::windowWillMove_UserLevel(bool buttonDown) {
    if (getUserLevel() != 1 || movable_ || qtWindow_ == nullptr) return;
    const QRect frame = qtWindow_->frameGeometry();
    const QRect strip(frame.left() + 100, frame.top(), frame.width() - 200, frame.height());
    // Everything from 22 points below the frame's top is excluded, as are 100 points at either
    // side. A frame at the origin and 1280 wide leaves columns 100 to 1179 and rows 0 to 21.
    const QRect below = strip.adjusted(0, 22, 0, 0);
    const Point mouse = input::inputState().mouse();
    const QPoint p(mouse.h, mouse.v);
    if (!strip.contains(p) || below.contains(p)) {
        // Leaving the strip disarms it, so both press and release must be seen inside. A button
        // released there after being pressed elsewhere still counts if it was seen down in the
        // strip.
        titleStripArmed_ = false;
        return;
    }
    if (buttonDown) {
        titleStripArmed_ = true;
    } else if (titleStripArmed_) {
        titleStripArmed_ = false;
        auto& loop = runloop::RunLoop::main();
        // A menu timer still pending from an earlier click is replaced, so that two do not run
        // side by side.
        if (userLevelMenuTimer_ != 0) loop.invalidate(userLevelMenuTimer_);
        userLevelMenuTimer_ = loop.addTimer(0.05, 0.05, true, [this] {
            const runloop::TimerId id = userLevelMenuTimer_;
            // Called every 0.05 s until it invalidates the timer it is given; the field is then
            // cleared so that the destructor does not invalidate a finished timer.
            workerModeMenu(id);
            if (!runloop::RunLoop::main().isValid(id)) userLevelMenuTimer_ = 0;
        });
    }
}

// The record is a local copy, so changes the handler makes to its modifiers end with this key.
void WinQ7NController::keyDown_MainWin(const MainKeyEvent& event) {
    MainKeyDown key = makeMainKeyDown(event);
    if (key.functionKey) {
        functionKeyJob(key.functionCode);
        return;
    }
    MainVuzoKeyDownMain(&key.record);
}

bool isRoboType() {
    return myMainWinQ7N != nullptr && myMainWinQ7N->isRoboType();
}

namespace {

// Gives null without a controller or in a layout that has a map, which turns the forwarding
// functions below into calls without effect.
globalview::RoboStepTable* robotSteps() {
    return isRoboType() ? globalview::RoboStepTable::current() : nullptr;
}

} // namespace

void updateRoboTypeTable() {
    if (auto* steps = robotSteps()) steps->updateRoboTypeTable();
}

void selectRoboTypeTable(const LongPoint* position) {
    if (auto* steps = robotSteps()) steps->selectRoboTypeTable(position);
}

std::optional<globalview::RoboStepRow> selectRoboTypeTable_index(int n) {
    if (auto* steps = robotSteps()) return steps->selectRoboTypeTable_index(n);
    return std::nullopt;
}

void removeRoboTypeTable() {
    if (auto* steps = robotSteps()) steps->removeRoboTypeTable();
}

void setRoboTypeImage(const LongPoint* position) {
    if (auto* steps = robotSteps()) steps->setRoboTypeImage(position);
}

// Keys are dropped until a controller exists and its window has been loaded.
void keyDown_MainWin(const MainKeyEvent& event) {
    if (myMainWinQ7N != nullptr && myMainWinQ7N->window() != nullptr) myMainWinQ7N->keyDown_MainWin(event);
}

} // namespace q7n::app
