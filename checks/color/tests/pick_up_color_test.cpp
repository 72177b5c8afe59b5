// The red-scale colour pick and the fillet red measures: the table's rows, each mode's rule on
// single pixels of both depths, the white cut as calibration and the live channel pick move it,
// the red percentage of an object, and the colour-rejection menu's items and switches.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "checks/color/channel_pick.h"
#include "checks/color/fillet_red_measure.h"
#include "checks/color/pick_up_color.h"
#include "imaging/pixels/side_led.h"
#include "model/objects/obj_lists.h"
#include "model/settings/prefers.h"
#include "platform/toolbox/tests/qd_test_world.h"
#include "platform/ui/keyboard_mouse.h"
#include "tests/support/scoped_value.h"

namespace {

using q7n::test::ScopedValue;
using q7n::test::TestWorld;

// The defaulted equality compares the three levels exactly, so a pick that is off by a single
// level fails its row.
struct Rgb {
    int r, g, b;
    bool operator==(const Rgb&) const = default;
};

// A pixel in the host-order form of the test world: 0xAARRGGBB, or the 16-bit word.
std::uint32_t pixelOf(int depth, Rgb c, int alpha) {
    // Any non-zero alpha sets the spare top bit here, while the colour fields take levels 0 to 31
    // unmasked. Red 20, green 4 and blue 6 with alpha 1 give 0x8000 + 0x5000 + 0x80 + 6 = 0xD086.
    if (depth == 16) return std::uint32_t((alpha ? 0x8000 : 0) | c.r << 10 | c.g << 5 | c.b);
    return std::uint32_t(alpha) << 24 | std::uint32_t(c.r) << 16 | std::uint32_t(c.g) << 8 |
           std::uint32_t(c.b);
}

// Returns 5-bit or 8-bit levels, depending on the depth, and drops the alpha or spare bit. Colour
// comparisons through this helper therefore say nothing about that bit, and
// AlphaStaysAndTheSpareBitClears looks at the raw pixel for it.
Rgb levelsOf(int depth, std::uint32_t p) {
    if (depth == 16) return {int(p >> 10) & 31, int(p >> 5) & 31, int(p) & 31};
    return {int(p >> 16) & 0xFF, int(p >> 8) & 0xFF, int(p) & 0xFF};
}

// A preference record of the test's own, the lamp colour red and the white cut at its base.
class PickTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The cleared record makes the white cut offset and the rejection switches start at 0, so
        // a test writes just the fields it varies.
        gPreH = NewHandleClear(kPrefersSize);
        ASSERT_TRUE(gPreH);
    }
    // The test's own record has to be disposed while gPreH still points to it; only then does the
    // saved handle go back.
    void TearDown() override {
        DisposeHandle(gPreH);
        gPreH = saved;
    }
    // The pick of one pixel.
    static Rgb pickOne(int depth, Rgb in, SInt16 mode, SInt16 k, SInt16 gray) {
        // The pick covers the whole world of one pixel, so the result cannot depend on neighbours
        // or on clipping.
        const Rect one{0, 0, 1, 1};
        TestWorld w(short(depth), one);
        EXPECT_TRUE(w.ok());
        w.setPx(0, 0, pixelOf(depth, in, 1));
        PickUpColorEffect(w.world(), one, mode, k, gray);
        return levelsOf(depth, w.px(0, 0));
    }
    // Initialised while the fixture is constructed, which is before SetUp replaces gPreH, so it
    // holds the handle that was there before the test.
    Handle saved = gPreH;
    ScopedValue<SInt32> lamp{gSideLedIsBlue, 0};
    ScopedValue<SInt16> whiteCut{gWhiteCutLevelBase, SInt16(16)};
};

// Checks the rows at both ends of the step range, the two special rows at 0 and -10, and the null
// answer just outside the range.
TEST_F(PickTest, RedScaleRows) {
    SInt8* zero = GetgRedScaleTablePtr(0);
    ASSERT_NE(zero, nullptr);
    for (int j = 0; j < kRedScaleLevels; ++j) {
        EXPECT_EQ(zero[j], j) << "step 0 is the identity at " << j;
        EXPECT_EQ(GetgRedScaleTablePtr(-10)[j], 0) << "step -10 at " << j;
    }
    // The values fit j * (1 + step / 10) with a half added and the fraction cut off. At step 16
    // the factor is 2.6: level 1 gives 2.6 and becomes 3, level 31 gives 80.6 and becomes 81,
    // which still fits the signed byte of the table.
    const SInt8* up = GetgRedScaleTablePtr(16);
    const std::vector<int> upStart{0, 3, 5, 8, 10, 13};
    for (std::size_t j = 0; j < upStart.size(); ++j) EXPECT_EQ(up[j], upStart[j]) << j;
    EXPECT_EQ(up[30], 78);
    EXPECT_EQ(up[31], 81);
    // At step -16 the factor is -0.6, and cutting toward zero after adding the half shows: level 2
    // gives -1.2 + 0.5 = -0.7 and becomes 0, level 5 gives -3 + 0.5 = -2.5 and becomes -2.
    const SInt8* down = GetgRedScaleTablePtr(-16);
    const std::vector<int> downStart{0, 0, 0, -1, -1, -2};
    for (std::size_t j = 0; j < downStart.size(); ++j) EXPECT_EQ(down[j], downStart[j]) << j;
    EXPECT_EQ(down[30], -17);
    EXPECT_EQ(down[31], -18);
    // Steps run from -16 to 16. A caller has to expect null beyond them instead of a neighbouring
    // row.
    EXPECT_EQ(GetgRedScaleTablePtr(17), nullptr);
    EXPECT_EQ(GetgRedScaleTablePtr(-17), nullptr);

    // The pick selects its row; asking for a row does not.
    TestWorld w(32, Rect{0, 0, 1, 1});
    PickUpColorEffect(w.world(), Rect{0, 0, 1, 1}, 0, 5, 0);
    EXPECT_EQ(gRedScaleTablePtr, GetgRedScaleTablePtr(5));
    // The returned row is deliberately ignored; the call is made to show that a lookup leaves the
    // row selected by the last pick in place.
    GetgRedScaleTablePtr(-3);
    EXPECT_EQ(gRedScaleTablePtr, GetgRedScaleTablePtr(5));
}

TEST_F(PickTest, EachModeOnOnePixel) {
    // Each row holds the same colour at both depths, the 8-bit levels being mostly 8 times the
    // 5-bit ones, so one rule has to explain both results.
    struct Case {
        const char* what;
        SInt16 mode, k, gray;
        Rgb in16, out16; // 5-bit levels
        Rgb in32, out32; // 8-bit levels
    };
    // The result is twice the distance from the threshold to the larger of the other two channels:
    // red 20 over 4 and 6 gives 2 * (20 - 6) = 28. Step +5 scales red 10 to a threshold of 15, so
    // green 12 leaves 2 * 3 = 6. Green 30 over 18 and 17 gives 24; a cut at 16 would have taken 3
    // off first and left 18. Step -16 leaves the pixel alone although the table has a row for it.
    const Case cases[] = {
        {"red leads: twice its margin", 0, 0, 0, {20, 4, 6}, {28, 0, 0}, {160, 32, 48}, {224, 0, 0}},
        {"red as gray", 0, 0, 1, {20, 4, 6}, {28, 28, 28}, {160, 32, 48}, {224, 224, 224}},
        {"clamped at the top", 0, 0, 0, {31, 2, 2}, {31, 0, 0}, {248, 16, 16}, {255, 0, 0}},
        {"green not below red: black", 0, 0, 0, {20, 20, 4}, {0, 0, 0}, {160, 160, 32}, {0, 0, 0}},
        {"white cut lowers red first", 0, 0, 0, {31, 20, 8}, {14, 0, 0}, {248, 160, 64}, {112, 0, 0}},
        {"gain step +5 raises the threshold", 0, 5, 0, {10, 12, 4}, {6, 0, 0}, {80, 96, 32}, {48, 0, 0}},
        {"step -10: every threshold 0", 0, -10, 0, {31, 0, 0}, {0, 0, 0}, {255, 0, 0}, {0, 0, 0}},
        {"blue", 1, 0, 0, {4, 6, 20}, {0, 0, 28}, {32, 48, 160}, {0, 0, 224}},
        {"blue after its white cut", 1, 0, 0, {20, 4, 31}, {0, 0, 14}, {160, 32, 248}, {0, 0, 112}},
        {"blue with red leading: black", 1, 0, 1, {20, 4, 6}, {0, 0, 0}, {160, 32, 48}, {0, 0, 0}},
        {"green has no white cut", 2, 0, 0, {18, 30, 17}, {0, 24, 0}, {144, 240, 136}, {0, 192, 0}},
        {"any: red", 3, 0, 0, {20, 4, 6}, {28, 0, 0}, {160, 32, 48}, {224, 0, 0}},
        {"any: green", 3, 0, 0, {4, 20, 6}, {0, 28, 0}, {32, 160, 48}, {0, 224, 0}},
        {"any: green as gray is half", 3, 0, 1, {4, 20, 6}, {14, 14, 14}, {32, 160, 48}, {112, 112, 112}},
        {"any: blue", 3, 0, 0, {4, 6, 20}, {0, 0, 28}, {32, 48, 160}, {0, 0, 224}},
        {"any: blue as gray is a quarter", 3, 0, 1, {4, 6, 20}, {7, 7, 7}, {32, 48, 160}, {56, 56, 56}},
        {"any: no channel leads", 3, 0, 0, {10, 10, 10}, {0, 0, 0}, {80, 80, 80}, {0, 0, 0}},
        {"mode -1: untouched", -1, 0, 0, {20, 4, 6}, {20, 4, 6}, {160, 32, 48}, {160, 32, 48}},
        {"mode 4: untouched", 4, 0, 0, {20, 4, 6}, {20, 4, 6}, {160, 32, 48}, {160, 32, 48}},
        {"step 17: untouched", 0, 17, 0, {20, 4, 6}, {20, 4, 6}, {160, 32, 48}, {160, 32, 48}},
        {"step -16: untouched", 0, -16, 0, {20, 4, 6}, {20, 4, 6}, {160, 32, 48}, {160, 32, 48}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(pickOne(16, c.in16, c.mode, c.k, c.gray), c.out16) << "16 bits";
        EXPECT_EQ(pickOne(32, c.in32, c.mode, c.k, c.gray), c.out32) << "32 bits";
    }
    // At the base white cut of a 32-bit world red loses the excess of green and blue over 128:
    // 200 - 22 - 12 = 166, threshold 160, and twice its margin over green.
    EXPECT_EQ(pickOne(32, {200, 150, 140}, 0, 0, 0), (Rgb{20, 0, 0}));
}

TEST_F(PickTest, AlphaStaysAndTheSpareBitClears) {
    const Rect one{0, 0, 1, 1};
    TestWorld deep(32, one), flat(16, one);
    // Red 160, green 32 and blue 48 under an alpha of 0x12, the same colour as the 16-bit pixel
    // below at 8 times its levels.
    deep.setPx(0, 0, 0x12A02030);
    flat.setPx(0, 0, 0x8000 | 20 << 10 | 4 << 5 | 6);
    PickUpColorEffect(deep.world(), one, 0, 0, 0);
    PickUpColorEffect(flat.world(), one, 0, 0, 0);
    EXPECT_EQ(deep.px(0, 0) >> 24, 0x12u);
    // The whole word is compared, so the spare bit that was set in the source must be gone from
    // the result.
    EXPECT_EQ(flat.px(0, 0), std::uint32_t(28 << 10));
}

TEST_F(PickTest, OnlyTheRectangleInsideTheWorldChanges) {
    TestWorld w(32, Rect{0, 0, 4, 4});
    w.forEach([&](int h, int v) { w.setPx(h, v, pixelOf(32, {160, 32, 48}, 255)); });
    // The rectangle reaches 5 pixels past the world's bottom and right edges. Only the 2 x 2
    // corner it shares with the 4 x 4 world may change.
    PickUpColorEffect(w.world(), Rect{2, 2, 9, 9}, 0, 0, 0);
    w.forEach([&](int h, int v) {
        const bool inside = h >= 2 && v >= 2;
        const Rgb expected = inside ? Rgb{224, 0, 0} : Rgb{160, 32, 48};
        EXPECT_EQ(levelsOf(32, w.px(h, v)), expected) << h << "," << v;
    });
}

TEST_F(PickTest, TheWhiteCutFollowsCalibrationAndTheLiveChannelPick) {
    // Red 31 with green 20 and blue 8: the cut at 16 lowers red to 27 (14 picked); at 31 it
    // does not (22 picked).
    struct Case {
        const char* what;
        SInt16 base;
        SInt32 liveOn, offset;
        int picked;
    };
    // With the live pick on, the offset is added to the base: 16 + 15 = 31, a level that green 20
    // does not exceed, so red stays 31 and gives 2 * (31 - 20) = 22. With it off the offset is
    // ignored and red 27 gives 2 * (27 - 20) = 14.
    const Case cases[] = {
        {"base", 16, 0, 0, 14},
        {"offset without the live pick", 16, 0, 15, 14},
        {"offset with the live pick", 16, 1, 15, 22},
        {"calibration's cut", 31, 0, 0, 22},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        whiteCut.set(c.base);
        ScopedValue<SInt32> live(gRorGorB, c.liveOn);
        q7n::prefs::write<SInt32>(kPrefWhiteCutOffset, c.offset);
        EXPECT_EQ(pickOne(16, {31, 20, 8}, 0, 0, 0), (Rgb{c.picked, 0, 0}));
    }
}

TEST_F(PickTest, FilletRedPercentOfAnObject) {
    // The percentage is taken over the object's frame, not the world: 5 red columns are half of a
    // frame 10 columns wide, though just a quarter of the 20 columns of the world. An empty frame
    // has to give 0 instead of dividing by its area.
    struct Case {
        const char* what;
        int depth;
        UInt32 flags;
        Rect frame;
        int redColumns; // of 20 columns, 10 rows
        long percent;
    };
    const Case cases[] = {
        {"no colour pick", 32, 0, {0, 0, 10, 20}, 20, 0},
        {"all red", 32, kObjFlagFilletFilter, {0, 0, 10, 20}, 20, 100},
        {"10 percent", 32, kObjFlagFilletFilter, {0, 0, 10, 20}, 2, 10},
        {"10 percent, 16 bits", 16, kObjFlagFilletFilter, {0, 0, 10, 20}, 2, 10},
        {"half of a frame of 10 columns", 16, kObjFlagFilletFilter, {0, 0, 10, 10}, 5, 50},
        {"empty frame", 32, kObjFlagFilletFilter, {0, 0, 0, 20}, 20, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestWorld w(short(c.depth), Rect{0, 0, 10, 20});
        // Full red is 255 or 31 depending on the depth, with green and blue at 0, so the pick
        // finds red leading in each coloured column and black elsewhere.
        const int top = c.depth == 32 ? 255 : 31;
        w.forEach([&](int h, int v) {
            w.setPx(h, v, pixelOf(c.depth, {h < c.redColumns ? top : 0, 0, 0}, 1));
        });
        OBJ** o = newObj();
        ASSERT_TRUE(o);
        (**o).flags = c.flags;
        (**o).rect = c.frame;
        EXPECT_EQ(FilletRedPercent(w.world(), o), c.percent);
        disposeObj(o);
    }
}

TEST_F(PickTest, TheRejectionMenuSetsOneColourAtATime) {
    struct Case {
        SInt32 before;
        short checked, choice;
        SInt32 after;
    };
    // The switches are bits: 1 red, 2 green, 4 blue. Where several are set the highest one decides
    // the checked item, so 3 checks item 3 and 5 checks item 4. A choice replaces the whole value,
    // so 3 followed by item 4 leaves 4, not 7, and choice 0 writes nothing.
    const Case cases[] = {
        {0, 1, 2, 1}, {1, 2, 3, 2}, {2, 3, 4, 4}, {4, 4, 1, 0},
        {3, 3, 4, 4}, {5, 4, 2, 1}, {6, 4, 3, 2}, {7, 4, 0, 7}, // dismissed: unchanged
    };
    q7n::hooks::Hooks<q7n::ui::UiInputHooks>::Scoped scope;
    short shownChoice = 0;
    // No menu item has the number -1, so the first row fails if the hook is never called.
    short shownCurrent = -1;
    q7n::hooks::Hooks<q7n::ui::UiInputHooks>::get().popUpTextMenu = [&](const std::vector<std::string>& items,
                                                                        Point, short current, bool check) {
        EXPECT_EQ(items, (std::vector<std::string>{"Color removal is invalid.", "Red is excluded.",
                                                   "Green is excluded.", "Blue is excluded."}));
        EXPECT_TRUE(check);
        shownCurrent = current;
        return shownChoice;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before);
        q7n::prefs::write<SInt32>(kPrefRejectColorSwitches, c.before);
        shownChoice = c.choice;
        popUpMenuForRejectColorSelect(Point{10, 10});
        EXPECT_EQ(shownCurrent, c.checked);
        EXPECT_EQ(q7n::prefs::read<SInt32>(kPrefRejectColorSwitches), c.after);
    }
}

} // namespace
