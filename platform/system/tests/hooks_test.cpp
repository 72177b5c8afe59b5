// The hook template: a slot answers "not configured" until an owner fills it, knows whether it
// was filled, and a scope puts the whole bag back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/system/hook_registry.h"
#include "platform/system/hooks.h"

namespace q7n::test {
namespace {

struct SampleHooks {
    static constexpr const char* kHookBag = "test.sample";
    hooks::Slot<int(int)> twice{"twice", [](int v) { return 0 * v; }};
    hooks::Slot<void()> ping{"ping", [] {}};
};

bool listed(const std::string& slot) {
    const auto unset = hooks::unsetHookSlots();
    return std::find(unset.begin(), unset.end(), slot) != unset.end();
}

bool listedFilled(const std::string& slot) {
    const auto filled = hooks::filledHookSlots();
    return std::find(filled.begin(), filled.end(), slot) != filled.end();
}

TEST(Hooks, SlotsAnswerUntilFilledAndScopesPutTheBagBack) {
    auto& h = hooks::Hooks<SampleHooks>::get();
    EXPECT_EQ(h.twice(4), 0);
    EXPECT_TRUE(listed("test.sample.twice"));
    EXPECT_TRUE(listed("test.sample.ping"));
    {
        hooks::Hooks<SampleHooks>::Scoped scope;
        h.twice = [](int v) { return 2 * v; };
        EXPECT_EQ(h.twice(4), 8);
        EXPECT_FALSE(listed("test.sample.twice"));
        EXPECT_TRUE(listedFilled("test.sample.twice"));
        EXPECT_TRUE(listed("test.sample.ping"));
        EXPECT_FALSE(listedFilled("test.sample.ping"));
    }
    EXPECT_EQ(h.twice(4), 0);
    EXPECT_TRUE(listed("test.sample.twice"));
    EXPECT_FALSE(listedFilled("test.sample.twice"));
}

TEST(Hooks, AWholeBagRegistersItsFilledSlotsOnly) {
    hooks::Hooks<SampleHooks>::Scoped scope;
    SampleHooks mine;
    mine.ping = [] {};
    hooks::Hooks<SampleHooks>::set(mine);
    EXPECT_FALSE(listed("test.sample.ping"));
    EXPECT_TRUE(listed("test.sample.twice"));
}

TEST(Hooks, ABetterDefaultLeavesTheSlotUnset) {
    hooks::Hooks<SampleHooks>::Scoped scope;
    auto& h = hooks::Hooks<SampleHooks>::get();
    h.twice.setNotConfigured([](int v) { return -v; });
    EXPECT_EQ(h.twice(3), -3);
    EXPECT_TRUE(listed("test.sample.twice"));
}

std::uint64_t callsOf(const std::vector<std::pair<std::string, std::uint64_t>>& counts,
                      const std::string& slot) {
    for (const auto& [name, n] : counts)
        if (name == slot) return n;
    return 0;
}

// The counting build counts every call by its bag and slot, apart the calls made while a judgement
// runs (a nested judgement is part of the outer one); a reset starts from nothing.
TEST(Hooks, TheCountingBuildCountsCallsByBagAndInsideJudgements) {
    if (!hooks::kSlotCounting) GTEST_SKIP() << "not the counting build";
    auto& h = hooks::Hooks<SampleHooks>::get();
    hooks::resetSlotCallCounts();
    h.twice(1);
    h.ping();
    {
        hooks::JudgementCalls judgement;
        h.ping();
        {
            hooks::JudgementCalls nested;
            h.ping();
        }
    }
    // A copy of the bag is no bag of the registry.
    const SampleHooks copy = h;
    copy.ping();
    // Listeners called inside and outside a judgement count as calls like slots do.
    hooks::countListenerCall("test.watchers.judged");
    {
        hooks::JudgementCalls judgement;
        hooks::countListenerCall("test.watchers.judged");
    }
    const hooks::SlotCallCounts counts = hooks::slotCallCounts();
    EXPECT_EQ(counts.calls, 7u);
    EXPECT_EQ(counts.judgements, 2u);
    EXPECT_EQ(counts.judgementCalls, 3u);
    EXPECT_EQ(callsOf(counts.bySlot, "listeners.test.watchers.judged"), 2u);
    EXPECT_EQ(callsOf(counts.judgementBySlot, "listeners.test.watchers.judged"), 1u);
    EXPECT_EQ(callsOf(counts.bySlot, "test.sample.ping"), 3u);
    EXPECT_EQ(callsOf(counts.bySlot, "test.sample.twice"), 1u);
    EXPECT_EQ(callsOf(counts.bySlot, "?"), 1u);
    EXPECT_EQ(callsOf(counts.judgementBySlot, "test.sample.ping"), 2u);
    hooks::resetSlotCallCounts();
    EXPECT_EQ(hooks::slotCallCounts().calls, 0u);
    EXPECT_TRUE(hooks::slotCallCounts().bySlot.empty());
}

} // namespace
} // namespace q7n::test
