// The hook template: a slot answers "not configured" until an owner fills it, knows whether it
// was filled, and a scope puts the whole bag back.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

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
        EXPECT_TRUE(listed("test.sample.ping"));
    }
    EXPECT_EQ(h.twice(4), 0);
    EXPECT_TRUE(listed("test.sample.twice"));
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

} // namespace
} // namespace q7n::test
