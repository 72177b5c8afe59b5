// The dispatch of the older windows' events. One event is taken from the event source and handed
// to the object of the window it belongs to: a framework window has a kind of 2000 to 2003 and
// its object as the window's reference constant. The application's main loop is Qt's; this
// dispatch runs inside the modal loops of the older dialogs and in the waits of long operations.
// Main thread only.
#pragma once

#include "platform/base/mac_types.h"
#include "platform/toolbox/events.h"
#include "platform/toolbox/quickdraw_types.h"
#include "platform/ui/click_counting.h"

namespace q7n::ui {
class CWindow;
}

// Event kinds the dispatch knows beyond those of the toolbox.
enum : EventKind {
    autoKey = 5,
    updateEvt = 6,
    activateEvt = 8,
    osEvt = 15,
    kHighLevelEvent = 23,
};
// The active flag of an activate event's modifiers.
enum : EventModifiers { activeFlag = 0x0001 };

// True while the application is suspended.
extern Boolean gInBackground;
// While true, key events are dropped.
extern Boolean gNoLookKey;

namespace q7n::app {

// True and the object when the window is a framework window (kind 2000 to 2003) with an object.
Boolean GetObjectFromWindow(WindowRef window, ui::CWindow** out);
// The floating framework window that takes typed keys; null when none does.
WindowRef GetFrontKeyFocusWindow();
// The window itself when it is a framework window whose key-focus flag is set, else null.
WindowRef GetfWindowKeyFocus(WindowRef window);
// The front visible window that is not a floating framework window; null when none.
WindowRef FrontNonFloatingWindow();

// The mouse-downs are counted as clicks (platform/ui/click_counting.h) before they are handled.
void handleMouseDown(EventRecord& event);
void handleMouseUp(EventRecord& event);
void handleKeyDown(EventRecord& event);
void handleUpdate(EventRecord& event);
void handleActivate(EventRecord& event);
void handleIdle(EventRecord& event);
void handlePlayer(EventRecord& event);
// Suspend and resume.
void handleOSEvent(EventRecord* event);
// A command the application posted to itself (an event of kind 4, the command in the message):
// 1 opens the stamp palette and 2 hides it, both closing the marker editor unless the main mode
// is marker editing; 4 opens the global view.
void handlePostEvent(EventRecord& event);

// Takes one event, dispatches it and answers its kind; the second form also gives the event.
EventKind EventLoop();
EventKind EventLoopInto(EventRecord& event);
// Hands one event to the windows by its kind (every event also to each window's player).
void dispatchEvent(EventRecord& event);
// EventLoop with gPassRunIdle set; EventLoop3 also sets gPassSerial and gNoLookKey (keys are
// dropped). The flags are cleared afterwards.
EventKind EventLoop2();
EventKind EventLoop3();
// EventLoop2 giving the event; whether one came (not a null event).
Boolean EventLoop2(EventRecord& event);

// Closes the group judgement window and the stamp palette, then deletes every framework window's
// object, front to back.
void handleExitToShell();
// The stand-alone main loop: login, log size check, EventLoop until quit is asked for, then the
// exit sequence.
void doLoop();

// The function keys that always go to the main window (character 16 with these key codes).
inline constexpr UInt8 kFunctionKeyChar = 16;
inline constexpr UInt8 kKeyF1 = 0x7A, kKeyF4 = 0x76, kKeyF5 = 0x60, kKeyF6 = 0x61;

} // namespace q7n::app
