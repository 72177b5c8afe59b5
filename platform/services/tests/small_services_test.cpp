/*
 * Tests the small services one by one: stopwatch, cooperative threads, byte swaps, C-string
 * helpers, screen modes, machine facts and the free-memory figure. Fakes stand in for the clock,
 * the display, the operator and the memory source, so results are exact and the machine's own
 * display is left alone. Several of these services keep process-wide state, such as temp_depth,
 * last_screen_mode, the main display and the memory budget; the tests set it before use and put
 * back neutral values where later tests could meet it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/log/message_strings.h"
#include "platform/services/c_strings.h"
#include "platform/services/cooperative_threads.h"
#include "platform/services/machine_info.h"
#include "platform/services/system_watch.h"
#include "platform/system/byte_swaps.h"
#include "platform/system/clock.h"
#include "platform/system/display.h"
#include "platform/system/folders.h"
#include "platform/system/memory_budget.h"
#include "platform/system/stopwatch.h"
#include "platform/system/tests/scripted_presenter.h"
#include "tests/support/test_support.h"

namespace {

// Covers waiting, elapsed time and the time-up answer, which is -1 before the time has passed and
// 1 after.
TEST(Stopwatch, WaitsAndTimeUpFollowTheClock) {
    q7n::test::FakeClock clock;
    start_timer();
    EXPECT_EQ(getTimeUp(16'666), -1);
    // A busy wait only reads the clock: here the clock moves 100 us at every reading.
    clock.advanceOnRead(100);
    // A wait of 5 is 5000 microseconds. With a frozen clock it would never end, so the step per
    // reading must be set before it and removed after, to keep the later readings exact.
    waitmmSec(5);
    clock.advanceOnRead(0);
    const UInt32 waited = stop_timer();
    EXPECT_GT(waited, 5000u); // more than, never exactly
    EXPECT_LE(waited, 5200u); // and not much more: the wait ends at the first reading past its time
    EXPECT_EQ(getTimeUp(5000), 1);
    clock.advanceOnRead(100);
    waitmmSec(0); // passes as soon as the clock moves at all
    clock.advanceOnRead(0);

    // Puts the start 2^32 + 5 microseconds in the past; stop_timer then gives only the low 32
    // bits, 5.
    g_start_time = q7n::time::microseconds() - ((1ull << 32) + 5); // past the 32-bit range
    EXPECT_EQ(stop_timer(), 5u);
    // Compared with the shortened value of 5 this would not be time up, so the answer 1 reflects
    // the full elapsed time.
    EXPECT_EQ(getTimeUp(999'960), 1);
    EXPECT_EQ(testMyTimer(), 1'000'000u); // 60 ticks of the fake clock
}

// The values seen by countingEntry, in the order the steps ran, across all threads.
std::vector<int> gSteps;
// One step of a thread: it notes the counter, lowers it and returns its argument to be called
// again, or null to finish. A counter of 2 is noted as 2, then 1.
void* countingEntry(void* arg) {
    int* left = static_cast<int*>(arg);
    gSteps.push_back(*left);
    return --*left > 0 ? arg : nullptr;
}

TEST(CooperativeThreads, SteppedFromTheIdleStepUntilDone) {
    gSteps.clear();
    // The entries write through these addresses, so the counters must live as long as the threads
    // are stepped.
    int a = 2, b = 3;
    Thread ta, tb;
    ASSERT_EQ(newThread(&ta, countingEntry, &a), 0);
    ASSERT_EQ(newThread(&tb, countingEntry, &b), 0);
    EXPECT_NE(ta.threadId, 0u);
    EXPECT_NE(ta.threadId, tb.threadId);
    EXPECT_EQ(ta.entry, &countingEntry);
    // The result is the number of threads stepped in this pass: both in the first two passes, only
    // b in the third, none in the fourth.
    EXPECT_EQ(q7n::threads::stepCooperativeThreads(), 2);
    EXPECT_EQ(q7n::threads::stepCooperativeThreads(), 2); // a is done after this step
    EXPECT_EQ(q7n::threads::stepCooperativeThreads(), 1);
    EXPECT_EQ(q7n::threads::stepCooperativeThreads(), 0);
    // Each pass steps the threads in the order they were made: 2, 3, then 1, 2, then b's last 1.
    EXPECT_EQ(gSteps, (std::vector<int>{2, 3, 1, 2, 1}));
    EXPECT_EQ(q7n::threads::threadCount(), 2u); // records stay valid until disposed of
    EXPECT_EQ(disposeThread(&ta), 0);
    EXPECT_EQ(disposeThread(&tb), 0);
    EXPECT_EQ(ta.threadId, 0u);
    EXPECT_EQ(ta.entry, nullptr);
    EXPECT_EQ(disposeThread(&ta), 0); // an empty record is fine
    EXPECT_EQ(q7n::threads::threadCount(), 0u);
}

TEST(CooperativeThreads, ANullEntryFailsWithAnAlert) {
    q7n::test::TempRoot root;
    q7n::test::FakeClock clock;
    q7n::test::ScriptedOperator presenter(clock);
    // Starts with a nonzero id so that the 0 checked below proves the failed call cleared it.
    Thread t{99, countingEntry};
    EXPECT_EQ(newThread(&t, nullptr, nullptr), -1);
    EXPECT_EQ(t.threadId, 0u);
    ASSERT_EQ(presenter.shown.size(), 1u);
    EXPECT_EQ(presenter.shown[0].message, "Failed to create thread");
}

// Each call works on the bytes left by the one before, so the order of the calls matters.
TEST(ByteSwaps, InPlace) {
    unsigned char b[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(reversLongLong(b), b);
    EXPECT_EQ(std::vector<int>(b, b + 8), (std::vector<int>{8, 7, 6, 5, 4, 3, 2, 1}));
    reversLong(b);
    EXPECT_EQ(std::vector<int>(b, b + 4), (std::vector<int>{5, 6, 7, 8}));
    reversShort(b);
    EXPECT_EQ(std::vector<int>(b, b + 2), (std::vector<int>{6, 5}));
    // These two are expected to leave the bytes alone: 6, 5, 7, 8 before and after.
    reversShort_ENDIAN_(b);
    reversLong_ENDIAN_(b);
    EXPECT_EQ(std::vector<int>(b, b + 4), (std::vector<int>{6, 5, 7, 8}));
}

TEST(CStrings, Table) {
    EXPECT_EQ(StrCmp("", ""), 0);
    // Unequal strings give 1 even though "abc" sorts before "abd"; the result tells difference,
    // not order.
    EXPECT_EQ(StrCmp("abc", "abd"), 1);
    EXPECT_EQ(StrCmp("abc", "abc"), 0);

    struct Blank {
        const char* text;
        short blank;
    };
    // The pair 81 40 counts as a blank, alone or mixed with plain spaces. A lone 81, or 81 with
    // another second byte, does not, and an empty string is all blank.
    const Blank blanks[] = {{"", 1},   {"   ", 1},  {"\x81\x40 \x81\x40", 1},
                            {" a", 0}, {"\x81", 0}, {"\x81\x41", 0}};
    for (const auto& c : blanks) EXPECT_EQ(checkAllSpaceChar(c.text), c.blank) << c.text;

    // The second byte 61 equals a plain "a", so changing case byte by byte would corrupt the pair.
    // The final 81 has only the terminator after it, which must not be taken as its partner.
    char upper[] = "ab\x82\x61z\x81";
    mytoupperstr(upper);
    EXPECT_STREQ(upper, "AB\x82\x61Z\x81"); // the pair's second byte stays; a last lead byte too

    char rev[] = "abc", none[] = "";
    reversStr(rev);
    reversStr(none);
    EXPECT_STREQ(rev, "cba");
    EXPECT_STREQ(none, "");

    // The results are random, so the range is checked over many draws: 0 up to one less than the
    // limit, and 0 for limits of 0 and 1.
    for (int i = 0; i < 200; ++i) {
        EXPECT_EQ(Randomize(0), 0);
        EXPECT_EQ(Randomize(1), 0);
        int r = Randomize(10);
        EXPECT_GE(r, 0);
        EXPECT_LT(r, 10);
        EXPECT_LT(Randomize(32768), 32768);
    }
}

// A display with a few modes that records what is done to it.
class FakeDisplay : public q7n::display::Display {
public:
    q7n::display::DisplayMode mode{1280, 1024};
    // Set to false to refuse the fade and check that the mode is changed regardless.
    bool canReserve = true;
    std::vector<std::string> log;
    q7n::display::DisplayMode current() override { return mode; }
    std::vector<q7n::display::DisplayMode> modes() override {
        return {{1024, 768}, {1280, 1024}, {1920, 1080}};
    }
    bool setMode(const q7n::display::DisplayMode& m) override {
        log.push_back("set " + std::to_string(m.width));
        // Keeping the new mode makes current() report it, so the next call returns it as the
        // previous size.
        mode = m;
        return true;
    }
    bool reserveFade(double) override { return canReserve; }
    void releaseFade() override { log.push_back("release"); }
    // Logs "out" only for a 0.3 second fade that is waited for; the fade back in must take 0.5
    // seconds and not be waited for. Other arguments show up in the log as "bad".
    void fadeToBlack(double s, bool wait) override { log.push_back(wait && s == 0.3 ? "out" : "bad out"); }
    void fadeFromBlack(double s, bool wait) override { log.push_back(!wait && s == 0.5 ? "in" : "bad in"); }
};

// Width in the high 16 bits, height in the low: 1280 by 1024 is 0x05000400.
constexpr UInt32 packed(int w, int h) {
    return (UInt32(w) << 16) | UInt32(h);
}

TEST(MachineInfo, ScreenModes) {
    FakeDisplay display;
    q7n::display::setMainDisplay(&display);
    // Other code may have left a size here, and the -1 case below needs it to be 0.
    last_screen_mode = 0;
    EXPECT_EQ(setScreenMode_107(0), packed(1280, 1024));  // asks only
    EXPECT_EQ(setScreenMode_107(-1), packed(1280, 1024)); // nothing remembered: nothing done
    EXPECT_EQ(last_screen_mode, 0u);
    // Asking for the size already in use records it as the one to return to, but touches neither
    // the fade nor the mode.
    EXPECT_EQ(setScreenMode_107(long(packed(1280, 1024))), packed(1280, 1024)); // remembers only
    EXPECT_EQ(last_screen_mode, packed(1280, 1024));
    EXPECT_TRUE(display.log.empty());
    // 800 by 600 is not among the fake's modes, so nothing is set, and the current size is still
    // returned.
    EXPECT_EQ(setScreenMode(long(packed(800, 600)), 16), packed(1280, 1024)); // no such mode
    EXPECT_TRUE(display.log.empty());
    EXPECT_EQ(setScreenMode(long(packed(1920, 1080)), 16), packed(1280, 1024));
    EXPECT_EQ(display.log, (std::vector<std::string>{"out", "set 1920", "in", "release"}));
    display.log.clear();
    display.canReserve = false; // no fading, the mode still changes
    // Goes back to the remembered 1280 by 1024 and returns the size being left.
    EXPECT_EQ(setScreenMode_107(-1), packed(1920, 1080));
    EXPECT_EQ(display.log, (std::vector<std::string>{"set 1280"}));
    EXPECT_EQ(last_screen_mode, packed(1280, 1024)); // kept for the life of the process
    // The fake is a local object, so it must be unregistered before it goes out of scope.
    q7n::display::setMainDisplay(nullptr);
    last_screen_mode = 0;
}

TEST(MachineInfo, DepthChecksAndName) {
    temp_depth = 0;
    // With temp_depth at 0 the fallback of 32 applies.
    EXPECT_EQ(getDepth(), 32);
    getDepth_set16(16);
    EXPECT_EQ(getColorDepth(), 16);
    temp_depth = 0;
    EXPECT_EQ(setDepth(8), -1);
    EXPECT_EQ(checkSystemVersion(), 1);
    EXPECT_EQ(checkHasQuickTime(), 1);
    EXPECT_EQ(checkVirtualMemory(), 0);
    char name[256] = "untouched";
    short ok = GetComputerName(name);
    // Whether the machine has a name that converts depends on where the test runs, so only a
    // successful call is checked further.
    if (ok) {
        EXPECT_GT(std::strlen(name), 0u);
    }
    EXPECT_EQ(GetListBoxListHandle(nullptr, nullptr), paramErr);
}

TEST(FreeMemory, IsTheBudgetLessTheResidentSize) {
    q7n::memory::setBudget(10'000'000);
    // The first figure, 4,000,000, is the one taken from the budget, leaving 6,000,000; the second
    // does not enter into it.
    q7n::memory::setMemorySource([] { return q7n::memory::ProcessMemory{4'000'000, 9'000'000}; });
    EXPECT_EQ(getSystemFree(), 6'000'000u);
    q7n::memory::setMemorySource([] { return q7n::memory::ProcessMemory{12'000'000, 0}; });
    EXPECT_EQ(getSystemFree(), 0u); // past the budget: nothing left, not a huge number
    // The memory source and the budget outlive the test, so both are cleared at the end.
    q7n::memory::setMemorySource({});
    q7n::memory::setBudget(0);
}

} // namespace
