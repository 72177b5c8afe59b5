// The event-handler windows: the dispatch of one event to the virtual operations, the run-loop
// timer, the modal loop of TDialog and the application's command handler.
//
// Invariants: a window has at most one handler object, kept in evHandlers() from InstallWindowEvent
// until the object's destructor; every lookup of an object from a window or a front window goes
// through that table, so an event never reaches an object that is gone, and a window that belongs
// to some other kind of object (its reference constant points elsewhere) is never taken for one.
#include "ui/event_window.h"

#include <array>
#include <exception>
#include <map>

#include "platform/log/debug_log.h"
#include "platform/system/run_loop.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/regions.h"
#include "platform/ui/control_utilities.h"
#include "platform/ui/dialog_items.h"
#include "ui/window.h"
#include "ui/window_host_impl.h"

namespace q7n::ui {

namespace {

// Built on first use, so it is ready even for an object constructed during static initialisation.
// The pointers are plain and own nothing, so each object must take its own entries out before it
// goes.
std::map<WindowRef, TWin*>& evHandlers() {
    static std::map<WindowRef, TWin*> table;
    return table;
}

// Runs one handler body; an exception becomes a log line and "not handled".
template <class F> OSStatus evGuarded(const char* where, F&& body) {
    // Whatever the body throws ends here, so a caller can't tell a failed body from one that
    // declined the event except by the log line.
    try {
        return body();
    } catch (const std::exception& e) {
        DebugPrintfWithTime("%s: %s", where, e.what());
    } catch (...) {
        DebugPrintfWithTime("%s: unknown exception", where);
    }
    return eventNotHandledErr;
}

Point evToLocal(WindowRef window, Point global) {
    // Content rectangles are global. With the content's top at 40 and left at 100, the global
    // point v 65, h 130 becomes v 25, h 30.
    return Point{short(global.v - window->content.top), short(global.h - window->content.left)};
}

// The window's visible region: its port's when it has one, else its whole content.
bool evInVisibleRegion(WindowRef window, Point local) {
    if (window->port && window->port->visRgn) return PtInRgn(local, window->port->visRgn);
    // The point is already local, so the rectangle starts at 0, 0 and has only the content's
    // height and width, not its global position.
    const Rect all{0, 0, short(window->content.bottom - window->content.top),
                   short(window->content.right - window->content.left)};
    return PtInRect(local, &all);
}

// The front visible window that is not a floating one.
WindowRef evFrontNonFloating() {
    // The first match wins, so the answer depends on windowOrder() listing the windows from front
    // to back.
    for (WindowRef w : windowOrder())
        if (w->visible && w->windowClass != 5) return w;
    return nullptr;
}

struct CommandEntry {
    UInt32 code = 0;
    CommandProc fn = nullptr;
};

struct CommandTable {
    std::array<CommandEntry, kMaxCustomCommandProcess> entries{};
    SInt32 count = 0;
    bool installed = false;
    CommandProc userData = nullptr;
};

CommandTable& commandTable() {
    static CommandTable table;
    return table;
}

} // namespace

TWin* handlerOf(WindowRef window) {
    // A null window is answered with end() without a search, so callers may pass the result of a
    // front window lookup unchecked.
    auto it = window ? evHandlers().find(window) : evHandlers().end();
    return it == evHandlers().end() ? nullptr : it->second;
}

// ---- TWin

TWin::TWin() = default;

TWin::TWin(WindowRef window, double interval) : fWindow(window) {
    // A virtual call inside a constructor runs this class's version. A subclass's
    // InstallWindowEvent or setWindowTimer isn't reached from here.
    InstallWindowEvent(interval);
    if (fWindow) fWindow->refCon = this;
}

TWin::TWin(const char* name) : fWindow(createWindowFromNib(name)) {
    // An unknown name leaves the object with a null fWindow, no table entry and no timer, which
    // getWindowRef shows to the owner.
    if (!fWindow) return;
    InstallWindowEvent(0);
    fWindow->refCon = this;
}

TWin::~TWin() {
    // The timer action holds a bare this, so the timer must be gone before the object is.
    if (fTimer != 0) runloop::RunLoop::main().invalidate(fTimer);
    fTimer = 0;
    // The search goes by object, not by fWindow, because fWindow may be null by now (TDialog's
    // destructor clears it). It also leaves alone a window that another object has since taken
    // over.
    for (auto it = evHandlers().begin(); it != evHandlers().end();) {
        if (it->second == this)
            it = evHandlers().erase(it);
        else
            ++it;
    }
}

void TWin::InstallWindowEvent(double interval) {
    if (fWindow) {
        // Assigning replaces an earlier handler of the same window. The earlier object then gets
        // none of the window's events through the table, but its timer isn't touched.
        evHandlers()[fWindow] = this;
        host::handlerInstalled(fWindow);
    }
    // This runs without a window too, so an object that has none can still have a timer.
    setWindowTimer(interval);
}

OSStatus TWin::setWindowTimer(double interval) {
    auto& loop = runloop::RunLoop::main();
    // The old timer goes first in every case, so an object never has two, and calling with 0 is
    // the way to stop it.
    if (fTimer != 0) loop.invalidate(fTimer);
    fTimer = 0;
    if (interval == 0) return noErr;
    fTimer = loop.addTimer(interval, 0, true, [this] {
        // The guard lies outside the port scope, so an exception from doInterval unwinds that
        // scope before it is logged. The status goes nowhere.
        evGuarded("doInterval", [this] {
            q7n::qd::SavedPort port(fWindow ? fWindow->port : nullptr);
            doInterval();
            return OSStatus(noErr);
        });
    });
    return noErr;
}

// This and the defaults below answer not handled, so a subclass overrides only the operations it
// serves and the sender passes the rest on.
OSStatus TWin::windowClose() {
    return eventNotHandledErr;
}
OSStatus TWin::windowClosed() {
    return eventNotHandledErr;
}
OSStatus TWin::doQuit() {
    return eventNotHandledErr;
}
OSStatus TWin::doAbout(char*) {
    return eventNotHandledErr;
}
OSStatus TWin::doNew() {
    return eventNotHandledErr;
}
OSStatus TWin::doOpen() {
    return eventNotHandledErr;
}
OSStatus TWin::doClose() {
    return eventNotHandledErr;
}
OSStatus TWin::doSave() {
    return eventNotHandledErr;
}
OSStatus TWin::doSaveAs() {
    return eventNotHandledErr;
}
OSStatus TWin::doCopy() {
    return eventNotHandledErr;
}
OSStatus TWin::doPaste() {
    return eventNotHandledErr;
}
void TWin::doInterval() {}

OSStatus TWin::boundsChang(Rect*) {
    // Draw's status is dropped: the sender hears not handled even when the drawing succeeded.
    // Resizing calls Draw directly, so an override of drawContent alone isn't used here, while an
    // override of Draw serves drawing, showing and resizing.
    Draw();
    return eventNotHandledErr;
}

OSStatus TWin::drawContent() {
    return Draw();
}
OSStatus TWin::Draw() {
    return eventNotHandledErr;
}
OSStatus TWin::contentHit(WindowRef, Point, EventRef) {
    return eventNotHandledErr;
}
OSStatus TWin::controlHit(WindowRef, Point, ControlRef) {
    return eventNotHandledErr;
}
OSStatus TWin::wheelMoved(WindowRef, EventRef) {
    return eventNotHandledErr;
}
OSStatus TWin::mouseUped(WindowRef, EventRef) {
    return eventNotHandledErr;
}
OSStatus TWin::mouseMoved(WindowRef, EventRef) {
    return eventNotHandledErr;
}
WindowRef TWin::getWindowRef() {
    return fWindow;
}
SInt16 TWin::getControlHitPart() {
    return fControlHitPart;
}

OSStatus TWin::windowEventHandler(EventRef event) {
    if (!event) return eventNotHandledErr;
    return evGuarded("windowEventHandler", [&] { return dispatch(event); });
}

OSStatus TWin::dispatch(EventRef event) {
    // An object without a window of its own works on the front window for control and mouse
    // events. Window events don't use this value.
    WindowRef window = fWindow ? fWindow : FrontWindow();
    switch (event->eventClass) {
    case kEventClassCommand:
        return eventNotHandledErr; // goes on to the application handler
    case kEventClassControl:
        return window && event->kind == kEventControlHit ? controlEvent(window, event) : eventNotHandledErr;
    case kEventClassMouse:
        return window ? mouseEvent(window, event) : eventNotHandledErr;
    case kEventClassWindow:
        return windowEvent(event);
    default:
        return eventNotHandledErr;
    }
}

OSStatus TWin::controlEvent(WindowRef window, EventRef event) {
    // The port must be set before GetMouse below, which answers in the coordinates of the current
    // port.
    q7n::qd::SavedPort port(window ? window->port : nullptr);
    Point where{};
    if (event->hasMouse)
        where = evToLocal(window, event->mouse);
    else
        GetMouse(&where);
    // Stored before controlHit runs, so that an override can ask getControlHitPart for the part;
    // an event without a part gives 0 rather than the part of the previous hit.
    fControlHitPart = event->hasPart ? event->part : SInt16(0);
    return controlHit(window, where, event->control);
}

OSStatus TWin::mouseEvent(WindowRef window, EventRef event) {
    switch (event->kind) {
    case kEventMouseDown: {
        // Selecting comes before the visibility test, so a press outside the visible region still
        // selects the window although it is answered as not handled.
        SelectWindow(window);
        const Point where = evToLocal(window, event->mouse);
        if (!evInVisibleRegion(window, where)) return eventNotHandledErr;
        return contentHit(window, where, event);
    }
    case kEventMouseUp:
        return mouseUped(window, event);
    case kEventMouseMoved:
        return mouseMoved(window, event);
    case kEventMouseWheelMoved:
        return wheelMoved(window, event);
    default:
        return eventNotHandledErr;
    }
}

OSStatus TWin::windowEvent(EventRef event) {
    switch (event->kind) {
    case kEventWindowDrawContent:
    case kEventWindowShown:
        return drawContent();
    case kEventWindowBoundsChanging:
    case kEventWindowBoundsChanged: {
        // A window that only moved keeps its picture: nothing to draw again.
        if ((event->attributes & kWindowBoundsChangeSizeChanged) == 0) return eventNotHandledErr;
        // A copy, so an override that changes the rectangle doesn't change the sender's event.
        // Attributes of 8 (origin only) never get here; 12 (origin and size) do.
        Rect bounds = event->bounds;
        return boundsChang(&bounds);
    }
    case kEventWindowClose:
        return windowClose();
    case kEventWindowClosed:
        return windowClosed();
    default:
        return eventNotHandledErr;
    }
}

// ---- TDialog

TDialog::TDialog() = default;

TDialog::TDialog(WindowRef window, double interval) : TWin() {
    // The base is built without a window, and both window members are set before
    // InstallWindowEvent, which registers nothing while fWindow is null.
    fWindow = window;
    fLoopWindow = window;
    InstallWindowEvent(interval);
}

TDialog::TDialog(const char* name) : TWin() {
    WindowRef window = createWindowFromNib(name);
    if (!window) return;
    fWindow = window;
    fLoopWindow = window;
    InstallWindowEvent(0);
    window->refCon = this;
    // The flag is set directly, so noteWindowChanged has to follow it to report the change.
    window->visible = true;
    noteWindowChanged(window);
}

TDialog::~TDialog() {
    // The loop is told to quit while its window still exists. TWin's destructor runs after this
    // one and removes the timer.
    host::quitModalLoop(fLoopWindow);
    if (fWindow) {
        evHandlers().erase(fWindow); // no event reaches the object while its window goes
        ::disposeWindow(fWindow);
    }
    fWindow = nullptr;
    fLoopWindow = nullptr;
}

OSStatus TDialog::windowClosed() {
    host::quitModalLoop(fLoopWindow);
    return noErr;
}

OSStatus TDialog::contentHit(WindowRef, Point, EventRef) {
    return eventNotHandledErr;
}

OSStatus TDialog::controlHit(WindowRef window, Point, ControlRef control) {
    // Cleared first, so a hit without a control reports 0 and not the number of an earlier
    // control.
    fHitID = 0;
    if (!window) return noErr;
    fHitControl = control;
    if (!control) return noErr;
    // Only the low 16 bits of the ID number are kept: 70000 becomes 4464.
    fHitID = SInt16(control->idNumber & 0xFFFF);
    // The call is virtual, so a subclass that overrides windowClosed must still quit the loop
    // there, or OK and Cancel no longer end the dialog.
    if (control->command == kHICommandOK || control->command == kHICommandCancel) windowClosed();
    return noErr;
}

ControlRef TDialog::dialogLoop(short* hitID) {
    host::runModalLoop(fLoopWindow);
    // Read after the loop, since controlHit sets it while the loop runs. The answer is the last
    // control hit, which need not be OK or Cancel, because a closed event ends the loop too.
    if (hitID) *hitID = fHitID;
    return fHitControl;
}

} // namespace q7n::ui

// ---- The application's command handler

using q7n::ui::eventNotHandledErr;
using q7n::ui::TWin;

OSStatus SetApplicationEventHandler(IBNibRef, CommandProc fn) {
    q7n::ui::CommandTable& t = q7n::ui::commandTable();
    // Only ProcessHICommand looks at this flag; applicationEventHandler and customCommandProcess
    // work without it.
    t.installed = true;
    t.userData = fn;
    return noErr;
}

SInt32 appendCustomCommandProcess(UInt32 code, CommandProc fn) {
    q7n::ui::CommandTable& t = q7n::ui::commandTable();
    // A full table refuses the entry: writing past it would overwrite the count and beyond.
    if (t.count >= kMaxCustomCommandProcess) return -1;
    // Codes aren't checked for duplicates, and a second entry of a code is reached only when the
    // first has no function. The last free entry is 127; filling it answers 128, and the next call
    // gets -1.
    t.entries[std::size_t(t.count)] = {code, fn};
    return ++t.count;
}

OSStatus customCommandProcess(UInt32 code) {
    const q7n::ui::CommandTable& t = q7n::ui::commandTable();
    for (SInt32 i = 0; i < t.count; ++i) {
        const q7n::ui::CommandEntry& e = t.entries[std::size_t(i)];
        if (e.code != code || !e.fn) continue;
        // The search ends with the first function called. If it throws, the command counts as not
        // handled and later entries of the same code aren't tried.
        return q7n::ui::evGuarded("customCommandProcess", [&] {
            e.fn();
            return OSStatus(noErr);
        });
    }
    return eventNotHandledErr;
}

SInt32 numOfCustomCommandProcess() {
    return q7n::ui::commandTable().count;
}

void clearCustomCommandProcess() {
    // A fresh table also clears the installed flag, so ProcessHICommand stops at the front
    // window's handler until SetApplicationEventHandler is called again.
    q7n::ui::commandTable() = {};
}

namespace {

OSStatus evCommand(UInt32 code) {
    using namespace q7n::ui;
    TWin* target = handlerOf(evFrontNonFloating());
    // Runs the operation on the target, or answers not handled without one. Commands sent this way
    // never fall back to the table, even when the target declines them.
    auto on = [&](auto op) { return target ? op(*target) : OSStatus(eventNotHandledErr); };
    switch (code) {
    case kHICommandQuit: {
        if (!target) return eventNotHandledErr;
        WindowRef front = FrontWindow();
        // When a floating window is in front and has a handler, its object gets the quit instead.
        // Without a target behind it, though, the command was already declined above.
        if (front != evFrontNonFloating())
            if (TWin* other = handlerOf(front)) target = other;
        return target->doQuit();
    }
    case kHICommandPaste:
        return on([](TWin& w) { return w.doPaste(); });
    case kHICommandSave:
        return on([](TWin& w) { return w.doSave(); });
    case kHICommandSaveAs:
        return on([](TWin& w) { return w.doSaveAs(); });
    case kHICommandAbout:
        return on([](TWin& w) {
            // A writable array, because doAbout takes a plain char pointer. It lives only for the
            // call, so an override must copy the text to keep it.
            char text[] = "AboutBox";
            return w.doAbout(text);
        });
    case kHICommandClose:
        return on([](TWin& w) { return w.doClose(); });
    case kHICommandCopy:
    case kHICommandCut:
        return on([](TWin& w) { return w.doCopy(); });
    case kHICommandOpen:
        return on([](TWin& w) { return w.doOpen(); });
    case kHICommandNew:
        // The table serves this command only when there is no target; a target that declines it
        // ends the matter.
        return target ? target->doNew() : customCommandProcess(code);
    case FOUR_CHAR_CODE("ahlp"):
    case FOUR_CHAR_CODE("clea"):
    case FOUR_CHAR_CODE("page"):
    case FOUR_CHAR_CODE("rvrt"):
    case FOUR_CHAR_CODE("redo"):
    case FOUR_CHAR_CODE("prnt"):
    case FOUR_CHAR_CODE("sall"):
    case FOUR_CHAR_CODE("undo"):
        // These codes are declined before the table is asked, so a function registered for one of
        // them isn't called from here.
        return eventNotHandledErr;
    default:
        return customCommandProcess(code);
    }
}

} // namespace

OSStatus applicationEventHandler(EventRef event) {
    // The class is tested as well as the kind because kinds repeat between classes: 1 is also a
    // mouse down and a control hit.
    if (!event || event->eventClass != q7n::ui::kEventClassCommand ||
        event->kind != q7n::ui::kEventCommandProcess)
        return eventNotHandledErr;
    return q7n::ui::evGuarded("applicationEventHandler", [&] { return evCommand(event->command); });
}

OSStatus ProcessHICommand(UInt32 command) {
    OpaqueEventRef event;
    event.eventClass = q7n::ui::kEventClassCommand;
    event.kind = q7n::ui::kEventCommandProcess;
    event.command = command;
    if (TWin* front = q7n::ui::handlerOf(FrontWindow())) {
        const OSStatus status = front->windowEventHandler(&event);
        // dispatch declines every command event, so with a handler in front the command still goes
        // on to the application handler below.
        if (status != eventNotHandledErr) return status;
    }
    if (!q7n::ui::commandTable().installed) return eventNotHandledErr;
    return applicationEventHandler(&event);
}
