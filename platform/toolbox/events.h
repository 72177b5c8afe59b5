// Events of the toolbox: the classic event record, the idle block that keeps the main timer's
// idle step out of event waits, and the event source behind the event calls.
//
// The event source is the application's event loop, which lives higher up (the Qt loop of ui/
// and app/). It registers itself at start-up; until then, and in headless runs and tests, the
// headless source answers: a wait sleeps its time-out on the clock of platform/system/clock.h
// and no event ever comes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/base/mac_types.h"
#include "platform/toolbox/quickdraw_types.h"

// Event kinds (EventRecord::what).
using EventKind = UInt16;
enum : EventKind {
    nullEvent = 0,
    mouseDown = 1,
    mouseUp = 2,
    keyDown = 3,
};

using EventMask = UInt16;
enum : EventMask {
    mDownMask = 1 << mouseDown,
    mUpMask = 1 << mouseUp,
    keyDownMask = 1 << keyDown,
    everyEvent = 0xFFFF,
};

// Modifier bits (EventRecord::modifiers).
using EventModifiers = UInt16;
enum : EventModifiers {
    cmdKey = 0x0100,
    shiftKey = 0x0200,
    optionKey = 0x0800,
    controlKey = 0x1000,
};

// A key's message: the character code in the low byte, the key code in the next.
enum : UInt32 {
    charCodeMask = 0x000000FF,
    keyCodeMask = 0x0000FF00,
};

struct EventRecord {
    EventKind what;
    UInt32 message;
    UInt32 when; // ticks
    Point where;
    EventModifiers modifiers;
};

// While not 0, each tick of the main window's idle timer returns at once without running the
// idle step. The event wrappers set it to 1 for the time of a wait and back to 0 after: it is a
// flag, not a count. Written and read on the main thread only.
extern SInt32 block_timer_idle;
// Raised and lowered by other subsystems around their own modal work; the idle timer returns at
// once while it is not 0 (and clears it when Escape has been held for 3 seconds). The event
// wrappers never touch it.
extern SInt32 full_block_timer_idle;

// Run-loop modes and results.
using CFRunLoopMode = const char*;
inline constexpr CFRunLoopMode kCFRunLoopDefaultMode = "kCFRunLoopDefaultMode";
inline constexpr CFRunLoopMode NSEventTrackingRunLoopMode = "NSEventTrackingRunLoopMode";
enum : SInt32 {
    kCFRunLoopRunFinished = 1,
    kCFRunLoopRunStopped = 2,
    kCFRunLoopRunTimedOut = 3,
    kCFRunLoopRunHandledSource = 4,
};
enum : OSStatus {
    eventLoopTimedOutErr = -9875,
};

namespace q7n {

// An event of the application's own queue, in the form the application's toolkit gives it.
enum AppEventType : UInt32 {
    kAppEventLeftMouseDown = 1,
    kAppEventLeftMouseUp = 2,
    kAppEventMouseMoved = 5,
    kAppEventKeyDown = 10,
};
// Modifier flags of an application event.
enum : UInt32 {
    kAppEventShiftFlag = 0x20000,
    kAppEventControlFlag = 0x40000,
    kAppEventOptionFlag = 0x80000,
    kAppEventCommandFlag = 0x100000,
};
// Function keys among an event's characters.
enum : char16_t {
    kAppUpArrowFunctionKey = 0xF700,
    kAppDownArrowFunctionKey = 0xF701,
    kAppLeftArrowFunctionKey = 0xF702,
    kAppRightArrowFunctionKey = 0xF703,
    kAppDeleteFunctionKey = 0xF728,
};

struct AppEvent {
    UInt32 type = 0;          // AppEventType
    UInt32 modifierFlags = 0; // kAppEvent...Flag bits
    std::u16string characters;
    UInt16 keyCode = 0;
};

class EventSource {
public:
    virtual ~EventSource() = default;
    // The toolbox's wait for the next event in mask, up to sleepTicks; fills event (a null
    // event when none came) and tells whether an event came.
    virtual bool waitNextEvent(EventMask mask, EventRecord& event, UInt32 sleepTicks, RgnHandle mouseRgn) = 0;
    // The same without waiting.
    virtual bool getNextEvent(EventMask mask, EventRecord& event) = 0;
    // Runs the event loop for the time given; its status (eventLoopTimedOutErr when it ran out).
    virtual OSStatus runCurrentEventLoop(double seconds) = 0;
    // Runs the run loop in a mode; a kCFRunLoopRun... result.
    virtual SInt32 runInMode(std::string_view mode, double seconds, bool returnAfterSourceHandled) = 0;
    // Receives the next event of any kind from the queue within the time-out, removing it,
    // dispatches it to its target and converts it to a classic record. Nothing when none came
    // (or receiving failed); otherwise whether the conversion succeeded.
    virtual std::optional<bool> receiveDispatchAndConvert(double timeoutSeconds, EventRecord& event) = 0;
    // Takes, without waiting and as in the event-tracking mode, the next application event whose
    // type's bit (1 << type) is in typeMask, removing it from the queue; nothing when none waits.
    virtual std::optional<AppEvent> takeAppEvent(UInt64 typeMask) = 0;
};

// No event loop: every wait sleeps its time on the clock and nothing comes.
class HeadlessEventSource : public EventSource {
public:
    bool waitNextEvent(EventMask mask, EventRecord& event, UInt32 sleepTicks, RgnHandle mouseRgn) override;
    bool getNextEvent(EventMask mask, EventRecord& event) override;
    OSStatus runCurrentEventLoop(double seconds) override;
    SInt32 runInMode(std::string_view mode, double seconds, bool returnAfterSourceHandled) override;
    std::optional<bool> receiveDispatchAndConvert(double timeoutSeconds, EventRecord& event) override;
    std::optional<AppEvent> takeAppEvent(UInt64 typeMask) override;
};

// Registers the application's event source (null returns to the headless one). Done at
// start-up on the main thread.
void setEventSource(EventSource* source);
EventSource& eventSource();

} // namespace q7n

// The toolbox calls, on the event source.
Boolean WaitNextEvent(EventMask eventMask, EventRecord* theEvent, UInt32 sleep, RgnHandle mouseRgn);
Boolean GetNextEvent(EventMask eventMask, EventRecord* theEvent);
OSStatus RunCurrentEventLoop(double inTimeout);
SInt32 CFRunLoopRunInMode(CFRunLoopMode mode, double seconds, Boolean returnAfterSourceHandled);
