// The memory budget: setting, environment, default, and the resident-size source.
#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>
#include <thread>

#include "platform/system/clock.h"
#include "platform/system/memory_budget.h"

namespace {

class MemoryBudgetTest : public ::testing::Test {
protected:
    void TearDown() override {
        q7n::memory::setBudget(0);
        q7n::memory::setMemorySource(nullptr);
        unsetenv("Q7N_MEMORY_BUDGET");
    }
};

TEST_F(MemoryBudgetTest, BudgetComesFromSettingThenEnvironmentThenDefault) {
    unsetenv("Q7N_MEMORY_BUDGET");
    EXPECT_EQ(q7n::memory::budget(), 2'095'054'848);
    setenv("Q7N_MEMORY_BUDGET", "4000000000", 1);
    EXPECT_EQ(q7n::memory::budget(), 4'000'000'000);
    q7n::memory::setBudget(5'000'000);
    EXPECT_EQ(q7n::memory::budget(), 5'000'000);
    q7n::memory::setBudget(0);
    EXPECT_EQ(q7n::memory::budget(), 4'000'000'000);
    for (const char* bad : {"", "abc", "-5", "12x"}) {
        setenv("Q7N_MEMORY_BUDGET", bad, 1);
        EXPECT_EQ(q7n::memory::budget(), q7n::memory::kDefaultBudget) << bad;
    }
}

TEST_F(MemoryBudgetTest, FreeBytesUseTheInjectedResidentSize) {
    q7n::memory::setBudget(8'000'000);
    q7n::memory::setMemorySource([] { return q7n::memory::ProcessMemory{1'500'000, 9'000'000}; });
    EXPECT_EQ(q7n::memory::freeBytes(), 6'500'000);
    // A size that cannot be read leaves the whole budget.
    q7n::memory::setMemorySource([] { return std::optional<q7n::memory::ProcessMemory>(); });
    EXPECT_EQ(q7n::memory::freeBytes(), 8'000'000);
}

// Without a source the environment's budget is kept with the resident size for a millisecond;
// a new value is taken at the next reading, never kept for good. The second round asks after the
// figure has been read often over tens of milliseconds, once the guard tells a reading's age
// without the clock.
TEST_F(MemoryBudgetTest, FreeBytesTakeANewEnvironmentBudgetAtTheNextReading) {
    using namespace std::chrono_literals;
    for (const bool askedOften : {false, true}) {
        SCOPED_TRACE(askedOften);
        if (askedOften) {
            const auto until = std::chrono::steady_clock::now() + 40ms;
            while (std::chrono::steady_clock::now() < until) (void)q7n::memory::freeBytes();
        }
        setenv("Q7N_MEMORY_BUDGET", "4000000000", 1);
        std::this_thread::sleep_for(2ms);
        const std::int64_t before = q7n::memory::freeBytes();
        EXPECT_LT(before, 4'000'000'000);
        setenv("Q7N_MEMORY_BUDGET", "6000000000", 1);
        std::this_thread::sleep_for(2ms);
        const std::int64_t after = q7n::memory::freeBytes();
        // The resident size may move a little between the two readings.
        EXPECT_NEAR(double(after - before), 2e9, 64e6);
    }
    // A budget set in the program still wins over the environment.
    q7n::memory::setBudget(5'000'000'000);
    EXPECT_LT(q7n::memory::freeBytes(), 5'000'000'000);
    EXPECT_GT(q7n::memory::freeBytes(), 4'000'000'000);
}

// Each thread keeps the source it last asked: a replaced source is taken at the thread's next
// question, and a source that replaces itself while it answers is not destroyed under it.
TEST_F(MemoryBudgetTest, AReplacedSourceIsAskedNextOnEveryThread) {
    q7n::memory::setBudget(1'000'000);
    q7n::memory::setMemorySource([] { return q7n::memory::ProcessMemory{100, 100}; });
    std::int64_t first = 0, second = 0;
    std::thread worker([&] {
        first = q7n::memory::freeBytes();
        q7n::memory::setMemorySource([] { return q7n::memory::ProcessMemory{300, 300}; });
        second = q7n::memory::freeBytes();
    });
    worker.join();
    EXPECT_EQ(first, 999'900);
    EXPECT_EQ(second, 999'700);
    EXPECT_EQ(q7n::memory::freeBytes(), 999'700);
    int calls = 0;
    q7n::memory::setMemorySource([&calls] {
        if (++calls == 1) q7n::memory::setMemorySource([] { return q7n::memory::ProcessMemory{500, 500}; });
        return std::optional<q7n::memory::ProcessMemory>(q7n::memory::ProcessMemory{400, 400});
    });
    EXPECT_EQ(q7n::memory::freeBytes(), 999'600);
    EXPECT_EQ(q7n::memory::freeBytes(), 999'500);
}

// A reading is kept for a millisecond of the clock (here one that stands still), unless the
// process's memory changed at once and said so: then the next figure is new.
TEST_F(MemoryBudgetTest, AForgottenReadingIsReadAfresh) {
    struct StillClock final : q7n::time::Clock {
        std::int64_t wallMicros() override { return 1'000'000; }
        std::int64_t monotonicMicros() override { return 1'000'000; }
        std::int32_t utcOffsetSeconds(std::int64_t) override { return 0; }
        void sleepMicros(std::int64_t) override {}
    } still;
    q7n::time::setClock(&still);
    setenv("Q7N_MEMORY_BUDGET", "4000000000", 1);
    q7n::memory::forgetReadings();
    const std::int64_t before = q7n::memory::freeBytes();
    setenv("Q7N_MEMORY_BUDGET", "6000000000", 1);
    EXPECT_EQ(q7n::memory::freeBytes(), before) << "kept while the clock stands still";
    q7n::memory::forgetReadings();
    EXPECT_NEAR(double(q7n::memory::freeBytes() - before), 2e9, 64e6);
    q7n::time::setClock(nullptr);
}

TEST_F(MemoryBudgetTest, ProcSelfStatmIsRead) {
    const auto m = q7n::memory::processMemory();
    ASSERT_TRUE(m.has_value());
    EXPECT_GT(m->resident, 0u);
    EXPECT_GE(m->virtualSize, m->resident);
}

} // namespace
