#include "platform/toolbox/event_wrappers.h"

#include "platform/system/clock.h"

namespace {

// Sets the idle block for the life of a wait and clears it however the wait ends.
class IdleBlock {
public:
    IdleBlock() { block_timer_idle = 1; }
    ~IdleBlock() { block_timer_idle = 0; }
    IdleBlock(const IdleBlock&) = delete;
    IdleBlock& operator=(const IdleBlock&) = delete;
};

// The classic character of an event's first UTF-16 unit: the arrows and forward delete as
// the old keyboard codes.
unsigned char classicCharacter(char16_t c) {
    switch (c) {
    case q7n::kAppUpArrowFunctionKey:
        return 30;
    case q7n::kAppDownArrowFunctionKey:
        return 31;
    case q7n::kAppLeftArrowFunctionKey:
        return 28;
    case q7n::kAppRightArrowFunctionKey:
        return 29;
    case q7n::kAppDeleteFunctionKey:
        return 127;
    default:
        return static_cast<unsigned char>(c & 0xFF);
    }
}

EventModifiers classicModifiers(UInt32 flags) {
    EventModifiers m = 0;
    if (flags & q7n::kAppEventCommandFlag) m |= cmdKey;
    if (flags & q7n::kAppEventShiftFlag) m |= shiftKey;
    if (flags & q7n::kAppEventControlFlag) m |= controlKey;
    if (flags & q7n::kAppEventOptionFlag) m |= optionKey;
    return m;
}

} // namespace

int WaitNextEvent64(EventMask eventMask, EventRecord* theEvent, UInt32 sleep, RgnHandle mouseRgn) {
    IdleBlock block;
    return WaitNextEvent(eventMask, theEvent, sleep, mouseRgn) ? 1 : 0;
}

int my_GetNextEvent(EventMask eventMask, EventRecord* theEvent) {
    IdleBlock block;
    return GetNextEvent(eventMask, theEvent) ? 1 : 0;
}

OSStatus my_RunCurrentEventLoop(double seconds) {
    IdleBlock block;
    return RunCurrentEventLoop(seconds);
}

SInt32 my_CFRunLoopRunInMode(CFRunLoopMode mode, double seconds, Boolean returnAfterSourceHandled) {
    IdleBlock block;
    return CFRunLoopRunInMode(mode, seconds, returnAfterSourceHandled);
}

int WaitNextEvent64_(EventMask /*eventMask*/, EventRecord* theEvent, UInt32 sleep, RgnHandle /*mouseRgn*/) {
    // The block is cleared on every way out, also when nothing arrives: a wait that left it set
    // would stop the idle step for good.
    IdleBlock block;
    float timeout = float(sleep) / 60.0f;
    if (timeout == 0.0f) timeout = 0.000001f;
    EventRecord scratch{};
    EventRecord& event = theEvent ? *theEvent : scratch;
    const std::optional<bool> converted =
        q7n::eventSource().receiveDispatchAndConvert(double(timeout), event);
    if (!converted) {
        event.what = nullEvent;
        return 0;
    }
    return *converted ? 1 : 0;
}

int WaitNextEvent_mm(EventMask /*eventMask*/, EventRecord* theEvent, UInt32 sleep, RgnHandle /*mouseRgn*/) {
    q7n::time::sleepMicros(sleep == 0 ? 16'000 : std::int64_t(sleep) * 16'000);
    constexpr UInt64 kMask = (1u << q7n::kAppEventLeftMouseDown) | (1u << q7n::kAppEventLeftMouseUp) |
                             (1u << q7n::kAppEventMouseMoved) | (1u << q7n::kAppEventKeyDown);
    static_assert(kMask == 0x426);
    const std::optional<q7n::AppEvent> e = q7n::eventSource().takeAppEvent(kMask);
    EventRecord scratch{};
    EventRecord& event = theEvent ? *theEvent : scratch;
    event.what = nullEvent;
    event.message = 0;
    event.when = q7n::time::ticks();
    if (!e) return 0;
    switch (e->type) {
    case q7n::kAppEventKeyDown: {
        event.what = keyDown;
        event.modifiers = classicModifiers(e->modifierFlags);
        // A key event may carry no characters at all (a dead key): its character is then 0.
        const char16_t c = e->characters.empty() ? u'\0' : e->characters.front();
        event.message = UInt32(classicCharacter(c)) | (UInt32(e->keyCode & 0xFF) << 8);
        break;
    }
    case q7n::kAppEventLeftMouseUp:
        event.what = mouseUp;
        break;
    case q7n::kAppEventLeftMouseDown:
        event.what = mouseDown;
        break;
    default:
        break; // a moved mouse: a null event, but an event all the same
    }
    return 1;
}
