#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/system/run_loop.h"
#include "tests/support/test_support.h"

namespace {

using q7n::runloop::RunLoop;

TEST(RunLoop, TimersFireOnTheClock) {
    q7n::test::FakeClock clock;
    RunLoop& loop = RunLoop::main();
    std::vector<int> fired;
    auto repeating = loop.addTimer(0.1, 0, true, [&] { fired.push_back(1); });
    auto once = loop.addTimer(0, 0.25, false, [&] { fired.push_back(2); });
    EXPECT_EQ(loop.fireDueTimers(), 1); // the repeating one fires at once
    EXPECT_EQ(loop.fireDueTimers(), 0);
    EXPECT_EQ(*loop.microsUntilNextTimer(), 100'000);
    clock.advanceMicros(100'000);
    EXPECT_EQ(loop.fireDueTimers(), 1);
    clock.advanceMicros(200'000); // two rounds late: fires once, missed rounds are not made up
    EXPECT_EQ(loop.fireDueTimers(), 2);
    EXPECT_FALSE(loop.isValid(once)); // a one-shot timer goes after firing
    EXPECT_EQ(*loop.microsUntilNextTimer(), 100'000);
    EXPECT_EQ(fired, (std::vector<int>{1, 1, 1, 2}));
    loop.invalidate(repeating);
    loop.invalidate(repeating); // twice is harmless
    EXPECT_FALSE(loop.microsUntilNextTimer().has_value());
}

TEST(RunLoop, ATimerMayRemoveTimersWhileFiring) {
    q7n::test::FakeClock clock;
    RunLoop& loop = RunLoop::main();
    int second = 0;
    q7n::runloop::TimerId b = 0;
    q7n::runloop::TimerId a = loop.addTimer(1, 0, true, [&] {
        loop.invalidate(a);
        loop.invalidate(b);
    });
    b = loop.addTimer(1, 0, true, [&] { ++second; });
    loop.fireDueTimers();
    EXPECT_EQ(second, 0);
    EXPECT_EQ(loop.timerCount(), 0u);
}

TEST(RunLoop, PostedWorkRunsOnTheMainThreadInOrderAtTheNextRound) {
    RunLoop& loop = RunLoop::main();
    loop.runPosted(); // nothing left over from other tests
    const std::thread::id mainThread = std::this_thread::get_id();
    std::vector<int> ran;
    bool allOnMain = true;
    std::thread worker([&] {
        for (int i = 0; i < 100; ++i)
            loop.post([&, i] {
                allOnMain = allOnMain && std::this_thread::get_id() == mainThread;
                ran.push_back(i);
            });
    });
    worker.join();
    EXPECT_TRUE(ran.empty()); // nothing runs before the main thread's round
    loop.post([&] { loop.post([&] { ran.push_back(-1); }); });
    EXPECT_EQ(loop.fireDueTimers(), 0); // no timer fired; the posted work ran
    ASSERT_EQ(ran.size(), 100u);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(ran[std::size_t(i)], i);
    EXPECT_TRUE(allOnMain);
    // Work posted by posted work waits for the next round.
    EXPECT_EQ(loop.runPosted(), 1);
    EXPECT_EQ(ran.back(), -1);
}

} // namespace
