// The block finders read their limits from the loaded preference record and the system
// configuration once the settings layer registered them.
#include <gtest/gtest.h>

#include <cstring>

#include "model/settings/block_finding_prefs.h"
#include "model/settings/prefers.h"
#include "model/settings/sys_config.h"
#include "platform/toolbox/memory.h"

namespace {

// Puts a zeroed preference record behind gPreH for one test and afterwards restores the previous
// handle and the whole of myConfig, because both are globals that outlive the test.
class BlockFindingPrefs : public ::testing::Test {
protected:
    void SetUp() override {
        saved = gPreH;
        gPreH = NewHandleClear(long(kPrefersSize));
        std::memcpy(savedConfig, myConfig, sizeof savedConfig);
    }
    void TearDown() override {
        // Disposes whatever gPreH holds at this point, not the handle made in SetUp, so a test
        // that drops the record must put a live one back first.
        DisposeHandle(gPreH);
        gPreH = saved;
        std::memcpy(myConfig, savedConfig, sizeof savedConfig);
    }
    Handle saved = nullptr;
    SInt32 savedConfig[kMyConfigWords]{};
    q7n::hooks::Hooks<q7n::imaging::BlockFindingHooks>::Scoped scoped;
    q7n::hooks::Hooks<q7n::imaging::SolderPaintHooks>::Scoped pasteScoped;
};

// The six limits are all different numbers, so a limit read from a neighbour's word fails its
// check.
TEST_F(BlockFindingPrefs, EachLimitComesFromItsWord) {
    q7n::prefs::write<SInt16>(kPrefBlockGapNarrow, 3);
    q7n::prefs::write<SInt16>(kPrefBlockGapWide, 5);
    q7n::prefs::write<SInt32>(kPrefBlockMinArea, 40);
    q7n::prefs::write<SInt32>(kPrefBlockMinSide, 4);
    q7n::prefs::write<SInt32>(kPrefBlockMaxAspect, 6);
    q7n::prefs::write<SInt32>(kPrefBlockMaxGapPercent, 25);
    q7n::config::set<std::uint8_t>(kConfigSecondBlockFinder, 1);
    q7n::model::registerBlockFindingSettings();
    const auto s = q7n::hooks::Hooks<q7n::imaging::BlockFindingHooks>::get().settings();
    EXPECT_EQ(s.gapNarrow, 3);
    EXPECT_EQ(s.gapWide, 5);
    EXPECT_EQ(s.minArea, 40);
    EXPECT_EQ(s.minSide, 4);
    EXPECT_EQ(s.maxAspect, 6);
    EXPECT_EQ(s.maxGapPercent, 25);
    EXPECT_TRUE(s.useSecondFinder);
    // Without a record every limit is 0.
    DisposeHandle(gPreH);
    gPreH = nullptr;
    // The switch for the second finder belongs to the system configuration, not to the record, so
    // dropping the record does not turn it off; it has to be cleared separately.
    q7n::config::set<std::uint8_t>(kConfigSecondBlockFinder, 0);
    const auto none = q7n::model::blockFindingSettings();
    EXPECT_EQ(none.minArea, 0);
    EXPECT_FALSE(none.useSecondFinder);
    // TearDown disposes gPreH, so it needs a live handle here again.
    gPreH = NewHandleClear(long(kPrefersSize));
}

TEST_F(BlockFindingPrefs, PastePatternWordsComeFromTheirWords) {
    q7n::prefs::write<SInt32>(kPrefPasteSaturationBoost, 12);
    q7n::prefs::write<SInt32>(kPrefPasteSmoothing, 3);
    q7n::prefs::write<SInt32>(kPrefPasteLongestStreak, 4);
    q7n::prefs::write<SInt32>(kPrefPasteJoinDistance, 6);
    q7n::model::registerSolderPaintSettings();
    const auto s = q7n::hooks::Hooks<q7n::imaging::SolderPaintHooks>::get().paintSettings();
    EXPECT_EQ(s.saturationBoost, 12);
    EXPECT_EQ(s.smoothingPasses, 3);
    EXPECT_EQ(s.longestStreak, 4);
    EXPECT_EQ(s.joinDistance, 6);
    // The words are read at each call, so a later change is seen.
    q7n::prefs::write<SInt32>(kPrefPasteJoinDistance, 2);
    // Nothing is registered again after the word changed from 6 to 2, so the hook itself has to go
    // back to the record.
    EXPECT_EQ(q7n::hooks::Hooks<q7n::imaging::SolderPaintHooks>::get().paintSettings().joinDistance, 2);
    DisposeHandle(gPreH);
    gPreH = nullptr;
    EXPECT_EQ(q7n::model::solderPaintSettings().smoothingPasses, 0);
    gPreH = NewHandleClear(long(kPrefersSize));
}

} // namespace
