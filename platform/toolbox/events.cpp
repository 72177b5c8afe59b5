/*
 * Passes the toolbox event calls on to the registered event source, or to a headless one that
 * sleeps out the wait and reports no event. The source is looked up afresh on each call, so a
 * change of source takes effect from the next call, while a wait already running stays with the
 * source it began on. The two idle flags are only defined here; no function below reads or sets
 * them.
 */
#include "platform/toolbox/events.h"

#include <atomic>

#include "platform/system/clock.h"

SInt32 block_timer_idle = 0;
SInt32 full_block_timer_idle = 0;

namespace q7n {
namespace {

// Not owned: a registered source must outlive its use here, or be replaced before it goes.
std::atomic<EventSource*> gSource{nullptr};

void sleepSeconds(double seconds) {
    if (seconds > 0) time::sleepMicros(std::int64_t(seconds * 1e6));
}

void nullEventNow(EventRecord& e) {
    // The whole record is cleared first, so no message, position or modifiers of an earlier event
    // remain.
    e = EventRecord{};
    e.what = nullEvent;
    e.when = time::ticks();
}

} // namespace

bool HeadlessEventSource::waitNextEvent(EventMask, EventRecord& event, UInt32 sleepTicks, RgnHandle) {
    // Sleeping comes before filling the record, so its time is that of the end of the wait.
    time::sleepTicks(sleepTicks);
    nullEventNow(event);
    return false;
}

bool HeadlessEventSource::getNextEvent(EventMask, EventRecord& event) {
    nullEventNow(event);
    return false;
}

OSStatus HeadlessEventSource::runCurrentEventLoop(double seconds) {
    sleepSeconds(seconds);
    return eventLoopTimedOutErr;
}

SInt32 HeadlessEventSource::runInMode(std::string_view, double seconds, bool) {
    // Nothing can be handled, so the loop runs its whole time, like a run loop with only timers
    // of other threads.
    sleepSeconds(seconds);
    return kCFRunLoopRunTimedOut;
}

// The record is left untouched, so the caller must make it a null event itself, as
// WaitNextEvent64_ does.
std::optional<bool> HeadlessEventSource::receiveDispatchAndConvert(double timeoutSeconds, EventRecord&) {
    sleepSeconds(timeoutSeconds);
    return std::nullopt;
}

std::optional<AppEvent> HeadlessEventSource::takeAppEvent(UInt64) {
    return std::nullopt;
}

void setEventSource(EventSource* source) {
    gSource.store(source);
}

EventSource& eventSource() {
    // Built on first use and kept until the program ends, so the returned reference stays valid.
    static HeadlessEventSource headless;
    EventSource* s = gSource.load();
    return s ? *s : headless;
}

} // namespace q7n

Boolean WaitNextEvent(EventMask eventMask, EventRecord* theEvent, UInt32 sleep, RgnHandle mouseRgn) {
    // Sources take the record by reference, so a null pointer gets a throwaway one; the caller
    // still learns whether an event came.
    EventRecord scratch{};
    return q7n::eventSource().waitNextEvent(eventMask, theEvent ? *theEvent : scratch, sleep, mouseRgn)
               ? kTrue
               : kFalse;
}

Boolean GetNextEvent(EventMask eventMask, EventRecord* theEvent) {
    EventRecord scratch{};
    return q7n::eventSource().getNextEvent(eventMask, theEvent ? *theEvent : scratch) ? kTrue : kFalse;
}

OSStatus RunCurrentEventLoop(double inTimeout) {
    return q7n::eventSource().runCurrentEventLoop(inTimeout);
}

SInt32 CFRunLoopRunInMode(CFRunLoopMode mode, double seconds, Boolean returnAfterSourceHandled) {
    // A string_view must not be built from a null pointer, so a null mode becomes the default
    // mode.
    return q7n::eventSource().runInMode(mode ? std::string_view(mode)
                                             : std::string_view(kCFRunLoopDefaultMode),
                                        seconds, returnAfterSourceHandled != 0);
}
