// The display flow's rules: the display mode and its repair, the hold's plan and its ends, the
// overlay pop-up's pace, the sent flags, and the choices of the window's controls and menus.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/globalview/display_flow.h"
#include "editor/globalview/global_view_output.h"
#include "model/settings/prefers.h"
#include "platform/toolbox/memory.h"
#include "tests/support/scoped_value.h"

namespace q7n::test {
namespace {

using namespace q7n::globalview;

// Checks the display flow's decisions by handing them plain values and comparing the answers,
// mostly from tables whose rows hold an input and its expected result. No window, event loop or
// controller line takes part. The display mode is the exception that needs preferences, so this
// fixture gives its test a zeroed preference block in gPreH and clears the pointer after disposing
// of it. The overlay pop-up's pace and the sent flags also outlive a call, so their tests set a
// known state before they check anything.
class DisplayFlowRules : public ::testing::Test {
protected:
    void SetUp() override { gPreH = NewHandleClear(kPrefersSize); }
    void TearDown() override {
        DisposeHandle(gPreH);
        gPreH = nullptr;
    }
};

// Reading the mode can write: a low part of 3 is stored back as 0 and the change counter goes up
// by one. For 0x103 the mode read is 0, the word becomes 0x100 and the counter goes from 7 to 8.
TEST_F(DisplayFlowRules, ModeThreeIsRepairedToTheGlobalViewOnceAndCounted) {
    struct Case {
        SInt32 stored;
        SInt32 mode;
        SInt32 storedAfter;
        SInt32 counterRaised;
    };
    // The word's other bits belong to other settings and stay.
    const Case cases[] = {
        {0, 0, 0, 0}, {1, 1, 1, 0}, {2, 2, 2, 0}, {3, 0, 0, 1}, {0x103, 0, 0x100, 1}, {0x102, 2, 0x102, 0},
    };
    for (const Case& c : cases) {
        prefs::write<SInt32>(kPrefGlobalDisplayMode, c.stored);
        // A start other than 0 tells a counter raised by one from a counter merely set to 1.
        prefs::write<SInt32>(kPrefChangeCounter, 7);
        EXPECT_EQ(globalDisplayMode(), c.mode) << c.stored;
        EXPECT_EQ(prefs::read<SInt32>(kPrefGlobalDisplayMode), c.storedAfter) << c.stored;
        EXPECT_EQ(prefs::read<SInt32>(kPrefChangeCounter), 7 + c.counterRaised) << c.stored;
        EXPECT_EQ(globalDisplayMode(), c.mode) << "a second reading changes nothing";
        // The repair must not count twice: the first reading has already removed the 3, so the
        // second finds nothing to change.
        EXPECT_EQ(prefs::read<SInt32>(kPrefChangeCounter), 7 + c.counterRaised) << c.stored;
    }
}

// Under 120 ticks of working time the plan is a short cut, and waitNextSignal then returns at
// once. From 120 ticks on, only a no-erase value of 2 gives a hold, and the loader frames need
// both that hold and a loader that is not 0.
TEST(DisplayFlowHold, PlanByNoEraseWorkingTimeAndLoader) {
    struct Case {
        long noErase;
        UInt32 ticks;
        long loader;
        bool shortCut, hold, loaderFrames;
    };
    // The rows with 119 and 120 ticks pin the limit: 119 still takes the short cut, 120 already
    // holds.
    const Case cases[] = {
        {2, 119, 1, true, false, false},   {2, 120, 1, false, true, true},   {2, 5000, 0, false, true, false},
        {1, 5000, 1, false, false, false}, {0, 120, 1, false, false, false}, {0, 0, 0, true, false, false},
    };
    for (const Case& c : cases) {
        const HoldPlan p = planHold(c.noErase, c.ticks, c.loader);
        EXPECT_EQ(p.shortCut, c.shortCut) << c.noErase << " " << c.ticks;
        EXPECT_EQ(p.hold, c.hold) << c.noErase << " " << c.ticks;
        EXPECT_EQ(p.loader, c.loaderFrames) << c.noErase << " " << c.ticks << " " << c.loader;
    }
}

// These are the predicates that passEnds asks on each pass of the wait. A single waiting byte is
// kept apart from a line because passEnds gives it one more tick before discarding it.
TEST(DisplayFlowHold, WhatEndsAPass) {
    EXPECT_EQ(holdLineKind(0), HoldLine::None);
    EXPECT_EQ(holdLineKind(1), HoldLine::LoneByte);
    EXPECT_EQ(holdLineKind(2), HoldLine::Line);
    // The literal is split because a hex escape takes in all hex digits that follow, and C is one:
    // written together, it would no longer be the byte 0x14 followed by a letter.
    EXPECT_TRUE(endsHold("\x14"
                         "C"));
    EXPECT_TRUE(endsHold("\x14"
                         "C1"));
    // Neither the leading byte nor the letter is enough alone, and an empty line does not end the
    // hold either.
    for (const char* other : {"\x14"
                              "G",
                              "C", "", "\x14", ">", "\x02RR0"})
        EXPECT_FALSE(endsHold(other)) << other;
    EXPECT_FALSE(endsHold(nullptr));

    // The LAN key: both words on, connected, 61 ticks since the last poll (across the tick wrap).
    EXPECT_TRUE(lanKeyDue(true, true, 161, 100));
    EXPECT_FALSE(lanKeyDue(true, true, 160, 100));
    EXPECT_FALSE(lanKeyDue(false, true, 500, 100));
    EXPECT_FALSE(lanKeyDue(true, false, 500, 100));
    // Unsigned subtraction carries the interval over the wrap: 50 - 0xFFFFFFF0 is 66 ticks, which
    // is due, while 40 gives 56, which is not.
    EXPECT_TRUE(lanKeyDue(true, true, 50, 0xFFFFFFF0u));
    EXPECT_FALSE(lanKeyDue(true, true, 40, 0xFFFFFFF0u));
    // A run's hold lasts 180 ticks; outside a run it has no time limit.
    EXPECT_FALSE(runHoldOver(true, 1180, 1000));
    // The limit itself still holds: 1180 - 1000 is 180 and not over, 1181 - 1000 is 181 and over.
    EXPECT_TRUE(runHoldOver(true, 1181, 1000));
    EXPECT_FALSE(runHoldOver(false, 900000, 1000));
}

TEST(DisplayFlowOverlay, TwoPressesWithinATenthOfASecondShowThePopUpOnce) {
    // The pace is remembered between calls, so it is reset here and again at the end, to leave no
    // earliest time behind for a later caller.
    resetOverlayPopUpPace();
    EXPECT_TRUE(overlayPopUpDue(50.0));
    EXPECT_FALSE(overlayPopUpDue(50.05));
    // Each press moves the earliest time on, so a quick third press is held off too.
    EXPECT_FALSE(overlayPopUpDue(50.12));
    // The press at 50.12 was refused although 0.12 s had passed since the pop-up, because the one
    // at 50.05 had moved the limit. This one comes 0.13 s after the last press and is let through.
    EXPECT_TRUE(overlayPopUpDue(50.25));
    resetOverlayPopUpPace();
}

// 0 clears the A flag, 1 the B flag and 2 both; other values, here 3 and -1, leave both set.
TEST(DisplayFlowSentFlags, EachSideBothOrNothing) {
    struct Case {
        long which;
        Boolean a, b;
    };
    const Case cases[] = {{0, 0, 1}, {1, 1, 0}, {2, 0, 0}, {3, 1, 1}, {-1, 1, 1}};
    for (const Case& c : cases) {
        // Both flags start at 1 for each row, so a flag cleared by one row cannot make the next
        // one pass.
        ScopedValue<Boolean> a(sentGlobalPictureA, Boolean(1));
        ScopedValue<Boolean> b(sentGlobalPictureB, Boolean(1));
        RestSentGlobal(c.which);
        EXPECT_EQ(sentGlobalPictureA, c.a) << c.which;
        EXPECT_EQ(sentGlobalPictureB, c.b) << c.which;
    }
}

// Entries 1 to 3 choose modes 0 to 2, while 4 and 5 keep the mode they find. Reopening follows the
// resulting mode, not whether it changed: entry 5 from mode 2 reopens, from mode 0 it does not.
TEST(DisplayFlowControls, ResultDisplayPopUp) {
    struct Case {
        short entry;
        SInt32 before;
        SInt32 after;
        bool overlay, settings, reopen;
    };
    const Case cases[] = {
        {1, 2, 0, false, false, false},
        {2, 0, 1, false, false, true},
        {3, 0, 2, true, false, true},
        // The fourth entry keeps the mode; a mode not 0 still closes and reopens the window.
        {4, 1, 1, false, false, true},
        {4, 0, 0, false, false, false},
        {5, 0, 0, false, true, false},
        {5, 2, 2, false, true, true},
    };
    for (const Case& c : cases) {
        const ResultModeChoice r = resultModeChoice(c.entry, c.before);
        EXPECT_EQ(r.mode, c.after) << c.entry << " from " << c.before;
        EXPECT_EQ(r.openOverlay, c.overlay) << c.entry;
        EXPECT_EQ(r.runSettings, c.settings) << c.entry;
        EXPECT_EQ(r.reopen, c.reopen) << c.entry << " from " << c.before;
    }
}

// A box of -1 is the mixed state and goes with the value 2, the no-erase value for which planHold
// gives a hold. Only a Control-Command click reaches it; a plain click on a mixed box goes to off,
// not to on.
TEST(DisplayFlowControls, NoEraseTriState) {
    struct Case {
        const char* what;
        int box;
        bool turnedOn;
        bool controlCommand;
        long stored;
        int boxAfter;
        long value;
    };
    const Case cases[] = {
        {"Control-Command on from 0: mixed, 2", 1, true, true, 0, -1, 2},
        {"Control-Command on from 1: on", 1, true, true, 1, 1, 1},
        {"Control-Command on a mixed box: 2", -1, false, true, 1, -1, 2},
        {"a plain click on a mixed box: off", -1, false, false, 2, 0, 0},
        {"a plain click on: 1", 1, true, false, 0, 1, 1},
        {"a plain click off: 0", 0, false, false, 1, 0, 0},
        {"Control-Command off: 0", 0, false, true, 2, 0, 0},
    };
    for (const Case& c : cases) {
        const NoEraseChoice r = noEraseChoice(c.box, c.turnedOn, c.controlCommand, c.stored);
        EXPECT_EQ(r.box, c.boxAfter) << c.what;
        EXPECT_EQ(r.value, c.value) << c.what;
    }
}

TEST(DisplayFlowMenus, InformationMenuTicksAndLabelsThreeAndFourExcludeEachOther) {
    // The low byte 0x05 ticks items 1 and 3. With mirroring 2, item 11 gives 2 & 2 and item 12
    // gives 3 & 2, both not 0, while item 10 gives 1 & 2, which is 0. Bit 8 of the flags is set
    // too, yet item 9 stays unticked.
    const InfoMenuState s = infoMenuState(0x3105, 0x2, false, false);
    // Items after the labels are ticked by the wanted mirroring ANDed with (item - 9): the two
    // mirror items by their own bits.
    const bool want[kInfoMenuItems] = {true,  false, true,  false, false, false, false,
                                       false, false, false, true,  true,  false};
    for (int i = 0; i < kInfoMenuItems; ++i) EXPECT_EQ(s.ticked[i], want[i]) << "item " << i + 1;
    EXPECT_FALSE(s.alternateFirst);
    EXPECT_TRUE(infoMenuState(0, 0, true, false).alternateFirst);
    EXPECT_TRUE(infoMenuState(0, 0, false, true).alternateFirst);
    EXPECT_TRUE(infoMenuState(0, 1, false, false).ticked[kInfoMirrorVertical - 1]);

    // Every sequence of three choices from every start keeps bits 2 and 3 apart once either was
    // chosen, and leaves the mirror and option bits alone.
    for (UInt32 start : {0x3100u, 0x3104u, 0x3108u, 0x310Cu, 0x300FFu}) {
        for (short a = 1; a <= 8; ++a)
            for (short b = 1; b <= 8; ++b)
                for (short c = 1; c <= 8; ++c) {
                    UInt32 f = start;
                    // Two of the starts, 0x310C and 0x300FF, already have bits 2 and 3 both set,
                    // so the exclusion can be demanded only after item 3 or 4 has been chosen.
                    bool chose = false;
                    for (short item : {a, b, c}) {
                        f = toggleLabel(f, item);
                        chose = chose || item == 3 || item == 4;
                        if (chose) {
                            ASSERT_NE(f & 0xC, 0xCu) << std::hex << start << " " << a << b << c;
                        }
                    }
                    ASSERT_EQ(f & ~0xFFu, start & ~0xFFu);
                }
    }
    // Choosing item 3 sets bit 2 and drops bit 3, so 0x8 becomes 0x4. Choosing it again only
    // clears its own bit, and item 9, past the eight labels, changes nothing.
    EXPECT_EQ(toggleLabel(0x8, 3), 0x4u);
    EXPECT_EQ(toggleLabel(0x4, 4), 0x8u);
    EXPECT_EQ(toggleLabel(0x4, 3), 0x0u);
    EXPECT_EQ(toggleLabel(0x4, 9), 0x4u);
}

TEST(DisplayFlowMenus, FileAndPastMenusHiddenAtUserLevelOne) {
    for (long level : {0L, 2L, 3L}) EXPECT_FALSE(menusHiddenFor(level)) << level;
    EXPECT_TRUE(menusHiddenFor(1));
}

TEST(DisplayFlowMenus, PastMenuRowsForZeroThreeAndFiveBoards) {
    // The NG count of the board n back is 10 + n.
    const auto ng = [](long index) { return 10 - index; };
    using Titles = std::vector<std::string>;
    const auto titles = [](const std::vector<PastMenuRow>& rows) {
        Titles out;
        for (const PastMenuRow& r : rows) out.push_back(r.title);
        return out;
    };
    EXPECT_TRUE(pastMenuRows(0, 4, true, 0, ng).empty()) << "no boards: the fixed three alone";
    EXPECT_EQ(titles(pastMenuRows(3, 4, true, 0, ng)),
              (Titles{"Now  (10)", "2  (11)", "1  (12)", "-", "\nSetting..."}));
    EXPECT_EQ(titles(pastMenuRows(3, 4, false, 0, ng)),
              (Titles{"3  (10)", "2  (11)", "1  (12)", "-", "\nSetting..."}));
    // At most the listed count, never more than the boards.
    const auto five = pastMenuRows(5, 4, true, -2, ng);
    // Rows are numbered from the newest board down, so with five boards the one at -1 is titled 4.
    // The tick goes to the row of the past index: -2 is the third row.
    EXPECT_EQ(titles(five), (Titles{"Now  (10)", "4  (11)", "3  (12)", "2  (13)", "-", "\nSetting..."}));
    for (std::size_t i = 0; i < five.size(); ++i) EXPECT_EQ(five[i].ticked, i == 2) << i;
    // A listed count of 0 drops the boards but keeps the separator and the setting row, unlike
    // having no boards, which gives no rows.
    EXPECT_EQ(titles(pastMenuRows(5, 0, true, 0, ng)), (Titles{"-", "\nSetting..."}));

    // Choices in the menu of five boards: 3 fixed + 4 boards + separator + setting = 9 items.
    struct Choice {
        short s;
        PastAction action;
        long index;
    };
    const Choice choices[] = {
        {0, PastAction::None, 0},    {1, PastAction::ClearCounters, 0}, {2, PastAction::ClearResults, 0},
        {3, PastAction::None, 0},    {4, PastAction::ShowBoard, 0},     {7, PastAction::ShowBoard, -3},
        {9, PastAction::Setting, 0},
    };
    for (const Choice& c : choices) {
        // The second argument is the menu's item count, by which the last item is known as the
        // setting. Board items start at 4, so the index is 4 - s: item 7 gives -3.
        const PastChoice r = pastChoice(c.s, 9);
        EXPECT_EQ(r.action, c.action) << c.s;
        EXPECT_EQ(r.pastIndex, c.index) << c.s;
    }
    // Here item 3 is also the last item, and it must not be taken for the setting.
    EXPECT_EQ(pastChoice(3, 3).action, PastAction::None) << "the third fixed item does nothing";
}

TEST(DisplayFlowMenus, TitleNamesTheBoardShown) {
    EXPECT_EQ(pastBoardTitle(2, 5, 0), "NG 2 ( 5/5 )");
    // The position shown is the board count plus the past index: 5 - 3 is 2.
    EXPECT_EQ(pastBoardTitle(0, 5, -3), "NG 0 ( 2/5 )");
}

} // namespace
} // namespace q7n::test
