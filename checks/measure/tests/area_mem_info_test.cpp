// The process memory figures: read from the process's memory probe, written only where a place is
// given, and nothing written when the probe cannot answer.
#include <gtest/gtest.h>

#include <optional>

#include "checks/measure/area_mem_info.h"
#include "platform/system/memory_budget.h"

namespace q7n::test {
namespace {

struct MemoryProbeGuard {
    // Runs on every way out of a test, so the lambda set there does not stay installed for the
    // tests after it.
    ~MemoryProbeGuard() { memory::setMemorySource({}); }
};

TEST(AreaMemInfo, WritesTheProbeFiguresOnlyWhereAsked) {
    MemoryProbeGuard guard;
    // The second figure is above 4294967295, so cutting it to 32 bits would fail the comparison
    // below.
    memory::setMemorySource([] { return std::optional<memory::ProcessMemory>({123456, 9876543210ULL}); });
    struct Case {
        bool wantResident;
        bool wantVirtual;
    };
    for (const Case c : {Case{true, true}, Case{true, false}, Case{false, true}, Case{false, false}}) {
        // 7 matches neither probe figure, so a place that was not asked for shows whether it was
        // written.
        UInt64 resident = 7, virtualSize = 7;
        EXPECT_EQ(GetMemInfo(c.wantResident ? &resident : nullptr, c.wantVirtual ? &virtualSize : nullptr),
                  0);
        EXPECT_EQ(resident, c.wantResident ? 123456u : 7u);
        EXPECT_EQ(virtualSize, c.wantVirtual ? 9876543210ULL : 7u);
    }
}

TEST(AreaMemInfo, AFailedProbeWritesNothingAndAnswersTheFailure) {
    MemoryProbeGuard guard;
    // An empty optional is how a source reports that it has no figures.
    memory::setMemorySource([] { return std::optional<memory::ProcessMemory>(); });
    UInt64 resident = 7, virtualSize = 7;
    EXPECT_EQ(GetMemInfo(&resident, &virtualSize), kMemInfoFailure);
    EXPECT_EQ(resident, 7u);
    EXPECT_EQ(virtualSize, 7u);
}

TEST(AreaMemInfo, TheRunningProcessHasARealResidentSize) {
    UInt64 resident = 0, virtualSize = 0;
    // No source is set here; the zero start values make an unwritten resident size fail the next
    // check.
    ASSERT_EQ(GetMemInfo(&resident, &virtualSize), 0);
    EXPECT_GT(resident, 0u);
    EXPECT_GE(virtualSize, resident);
}

} // namespace
} // namespace q7n::test
