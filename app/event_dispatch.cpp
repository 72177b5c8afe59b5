/*
 * Takes events one at a time and routes each to the object attached to a window. EventLoopInto
 * fetches and dispatchEvent hands on: first to the players of the framework windows, then to the
 * handler for the event's kind. The handlers pick a window from the front-to-back list and reach
 * its object through GetObjectFromWindow, which turns away windows of other kinds. A handler may
 * close windows, so pointers and list positions held across a call need care. doLoop repeats this
 * until gQuit is set and then deletes the objects.
 */
#include "app/event_dispatch.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "app/idle_step.h"
#include "app/idling.h"
#include "app/main_menu.h"
#include "app/main_window_functions.h"
#include "app/program_commands.h"
#include "app/quit.h"
#include "app/shell_operations.h"
#include "app/unbuilt_port.h"
#include "editor/globalview/panels/global_view_flow.h"
#include "editor/tools/edit/stamp_palette_list.h"
#include "inspection/markers/editor_port.h"
#include "machine/robo_mk_edit.h"
#include "model/shell_state.h"
#include "model/stamps/stamp_cursor.h"
#include "platform/log/debug_log.h"
#include "platform/services/system_watch.h"
#include "platform/system/clock.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/sound.h"
#include "platform/ui/click_counting.h"
#include "platform/ui/dialog_items.h"
#include "platform/ui/keyboard_mouse.h"
#include "ui/main_window.h"
#include "ui/window.h"

Boolean gInBackground = 0;
Boolean gNoLookKey = 0;

namespace q7n::app {

namespace {

constexpr EventKind kPostedCommandKind = 4;
// The message's high byte of a suspend or resume event, and its resume bit.
constexpr UInt32 kSuspendResumeMessage = 1;
constexpr UInt32 kResumeFlag = 1;
// The window part of a click in the menu bar.
constexpr short kInMenuBar = 1;

// A range test: it holds only while the framework kinds stay consecutive between these two
// constants.
bool isFramework(WindowRef window) {
    const short kind = GetWindowKind(window);
    return kind >= ui::kCWindowKind && kind <= ui::kCFDialogKind;
}

// The floating framework windows, by their kind.
bool isFloating(WindowRef window) {
    const short kind = GetWindowKind(window);
    return kind == ui::kCFWindowKind || kind == ui::kCFDialogKind;
}

// Floating windows of any kind (the window class says so for the toolkit's own).
constexpr short kFloatingWindowClass = 5;
constexpr short kSheetAlertWindowClass = 15;
bool floatsAbove(WindowRef window) {
    return isFloating(window) || window->windowClass == kFloatingWindowClass;
}

// Accepts null and answers null, so callers pass the result of a window search straight in.
ui::CWindow* objectOf(WindowRef window) {
    ui::CWindow* object = nullptr;
    return GetObjectFromWindow(window, &object) ? object : nullptr;
}

// Compares pointers without reading through the argument, so it can be asked about a window that a
// handler has just closed.
bool windowExists(WindowRef window) {
    if (!window) return false;
    for (WindowRef w = FrontWindow(); w; w = GetNextWindow(w))
        if (w == window) return true;
    return false;
}

// The front window whose frame holds the global point, and the part of the click.
WindowRef windowAt(Point global, short* part) {
    *part = 0;
    // The menu bar wins over a window lying under it. Null is the answer both here and for a miss,
    // so only the part tells them apart: 1 for the bar, 0 for nothing hit.
    if (global.v < ui::menuBarHeight()) {
        *part = kInMenuBar;
        return nullptr;
    }
    for (WindowRef w = FrontWindow(); w; w = GetNextWindow(w)) {
        if (PtInRect(global, &w->structure)) {
            *part = 3;
            return w;
        }
    }
    return nullptr;
}

// Floating dialogs do not count: the beeps for input outside a dialog depend on this narrower
// test.
bool isDialogWindow(WindowRef window) {
    return window && GetWindowKind(window) == ui::kCDialogKind;
}

ui::CWindow* mainWindowObject() {
    return GetMainWindowClass();
}

// Both halves of the message must fit: 0x7A10 has character 0x10 (16) and key code 0x7A, which is
// F1. The same key code with another character is an ordinary key.
bool isMainWindowKey(const EventRecord& event) {
    if ((event.message & charCodeMask) != kFunctionKeyChar) return false;
    const UInt32 code = (event.message & keyCodeMask) >> 8;
    return code == kKeyF1 || code == kKeyF4 || code == kKeyF5 || code == kKeyF6;
}

// Walks the framework windows front to back until an object deleted itself.
template <class F> void walkUntilDeleted(F call) {
    // Cleared first, so that only a deletion during this walk can stop it.
    ui::gClassDeleted = 0;
    for (WindowRef w = FrontWindow(); w;) {
        // Fetched before the call because the object may take its window away. After a deletion
        // even this neighbour may be gone, hence the early return instead of a further step.
        WindowRef next = GetNextWindow(w);
        if (ui::CWindow* object = objectOf(w)) {
            call(*object);
            if (ui::gClassDeleted) return;
        }
        w = next;
    }
}

// Runs a single pass with the flags up. With serial set, a key event that arrives is still taken
// from the source and then dropped, so it does not come back in a later pass.
EventKind eventLoopWithFlags(bool serial) {
    gPassRunIdle = 1;
    if (serial) {
        gPassSerial = 1;
        gNoLookKey = 1;
    }
    const EventKind kind = EventLoop();
    gPassRunIdle = 0;
    if (serial) {
        gPassSerial = 0;
        gNoLookKey = 0;
    }
    return kind;
}

} // namespace

// The kind is tested before the cast, since the reference constant of another kind of window need
// not be an object. On failure the output is left untouched; a null output pointer just asks the
// question.
Boolean GetObjectFromWindow(WindowRef window, ui::CWindow** out) {
    if (!window || !isFramework(window)) return false;
    auto* object = static_cast<ui::CWindow*>(ui::GetWRefCon(window));
    if (!object) return false;
    if (out) *out = object;
    return true;
}

WindowRef GetfWindowKeyFocus(WindowRef window) {
    ui::CWindow* object = objectOf(window);
    return object && object->GetKeyFocusFlag() ? window : nullptr;
}

// Looks only through the floating framework windows at the very front; the first window of another
// sort ends the search, even if it has a focused field. handleKeyDown deals with that case itself.
WindowRef GetFrontKeyFocusWindow() {
    for (WindowRef w = FrontWindow(); w; w = GetNextWindow(w)) {
        if (!isFloating(w)) return nullptr;
        if (w->focus != nullptr || GetfWindowKeyFocus(w)) return w;
    }
    return nullptr;
}

// Skips more than GetFrontKeyFocusWindow does: windows floating by their class count as floating
// here too.
WindowRef FrontNonFloatingWindow() {
    for (WindowRef w = FrontWindow(); w; w = GetNextWindow(w))
        if (!floatsAbove(w)) return w;
    return nullptr;
}

void handleMouseDown(EventRecord& event) {
    // The triple test reads whether the click before was a double one, so it goes first.
    setTripleClick(event);
    setDoubleClick(event);

    short part = 0;
    WindowRef clicked = windowAt(event.where, &part);
    WindowRef front = FrontNonFloatingWindow();
    // A dialog in front blocks the rest: a click on another window, a floating one included, or on
    // no window at all beeps and goes no further.
    if (clicked != front && isDialogWindow(front)) {
        SysBeep(1);
        return;
    }
    // The handler may close the clicked window, so its existence is checked again before its focus
    // is read.
    if (ui::CWindow* object = objectOf(clicked)) object->HandleMouseDown(event);

    // Only one window shows a focused field.
    if (!windowExists(clicked) || clicked->focus == nullptr) return;
    for (WindowRef w = FrontWindow(); w; w = GetNextWindow(w))
        if (w != clicked) clearKeyboardFocus(w);
}

void handleMouseUp(EventRecord&) {}

// Typed keys go to a focused floating window first, then to a dialog able to use them, else to the
// front non-floating window. What a floating window leaves unconsumed is offered to the front
// window as well.
void handleKeyDown(EventRecord& event) {
    WindowRef front = FrontNonFloatingWindow();
    WindowRef target = GetFrontKeyFocusWindow();
    bool fromKeyFocus = target != nullptr;
    ui::CWindow* object = nullptr;
    if (!target) {
        // A sheet alert with a focused field is considered in place of the frontmost window, which
        // may be a floating one lying over it.
        const bool sheet = front && front->windowClass == kSheetAlertWindowClass && front->focus != nullptr;
        WindowRef w = sheet ? front : FrontWindow();
        // A dialog with neither a focused field nor a default button has no use for keys, so the
        // front non-floating window gets them.
        const bool dialogTakes = isDialogWindow(w) && (w->focus != nullptr || w->defaultButton != nullptr);
        target = dialogTakes ? w : front;
    }
    if (isMainWindowKey(event)) {
        object = mainWindowObject();
        // The main window was chosen by the key and not by focus, so an unconsumed key is not
        // offered a second time.
        fromKeyFocus = false;
    } else {
        object = objectOf(target);
    }
    if (!object) {
        if (front != target && isDialogWindow(front)) SysBeep(1);
        return;
    }
    const Boolean consumed = object->HandleKeyDown(event);
    if (!fromKeyFocus || consumed) return;
    if (front != target)
        if (ui::CWindow* behind = objectOf(front)) behind->HandleKeyDown(event);
}

void handleUpdate(EventRecord& event) {
    // A window without an object is cleared all the same: nothing of it stays pending.
    if (ui::CWindow* object = objectOf(windowOfEventMessage(event.message))) object->Update(event);
}

void handleActivate(EventRecord& event) {
    WindowRef window = windowOfEventMessage(event.message);
    // An event that names no window is applied to the front non-floating one.
    if (!window) window = FrontNonFloatingWindow();
    ui::CWindow* object = objectOf(window);
    if (!object) return;
    if (event.modifiers & activeFlag)
        object->Activate(event);
    else
        object->Deactivate(event);
}

// The top byte of the message must be 1; the lowest bit then tells resume from suspend. 0x01000001
// resumes and 0x01000000 suspends; other system events change nothing.
void handleOSEvent(EventRecord* event) {
    if (!event || (event->message >> 24) != kSuspendResumeMessage) return;
    gInBackground = (event->message & kResumeFlag) == 0;
    for (WindowRef w = FrontWindow(); w; w = GetNextWindow(w)) {
        ui::CWindow* object = objectOf(w);
        if (!object) continue;
        if (gInBackground) {
            object->Deactivate(*event);
        } else {
            object->Activate(*event);
            // On resume the windows are also updated, not just activated.
            object->Update(*event);
        }
    }
}

void handleIdle(EventRecord&) {
    walkUntilDeleted([](ui::CWindow& object) { object.Idle(); });
}

void handlePlayer(EventRecord& event) {
    walkUntilDeleted([&event](ui::CWindow& object) { object.HandlePlayer(event); });
}

// dispatchEvent has no case for this kind, so a posted command takes effect only through a direct
// call. Unknown commands are ignored.
void handlePostEvent(EventRecord& event) {
    if (event.what != kPostedCommandKind) return;
    switch (event.message) {
    case 1:
    case 2:
        SenedStampPaletteEvent(event);
        if (GetMainMode() != 2) machine::closeOpenedMarkerEdit();
        break;
    case 4:
        doGlobalView();
        break;
    default:
        break;
    }
}

EventKind EventLoop() {
    EventRecord event{};
    return EventLoopInto(event);
}

EventKind EventLoopInto(EventRecord& event) {
    event = EventRecord{};
    // A non-zero gIsARD_Connected is itself the wait, whatever gNowRun says: 5 sleeps up to 5
    // ticks. Otherwise the wait is 0 while gNowRun is set and 1 tick when it is not.
    const UInt32 sleep = gIsARD_Connected != 0 ? UInt32(gIsARD_Connected) : (gNowRun != 0 ? 0u : 1u);
    WaitNextEvent(everyEvent, &event, sleep, nullptr);
    dispatchEvent(event);
    return event.what;
}

void dispatchEvent(EventRecord& event) {
    // Runs ahead of the switch, so players also see events that are dropped or have no case below,
    // such as keys under gNoLookKey.
    handlePlayer(event);
    switch (event.what) {
    case nullEvent:
        handleIdle(event);
        break;
    case mouseDown: {
        short part = 0;
        windowAt(event.where, &part);
        if (part == kInMenuBar) {
            // Menu bar clicks skip handleMouseDown, and with it the click counting and the beep
            // for a dialog in front.
            if (ui::CWindow* main = mainWindowObject()) main->HandleMouseDown(event);
        } else {
            handleMouseDown(event);
        }
        break;
    }
    case keyDown:
    case autoKey:
        // Leaves before gCharCode is written, so a dropped key does not replace the last
        // character.
        if (gNoLookKey) break;
        gCharCode = UInt8(event.message & charCodeMask);
        // A command key that matches a menu item goes to the main window whatever has the focus;
        // without a main window object it is handled like any other key.
        if ((event.modifiers & cmdKey) && MenuKey(short(gCharCode)) != 0) {
            if (ui::CWindow* main = mainWindowObject()) {
                main->HandleKeyDown(event);
                break;
            }
        }
        handleKeyDown(event);
        break;
    case updateEvt:
        handleUpdate(event);
        break;
    case activateEvt:
        handleActivate(event);
        break;
    case osEvt:
        handleOSEvent(&event);
        break;
    default:
        break;
    }
}

EventKind EventLoop2() {
    return eventLoopWithFlags(false);
}

Boolean EventLoop2(EventRecord& event) {
    gPassRunIdle = 1;
    EventLoopInto(event);
    gPassRunIdle = 0;
    return event.what != nullEvent;
}

EventKind EventLoop3() {
    return eventLoopWithFlags(true);
}

void handleExitToShell() {
    reviewPort().closeGroupJudge();
    disposeStampPallet_();
    // An object may take other windows with it (a palette, a child dialog), so the window behind
    // it is looked up again after each deletion rather than kept from before it.
    std::vector<ui::CWindow*> deleted;
    for (;;) {
        ui::CWindow* victim = nullptr;
        for (WindowRef w = FrontWindow(); w && !victim; w = GetNextWindow(w)) {
            ui::CWindow* object = objectOf(w);
            // An address already deleted is not chosen again, even if its window is still listed;
            // each round therefore adds a new entry or ends the loop.
            if (object && std::find(deleted.begin(), deleted.end(), object) == deleted.end()) victim = object;
        }
        if (!victim) return;
        deleted.push_back(victim);
        delete victim;
    }
}

void doLoop() {
    // A refused login only sets gQuit: the event loop is then skipped, but the closing steps below
    // still run.
    if (gQuit == 0 && !configPort().UserLogin(false)) gQuit = 1;
    CheckLogFileSize();
    invalidateMainWindow();
    while (gQuit == 0) EventLoop();
    handleExitToShell();
    exitAppl();
}

} // namespace q7n::app
