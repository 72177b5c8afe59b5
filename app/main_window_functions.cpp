/*
 * Gives the rest of the program plain functions over the main window, so that callers need not
 * hold the controller. Most look the Qt window up through myMainWinQ7N at the moment of the call
 * and fall back to null, zero, false or no action without it. Others go through gMainWin, the same
 * window as the older drawing code sees it, for ports, titles and window order. The state kept
 * here is gTempMainWin, which makeTempMainWin and removeTempMainWin share. The palette drag
 * reaches the window through two functions stored by registerPaletteDragMainWindow.
 */
#include "app/main_window_functions.h"

#include <QApplication>
#include <QWidget>

#include <cstdio>
#include <cstring>
#include <string>

#include "app/app_delegate.h"
#include "app/event_dispatch.h"
#include "app/main_window_controller.h"
#include "app/menu_dispatch.h"
#include "app/program_commands.h"
#include "checks/stampkinds/image_utilities.h"
#include "checks/stampkinds/panels/screen_capture.h"
#include "editor/tools/edit/palette_drag_hooks.h"
#include "imaging/formats/argb_images.h"
#include "model/shell_state.h"
#include "platform/toolbox/file_manager.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/window_toolkit.h"
#include "ui/window_glue.h"

QWidget* gTempMainWin = nullptr;

namespace q7n::app {

namespace {

// The pointer is fetched anew at each call and can be null, so callers test it before use.
QWidget* mainWindow() {
    return myMainWinQ7N == nullptr ? nullptr : myMainWinQ7N->window();
}

// Byte 0 of a Pascal string is its length and the text has no closing zero: the bytes 3, A, B, C
// give "ABC". When the conversion yields no string, the old title stays.
void setTitleFromPascal(ConstStr255Param title) {
    QWidget* w = mainWindow();
    if (w == nullptr || title == nullptr) return;
    const std::string text(reinterpret_cast<const char*>(title + 1), title[0]);
    if (auto s = MainWinQ7NAppDelegate::GetNSString(text.c_str()))
        w->setWindowTitle(QString::fromStdString(*s));
}

} // namespace

short open_In_FullPath(const char* path) {
    FSSpec spec{};
    // Only a path that names an existing item becomes an FSSpec.
    if (myMainWinQ7N != nullptr && path != nullptr && fm::makeSpec(path, &spec) == noErr)
        doOpen(gMainWin, &spec);
    return 1;
}

void loadFirstLoad() {
    mainMenus().recentMenuAction(nullptr);
}

int _Q7N_NSApplicationLoad() {
    std::fputs("NSApplicationLoad_\n", stdout);
    return 0;
}

// isRoboType() is false before the controller exists, so the answer is then true.
Boolean hasWalkArea() {
    return !isRoboType();
}

void SetWTitle_Vuzo(WindowRef, ConstStr255Param title) {
    setTitleFromPascal(title);
}

void mainWindowTitle() {
    if (gMainWin == nullptr) return;
    // The main window's title in the window model is the glue's stored title: shown again through
    // the glue, a display title stays in front of it.
    if (auto title = ui::windowTitleUtf8(gMainWin)) ui::NSMainWindow::defaultObject()->setTitle(*title);
}

Point mouseInMainWindow() {
    // GetMouse answers in the local coordinates of the current port, so the main window's port is
    // made current first; the scope object puts the earlier port back on return.
    const qd::SavedPort saved(gMainWin ? GetWindowPort(gMainWin) : nullptr, qd::IfNoneWasCurrent::leaveAsIs);
    Point mouse{};
    GetMouse(&mouse);
    return mouse;
}

// Works by exclusion: the main window's own frame is skipped, not tested, so a mouse outside all
// the application's windows also gives true.
Boolean PtInMainWin(Point) {
    const Point mouse = input::inputState().mouse();
    const QPoint p(mouse.h, mouse.v);
    QWidget* main = mainWindow();
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w == main || !w->isVisible()) continue;
        // A window that lets the mouse through (the screen's drawing surface over everything)
        // stands in front of nothing.
        if (w->testAttribute(Qt::WA_TransparentForMouseEvents) ||
            w->windowFlags().testFlag(Qt::WindowTransparentForInput))
            continue;
        if (w->frameGeometry().contains(p)) return false;
    }
    return true;
}

short nextEventKind() {
    return short(input::inputState().nextButtonEventKind());
}

void processUpdateEvents() {
    // The mask lets update events alone through, so waiting mouse and key events are left for the
    // normal event handling.
    EventRecord event{};
    while (GetNextEvent(EventMask(1u << updateEvt), &event)) handleUpdate(event);
}

QWidget* getMainNSWindow() {
    return mainWindow();
}

void ParentLoaderWindow(QWidget* window) {
    QWidget* main = mainWindow();
    if (main == nullptr || window == nullptr || window == main) return;
    // Qt hides a widget when its parent changes, so a window that was visible needs show()
    // afterwards. Qt::Window keeps it a separate window instead of a part of the main window's
    // content, and the parent now deletes it along with itself.
    window->setParent(main, window->windowFlags() | Qt::Window);
}

void AddChildWindow(QWidget* window) {
    QWidget* main = mainWindow();
    if (main == nullptr || window == nullptr || window == main) return;
    window->setParent(main, window->windowFlags() | Qt::Window);
    window->raise();
}

void RemoveChildWindow(QWidget* window) {
    // The null test on the main window matters: without a controller, a window with no parent
    // would otherwise compare equal to it. A window under another parent is left alone.
    if (window == nullptr || window->parentWidget() != mainWindow() || mainWindow() == nullptr) return;
    window->setParent(nullptr, window->windowFlags() | Qt::Window);
}

void registerPaletteDragMainWindow() {
    auto& drag = edit::paletteDrag();
    // Both functions look the main window up when called, so they can be registered before it
    // exists.
    drag.mainWindowFrame = [] {
        QWidget* main = mainWindow();
        if (main == nullptr) return Rect{};
        const QRect f = main->frameGeometry();
        // Rect runs top, left, bottom, right: a frame at x 100, y 50, 800 wide and 600 high gives
        // 50, 100, 650, 900. Bottom and right are added up because QRect's own bottom() and
        // right() lie one less.
        return Rect{short(f.top()), short(f.left()), short(f.top() + f.height()),
                    short(f.left() + f.width())};
    };
    drag.GlobalToLocal_MainContent = [](Point* p) {
        QWidget* main = mainWindow();
        if (main == nullptr || p == nullptr) return;
        const QPoint local = main->mapFromGlobal(QPoint(p->h, p->v));
        p->h = short(local.x());
        p->v = short(local.y());
    };
}

QWidget* makeTempMainWin() {
    removeTempMainWin();
    QWidget* main = mainWindow();
    if (main == nullptr) return nullptr;
    // Without a parent nothing in Qt deletes this window, so it lives until removeTempMainWin;
    // callers must not delete it themselves.
    auto* w = new QWidget(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    w->setAttribute(Qt::WA_TranslucentBackground);
    w->setGeometry(QRect(main->frameGeometry().topLeft(), main->size()));
    w->show();
    w->raise();
    gTempMainWin = w;
    return w;
}

void removeTempMainWin() {
    delete gTempMainWin;
    // Clearing the pointer makes a second call harmless, as deleting null does nothing.
    gTempMainWin = nullptr;
}

Ptr getJpegMainWindowImage(float quality) {
    const NSImagePtr shot = screen_capture(mainWindow());
    vImage_Buffer pixels{};
    if (!shot || NSImage2VImage(shot.get(), &pixels) != 1) return nullptr;
    return vImage2Jpeg(&pixels, quality);
}

void setMainWindowVuzoMoveable(Boolean movable) {
    if (myMainWinQ7N != nullptr) myMainWinQ7N->setMovable(movable != 0);
}

void invalidateMainWindow() {
    if (QWidget* main = mainWindow()) main->update();
}

bool mainWindowIsActive() {
    QWidget* main = mainWindow();
    return main != nullptr && QApplication::activeWindow() == main;
}

bool frontIsMainWindow() {
    if (gMainWin == nullptr) return false;
    const WindowRef front = FrontNonFloatingWindow();
    return front == nullptr || front == gMainWin;
}

short getMainWinTitleBarHeight() {
    QWidget* main = mainWindow();
    if (main == nullptr) return 0;
    // A frame 628 high around content 600 high gives 28; any lower frame border is counted in.
    return short(main->frameGeometry().height() - main->height());
}

Boolean ButtonX_Cocoa() {
    block_timer_idle = 1;
    input::InputState& input = input::inputState();
    input.poll();
    bool down = input.button();
    input::ButtonEvent event;
    // A queued release outweighs the held state just polled, so a quick release and new press
    // still reads as up once. The event taken is gone from the queue, whatever its kind.
    if (input.takeButtonEvent(&event) && event.what == mouseUp) down = false;
    block_timer_idle = 0;
    return down;
}

Boolean mySetFrontProcess() {
    QWidget* main = mainWindow();
    if (main == nullptr) return false;
    main->raise();
    main->activateWindow();
    // True says that a main window was there to raise; the window system may still refuse to
    // activate it.
    return true;
}

void myMainWindowClose(short) {
    terminateApplication();
}

} // namespace q7n::app
