// The height windows' scale: the opening values of both directions and modes, the way back from
// the edited value to a height, and the board-height shift of the display.
#include <gtest/gtest.h>

#include "camera/z_scale.h"
#include "model/settings/prefers.h"
#include "platform/toolbox/memory.h"
#include "tests/support/test_support.h"

namespace q7n::test {
namespace {

using camera::ZAxisFrame;
using camera::ZScaleMode;

constexpr ZAxisFrame kAxis{2800, 3000, 0};

// A preference record and a user-defaults store of the case's own.
struct ScaleSettings {
    ScaleSettings() { gPreH = NewHandleClear(long(sizeof(Prefers))); }
    ~ScaleSettings() {
        DisposeHandle(gPreH);
        gPreH = nullptr;
    }
    TempRoot root;
};

TEST(ZScale, HeightModeOpensAndConfirmsInBothDirections) {
    struct Case {
        bool reversed;
        float upLevel, min, max, viewMin, viewMax;
    };
    for (const Case& c :
         {Case{false, 12.3f, -2.0f, 28.0f, -2.0f, 28.0f}, Case{true, 13.7f, -2.0f, 28.0f, 28.0f, -2.0f}}) {
        SCOPED_TRACE(c.reversed);
        const auto v = camera::zPanelValues(1234, kAxis, ZScaleMode::Height, c.reversed, 0);
        EXPECT_NEAR(v.upLevel, c.upLevel, 1e-4);
        EXPECT_NEAR(v.min, c.min, 1e-4);
        EXPECT_NEAR(v.max, c.max, 1e-4);
        EXPECT_NEAR(v.viewMin, c.viewMin, 1e-4);
        EXPECT_NEAR(v.viewMax, c.viewMax, 1e-4);
        EXPECT_NEAR(v.viewLevel, 12.3f, 1e-4);
        // OK without a change: the height in whole 0.1 mm.
        EXPECT_EQ(camera::movePointZ(v.upLevel, kAxis, ZScaleMode::Height, c.reversed), 1230);
    }
}

TEST(ZScale, StandardHeightOnAStandardHeightAndTheFactoryZero) {
    const ZAxisFrame axis{2800, 3000, 150};
    for (bool reversed : {false, true}) {
        SCOPED_TRACE(reversed);
        const auto v = camera::zPanelValues(0, axis, ZScaleMode::Standard, reversed, 0);
        EXPECT_NEAR(v.min, -2.0f, 1e-4);
        EXPECT_NEAR(v.max, 28.0f, 1e-4);
        EXPECT_EQ(camera::movePointZ(v.upLevel, axis, ZScaleMode::Standard, reversed), 150);
        // The factory zero setting gives the shift of the zero point: none while unchanged, and
        // 1.0 mm up the scale moves the zero point by 100 (the scale's top is the axis's zero).
        const auto z = camera::zFactoryZeroValues(axis, reversed);
        EXPECT_NEAR(z.max, 30.0f, 1e-4);
        EXPECT_EQ(camera::movePointZ(z.upLevel, axis, ZScaleMode::FactoryZero, reversed), 0);
        EXPECT_EQ(
            camera::movePointZ(z.upLevel + (reversed ? -1.0 : 1.0), axis, ZScaleMode::FactoryZero, reversed),
            100);
    }
    // A side standard height lowers the height range by itself.
    const auto h = camera::zPanelValues(500, axis, ZScaleMode::Height, false, 0);
    EXPECT_NEAR(h.min, -3.5f, 1e-4);
    EXPECT_NEAR(h.max, 26.5f, 1e-4);
}

TEST(ZScale, ValuesKeepTheirTenthsThroughFloat) {
    // Heights read into a panel and written back unchanged stay the same height.
    for (long h : {70L, 10L, -70L, 1230L, 2990L, -190L, 0L}) {
        SCOPED_TRACE(h);
        EXPECT_EQ(camera::panelToHeight(camera::fMovePointZ(h)), h);
        EXPECT_EQ(camera::panelToHeight(camera::setMovePointZ(h)), h);
    }
    // Typed values are truncated to whole tenths toward zero; the edited level is rounded.
    EXPECT_EQ(camera::panelToHeight(12.34), 1230);
    EXPECT_EQ(camera::panelToHeight(-0.55), -50);
    EXPECT_EQ(camera::movePointZ(12.36, kAxis, ZScaleMode::Height, false), 1240);
    EXPECT_FLOAT_EQ(camera::fMovePointZ(1239), 12.3f);
    EXPECT_FLOAT_EQ(camera::fMovePointZ(-1239), -12.3f);
}

TEST(ZScale, BoardHeightShiftLeavesTheHeightWhereItWas) {
    ScaleSettings settings;
    prefs::write<UInt32>(kPrefZAxisOptions, 2);
    prefs::write<SInt32>(kPrefBoardHeight, 40);
    ASSERT_TRUE(camera::boardHeightOption());
    const float bh = camera::boardHeightShift();
    EXPECT_NEAR(bh, 2.0f, 1e-6);
    const ZAxisFrame axis{2800, 3000, 120};
    for (bool reversed : {false, true}) {
        SCOPED_TRACE(reversed);
        const auto v = camera::zPanelValues(0, axis, ZScaleMode::Standard, reversed, bh);
        EXPECT_NEAR(v.viewLevel, 1.2f + 2.0f, 1e-4);
        // display -> height -> display
        const long h = camera::displayToHeight(v.viewLevel, v.shift);
        EXPECT_EQ(h, 120);
        EXPECT_NEAR(camera::fMovePointZ(h) + v.shift, v.viewLevel, 1e-4);
        // A mirrored height is mirrored back.
        EXPECT_EQ(camera::mirrorHeight(camera::mirrorHeight(h, axis, ZScaleMode::Standard), axis,
                                       ZScaleMode::Standard),
                  h);
    }
    // Height mode shows the board surface beside the scale, not on it.
    const auto hv = camera::zPanelValues(300, axis, ZScaleMode::Height, false, bh);
    EXPECT_NEAR(hv.shift, 0.0f, 1e-6);
    EXPECT_NEAR(hv.stdHeight, 1.2f + 2.0f, 1e-4);
}

TEST(ZScale, DirectionStateIsStoredWhereEachWindowKeepsIt) {
    ScaleSettings settings;
    camera::writeSliderDirection(1);
    EXPECT_EQ(camera::readSliderDirection(), 1);
    camera::writeSliderDirection(0);
    EXPECT_EQ(camera::readSliderDirection(), 0);
    prefs::write<UInt32>(kPrefZAxisOptions, 2);
    camera::writeLimitWindowDirection(1);
    EXPECT_EQ(prefs::read<UInt32>(kPrefZAxisOptions), 3u) << "the board-height bit stays";
    EXPECT_EQ(camera::readLimitWindowDirection(), 1);
    camera::writeLimitWindowDirection(0);
    EXPECT_EQ(prefs::read<UInt32>(kPrefZAxisOptions), 2u);
}

} // namespace
} // namespace q7n::test
