// The toolbox's free-memory calls on the memory budget.
#include <gtest/gtest.h>

#include "platform/system/memory_budget.h"
#include "platform/toolbox/memory_wrappers.h"

namespace {

class MemoryWrappersTest : public ::testing::Test {
protected:
    void TearDown() override {
        q7n::memory::setBudget(0);
        q7n::memory::setMemorySource(nullptr);
    }
    static void resident(std::uint64_t bytes) {
        q7n::memory::setMemorySource([bytes] { return q7n::memory::ProcessMemory{bytes, bytes * 2}; });
    }
};

TEST_F(MemoryWrappersTest, FreeMemoryIsBudgetLessResidentSize) {
    q7n::memory::setBudget(10'000'000);
    resident(3'000'000);
    EXPECT_EQ(xTempFreeMem(), 7'000'000);
    EXPECT_EQ(FreeMem(), 7'000'000);
    EXPECT_EQ(MaxBlock(), 7'000'000);
    EXPECT_EQ(xCompactMem(1'000), 7'000'000);
    // Near the 921,600-byte reserve of the object store.
    resident(10'000'000 - 921'600);
    EXPECT_EQ(FreeMem(), 921'600);
    // Past the budget the toolbox figure stays at 0; the budget's own figure goes negative.
    resident(12'000'000);
    EXPECT_EQ(FreeMem(), 0);
    EXPECT_EQ(q7n::memory::freeBytes(), -2'000'000);
}

} // namespace
