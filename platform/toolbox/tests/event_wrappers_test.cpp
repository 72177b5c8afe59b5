// The event wrappers: the idle block around every wait, the time-outs they pass on, and the
// conversion of application events.
#include <deque>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

#include "platform/toolbox/event_wrappers.h"
#include "tests/support/test_support.h"

namespace {

// An event source that follows a script: it records what it was asked and what the idle block
// was while it waited, and can run a nested wait from inside a wait.
class ScriptedEventSource : public q7n::EventSource {
public:
    ScriptedEventSource() { q7n::setEventSource(this); }
    ~ScriptedEventSource() override { q7n::setEventSource(nullptr); }

    std::vector<SInt32> blockSeen;       // block_timer_idle on entry to each call
    std::vector<double> timeouts;        // time-outs of receiveDispatchAndConvert
    std::function<void()> inside;        // run inside the next call, once
    std::optional<bool> receiveAnswer;   // what receiveDispatchAndConvert answers
    std::deque<q7n::AppEvent> appEvents; // the application's queue
    UInt64 lastTypeMask = 0;

    bool waitNextEvent(EventMask, EventRecord& e, UInt32, RgnHandle) override {
        enter();
        e.what = keyDown;
        return true;
    }
    bool getNextEvent(EventMask, EventRecord& e) override {
        enter();
        e.what = nullEvent;
        return false;
    }
    OSStatus runCurrentEventLoop(double) override {
        enter();
        return eventLoopTimedOutErr;
    }
    SInt32 runInMode(std::string_view, double, bool) override {
        enter();
        return kCFRunLoopRunHandledSource;
    }
    std::optional<bool> receiveDispatchAndConvert(double timeout, EventRecord& e) override {
        enter();
        timeouts.push_back(timeout);
        if (receiveAnswer) e.what = mouseDown;
        return receiveAnswer;
    }
    std::optional<q7n::AppEvent> takeAppEvent(UInt64 typeMask) override {
        lastTypeMask = typeMask;
        if (appEvents.empty()) return std::nullopt;
        q7n::AppEvent e = appEvents.front();
        appEvents.pop_front();
        return e;
    }

private:
    void enter() {
        blockSeen.push_back(block_timer_idle);
        if (auto f = std::move(inside)) {
            inside = nullptr;
            f();
        }
    }
};

class EventWrappersTest : public ::testing::Test {
protected:
    void SetUp() override { block_timer_idle = 0; }
    ScriptedEventSource source_;
};

// Each wrapper that holds the idle step off, called the same way.
const std::vector<std::pair<const char*, std::function<void()>>>& blockingWrappers() {
    static const std::vector<std::pair<const char*, std::function<void()>>> w = {
        {"WaitNextEvent64",
         [] {
             EventRecord e{};
             WaitNextEvent64(everyEvent, &e, 1, nullptr);
         }},
        {"my_GetNextEvent",
         [] {
             EventRecord e{};
             my_GetNextEvent(everyEvent, &e);
         }},
        {"my_RunCurrentEventLoop", [] { my_RunCurrentEventLoop(0.1); }},
        {"my_CFRunLoopRunInMode", [] { my_CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0.1, kTrue); }},
        {"WaitNextEvent64_",
         [] {
             EventRecord e{};
             WaitNextEvent64_(everyEvent, &e, 1, nullptr);
         }},
    };
    return w;
}

TEST_F(EventWrappersTest, IdleIsBlockedWhileWaitingAndFreedAfter) {
    for (const auto& [name, call] : blockingWrappers()) {
        source_.blockSeen.clear();
        call();
        ASSERT_EQ(source_.blockSeen.size(), 1u) << name;
        EXPECT_EQ(source_.blockSeen[0], 1) << name;
        EXPECT_EQ(block_timer_idle, 0) << name;
    }
}

TEST_F(EventWrappersTest, NestedWaitClearsTheFlagWhenTheInnerOneReturns) {
    for (const auto& [outerName, outer] : blockingWrappers()) {
        for (const auto& [innerName, inner] : blockingWrappers()) {
            source_.blockSeen.clear();
            SInt32 afterInner = -1;
            source_.inside = [&, inner = inner] {
                inner();
                afterInner = block_timer_idle;
            };
            outer();
            // Outer wait and inner wait both saw the block; the inner one's return cleared it,
            // as a flag does; the outer one's return leaves it 0.
            ASSERT_EQ(source_.blockSeen.size(), 2u) << outerName << " / " << innerName;
            EXPECT_EQ(source_.blockSeen[0], 1);
            EXPECT_EQ(source_.blockSeen[1], 1);
            EXPECT_EQ(afterInner, 0) << outerName << " / " << innerName;
            EXPECT_EQ(block_timer_idle, 0) << outerName << " / " << innerName;
        }
    }
}

TEST_F(EventWrappersTest, FullBlockCounterIsNotTouched) {
    full_block_timer_idle = 2;
    for (const auto& [name, call] : blockingWrappers()) call();
    EXPECT_EQ(full_block_timer_idle, 2);
    full_block_timer_idle = 0;
}

TEST_F(EventWrappersTest, WaitOnTheQueueTimeouts) {
    struct Case {
        UInt32 sleep;
        double seconds;
    };
    for (const Case c : {Case{0, 0.000001}, Case{1, 1.0 / 60}, Case{6, 0.1}, Case{60, 1.0}}) {
        source_.timeouts.clear();
        EventRecord e{};
        e.what = keyDown;
        EXPECT_EQ(WaitNextEvent64_(0, &e, c.sleep, nullptr), 0);
        ASSERT_EQ(source_.timeouts.size(), 1u);
        EXPECT_NEAR(source_.timeouts[0], c.seconds, c.seconds * 1e-6) << c.sleep;
        EXPECT_GT(source_.timeouts[0], 0.0);
        EXPECT_EQ(e.what, nullEvent); // nothing came
        EXPECT_EQ(block_timer_idle, 0) << "a wait with no event must free the idle step";
    }
    // An event that came gives the conversion's answer.
    for (const bool converted : {true, false}) {
        source_.receiveAnswer = converted;
        EventRecord e{};
        EXPECT_EQ(WaitNextEvent64_(0, &e, 0, nullptr), converted ? 1 : 0);
        EXPECT_EQ(e.what, mouseDown);
        EXPECT_EQ(block_timer_idle, 0);
    }
}

TEST(EventWrappersHeadless, WaitsSleepOnTheClockAndNoEventComes) {
    q7n::test::FakeClock clock;
    block_timer_idle = 0;
    EventRecord e{};
    e.what = keyDown;
    const std::int64_t t0 = clock.monotonicMicros();
    EXPECT_EQ(WaitNextEvent64(everyEvent, &e, 30, nullptr), 0);
    EXPECT_EQ(e.what, nullEvent);
    EXPECT_EQ(clock.monotonicMicros() - t0, 500'000);
    EXPECT_EQ(my_CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0.25, kTrue), kCFRunLoopRunTimedOut);
    EXPECT_EQ(clock.monotonicMicros() - t0, 750'000);
    EXPECT_EQ(my_GetNextEvent(everyEvent, &e), 0);
    EXPECT_EQ(clock.monotonicMicros() - t0, 750'000);
    // A wait of 0 ticks on the queue still returns.
    EXPECT_EQ(WaitNextEvent64_(everyEvent, &e, 0, nullptr), 0);
    EXPECT_EQ(block_timer_idle, 0);
}

TEST_F(EventWrappersTest, ApplicationQueueSleepsSixteenMillisecondsPerTick) {
    q7n::test::FakeClock clock;
    for (const auto& [sleep, micros] :
         {std::pair{0u, 16'000}, std::pair{1u, 16'000}, std::pair{3u, 48'000}}) {
        const std::int64_t t0 = clock.monotonicMicros();
        EventRecord e{};
        EXPECT_EQ(WaitNextEvent_mm(everyEvent, &e, sleep, nullptr), 0);
        EXPECT_EQ(clock.monotonicMicros() - t0, micros) << sleep;
        EXPECT_EQ(e.when, q7n::time::ticks());
    }
    EXPECT_EQ(source_.lastTypeMask, 0x426u);
    EXPECT_TRUE(source_.blockSeen.empty()); // this wait does not go through the blocking calls
}

TEST_F(EventWrappersTest, ApplicationQueueKeyMapping) {
    q7n::test::FakeClock clock;
    struct Case {
        std::u16string chars;
        UInt16 keyCode;
        UInt32 flags;
        UInt32 message;
        EventModifiers modifiers;
    };
    const Case cases[] = {
        {u"a", 0, 0, 'a', 0},
        {u"A", 0, q7n::kAppEventShiftFlag, 'A', shiftKey},
        {u"\uF700", 126, 0, 30 | (126u << 8), 0},  // up arrow
        {u"\uF701", 125, 0, 31 | (125u << 8), 0},  // down arrow
        {u"\uF702", 123, 0, 28 | (123u << 8), 0},  // left arrow
        {u"\uF703", 124, 0, 29 | (124u << 8), 0},  // right arrow
        {u"\uF728", 117, 0, 127 | (117u << 8), 0}, // forward delete
        {u"\x7F", 51, 0, 127 | (51u << 8), 0},     // delete
        {u"c", 8, q7n::kAppEventCommandFlag | q7n::kAppEventOptionFlag | q7n::kAppEventControlFlag,
         'c' | (8u << 8), cmdKey | optionKey | controlKey},
        {u"", 50, 0, 50u << 8, 0},  // a dead key has no characters
        {u"\u3042", 0, 0, 0x42, 0}, // a wide character keeps to the low byte
    };
    for (const Case& c : cases) {
        source_.appEvents.push_back({q7n::kAppEventKeyDown, c.flags, c.chars, c.keyCode});
        EventRecord e{};
        e.modifiers = 0xFFFF;
        e.message = 0xFFFFFFFF;
        EXPECT_EQ(WaitNextEvent_mm(everyEvent, &e, 0, nullptr), 1);
        EXPECT_EQ(e.what, keyDown);
        EXPECT_EQ(e.message, c.message) << int(c.keyCode);
        EXPECT_EQ(e.modifiers, c.modifiers) << int(c.keyCode);
    }
    // Mouse events: up, down, and a moved mouse as a null event that still counts.
    struct MouseCase {
        UInt32 type;
        EventKind what;
    };
    for (const MouseCase m :
         {MouseCase{q7n::kAppEventLeftMouseUp, mouseUp}, MouseCase{q7n::kAppEventLeftMouseDown, mouseDown},
          MouseCase{q7n::kAppEventMouseMoved, nullEvent}}) {
        source_.appEvents.push_back({m.type, 0, u"", 0});
        EventRecord e{};
        e.what = keyDown;
        e.message = 7;
        e.where = {12, 34};
        EXPECT_EQ(WaitNextEvent_mm(everyEvent, &e, 0, nullptr), 1);
        EXPECT_EQ(e.what, m.what);
        EXPECT_EQ(e.message, 0u);
        EXPECT_EQ(e.where.v, 12); // the position is not filled
    }
}

} // namespace
