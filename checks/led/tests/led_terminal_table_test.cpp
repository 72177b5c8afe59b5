// The terminal-limit table without its window: the rows as the limits fill them, the reset and the
// taking of the limits, the NG rows with the hiding and showing of the side's NG LED packages by
// kind, the results of an evaluation and the texts the table shows.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "checks/led/led_port.h"
#include "checks/led/led_settings.h"
#include "checks/led/led_terminal.h"
#include "checks/led/led_terminal_table.h"
#include "files/variation_menu.h"
#include "model/objects/tests/board_display_recorder.h"
#include "model/objects/tests/store_fixture.h"
#include "platform/system/folders.h"
#include "platform/system/property_list.h"
#include "platform/system/user_defaults.h"

namespace q7n::test::ledtable {

using Limits = std::array<float, 16>;
using led::LedTerminalColumn;
using led::LedTerminalTable;

// Views the record as sixteen floats in memory order, so whole records can be compared at once.
// The bit_cast compiles only while LedTerminal is trivially copyable and exactly as large as the
// array, so a field added to the record stops the build here instead of slipping past the
// comparisons.
static Limits limitsOf(const LedTerminal& t) {
    return std::bit_cast<Limits>(t);
}

// Limits none of which is a default, all inside every row's range.
static LedTerminal editedLimits() {
    Limits l;
    // Gives 70.5 for index 0 up to 85.5 for index 15. Each value occurs once, so a row that took
    // its neighbour's limit would show up as a wrong number.
    for (int i = 0; i < 16; ++i) l[std::size_t(i)] = 70.5f + float(i);
    return std::bit_cast<LedTerminal>(l);
}

// Starts every test from default limits, no counted edits, debug level 0 and a map-update counter
// at zero. The tests drive LedTerminalTable directly through myAction3, whose tag, modifier keys
// and selected rows stand for a button press, and then look at the rows, the global limits and the
// objects' flags.
class LedTerminalTableTest : public StoreTest {
protected:
    // The limits, the edit count and the debug level are globals that outlive a test, so they are
    // put back before each one. The map callback is installed last, so updates during the setup
    // are not counted.
    void SetUp() override {
        StoreTest::SetUp();
        led::resetLedSettings();
        _LimitChangedCount = 0;
        gShow_bubble_Debug_parts = 0;
        boardDisplay.onUpdateMap = [this] { ++mapUpdates; };
    }
    // Puts the globals back as well, so that a test outside this fixture does not meet edited
    // limits or a raised debug level. The base class is torn down last, mirroring the setup.
    void TearDown() override {
        led::resetLedSettings();
        _LimitChangedCount = 0;
        gShow_bubble_Debug_parts = 0;
        StoreTest::TearDown();
    }

    // An LED package object of the current side as the check leaves it.
    static OBJ** led(UInt32 flags, UInt16 bits, SInt16 kind = kKindLEDPackage) {
        OBJ** o = newObj();
        (**o).kind = kind;
        (**o).flags = flags;
        // The NG flag and the result bits are separate: the flag says that the package was judged
        // NG, the bits say by which kinds. Tests can therefore build a good package with old bits,
        // or an NG one with none.
        q7n::obj::set<UInt16>(o, led::kObjLedResultBits, bits);
        return o;
    }
    // Either flag alone already counts as hidden, so a false answer proves that both are clear.
    // Tests use it after showing an object.
    static bool hidden(OBJ** o) { return ((**o).flags & (kObjFlagHidden | kObjFlagHiddenForMoment)) != 0; }
    // Demands both flags, so it proves that hiding set the pair. An object with only one of them
    // is hidden() but not fullyHidden().
    static bool fullyHidden(OBJ** o) {
        const UInt32 both = kObjFlagHidden | kObjFlagHiddenForMoment;
        return ((**o).flags & both) == both;
    }
    // Finds the first row with that text, or -1 when there is none. It relies on rows carrying
    // their plain label, as they do here without a string table, and spares the tests from fixed
    // positions for the NG rows.
    static int rowNamed(const LedTerminalTable& table, const std::string& name) {
        for (std::size_t n = 0; n < table.rows().size(); ++n)
            if (table.rows()[n].item == name) return int(n);
        return -1;
    }

    hooks::Hooks<led::LedPort>::Scoped restorePort_;
    hooks::Hooks<files::VariationShellHooks>::Scoped restoreMap_;
    // Raised by the callback that boardDisplay holds. It is declared before boardDisplay and so is
    // destroyed after it, which keeps the counter alive as long as the callback can run.
    int mapUpdates = 0;
    q7n::test::BoardDisplayRecorder boardDisplay;
};

// The limits are edited before setLegArray, because that call is what fills the rows from
// ledTerminal. Expected limits are then 70.5 plus the index, for example 73.5 for "-center".
TEST_F(LedTerminalTableTest, TheRowsTakeTheWorkingLimitsWithTheirRangesColoursAndResults) {
    ledTerminal = editedLimits();
    struct Case {
        int index;
        const char* label;
        float min, max;
        bool magenta;
        bool result, result2; // shown in the column
        bool grey1, grey2;    // the column is light grey
        bool enable1, enable2;
    };
    // The four liquid rows, 6 to 9, have the wider range 1 to 99. Rows 6 and 8 start without a
    // result, yet their first column is still blue; it turns light grey once setTerminalResult has
    // run.
    const Case cases[] = {
        {0, "top/bottom", 5, 95, false, true, true, false, false, true, true},
        {3, "-center", 5, 95, false, true, true, false, false, true, true},
        {5, "burn", 5, 95, false, true, true, false, false, true, true},
        {6, "liquid", 1, 99, false, false, false, false, true, false, false},
        {7, "liquid.N", 1, 99, false, true, false, false, true, true, false},
        {8, "liquid2", 1, 99, false, false, false, false, true, false, false},
        {9, "liquid2.N", 1, 99, false, true, false, false, true, true, false},
        {10, "lackPer", 5, 95, false, true, true, false, false, true, true},
        {11, "lackBlack", 5, 95, false, false, false, true, true, false, false},
        {12, "TB_H", 5, 95, true, false, false, true, true, false, false},
        {15, "R_W", 5, 95, true, false, false, true, true, false, false},
    };
    LedTerminalTable table;
    table.setLegArray(false);
    EXPECT_EQ(table.rows().size(), 12u);
    // Calling setLegArray again on the same table refills it: twelve rows become sixteen, not
    // twenty-eight.
    table.setLegArray(true);
    ASSERT_EQ(table.rows().size(), 16u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const auto& row = table.rows()[std::size_t(c.index)];
        EXPECT_EQ(row.item, c.label); // no string table: the label itself
        EXPECT_EQ(row.limit, 70.5f + float(c.index));
        EXPECT_EQ(row.min, c.min);
        EXPECT_EQ(row.max, c.max);
        EXPECT_FALSE(row.isNGRow());
        EXPECT_EQ(row.itemColor, c.magenta ? led::kTableMagenta : led::kTableBlack);
        // Checks whether a value is present, not what it is. An empty optional gives an empty
        // cell, whereas a present zero is shown as "0.0".
        EXPECT_EQ(row.result.has_value(), c.result);
        EXPECT_EQ(row.result2.has_value(), c.result2);
        EXPECT_EQ(row.resultColor, c.grey1 ? led::kTableLightGrey : led::kTableBlue);
        EXPECT_EQ(row.result2Color, c.grey2 ? led::kTableLightGrey : led::kTableBlue);
        EXPECT_EQ(row.Enable1, c.enable1);
        EXPECT_EQ(row.Enable2, c.enable2);
    }
}

// Follows an edit through its three stages: setLimit changes only the row, myAction3 with tag 1
// copies the rows into ledTerminal and counts an edit, and save_LedTerminalCheckParam writes the
// record to the user defaults.
TEST_F(LedTerminalTableTest, TakingTheLimitsCopiesEveryRowAndCountsOneEditThatTheCloseStoresOnce) {
    LedTerminalTable table;
    table.setLegArray(false);
    // The table refuses a value outside the row's range and keeps the old one.
    struct Edit {
        std::size_t row;
        float value;
        bool taken;
    };
    // The entries run in order on one table, so the accepted values add up to the limits expected
    // later: 5 for row 0, 95 for row 4 and 99 for row 6. Both ends of a range are allowed. NaN has
    // its own entry because it compares false with either bound, so a check that only asked
    // whether a value lies outside would let it in.
    const Edit edits[] = {
        {0, 4.9f, false}, {0, 95.1f, false},  {0, std::numeric_limits<float>::quiet_NaN(), false},
        {0, 5.0f, true},  {6, 0.9f, false},   {6, 99.0f, true},
        {4, 95.0f, true}, {12, 50.0f, false}, // no such row in the short table
    };
    for (const Edit& e : edits) {
        SCOPED_TRACE(e.row);
        // The short table has no row 12, so its old value must not be read. The 0 used in its
        // place is never compared, since the check below is skipped for the same rows.
        const float before = e.row < table.rows().size() ? table.rows()[e.row].limit : 0;
        EXPECT_EQ(table.setLimit(e.row, e.value), e.taken);
        if (e.row < table.rows().size()) {
            EXPECT_EQ(table.rows()[e.row].limit, e.taken ? e.value : before);
        }
    }
    EXPECT_EQ(limitsOf(ledTerminal), limitsOf(ledTerminal_standard)) << "an edit alone changes no limit";

    // The array exists only to give the span an address; its length of 0 makes the selection
    // empty. With no row selected, tag 1 takes the limits.
    const int noSelection[] = {0};
    const auto follow = table.myAction3(1, 0, std::span<const int>(noSelection, 0));
    EXPECT_TRUE(follow.refresh);
    // Four accepted or three distinct rows make no difference here: the count rises once for each
    // taking of the table, not for each edited row.
    EXPECT_EQ(_LimitChangedCount, 1);
    // Starting from the defaults also covers the limits nobody edited: the untouched rows write
    // back the value they were filled with, and limits 12 to 15 have no row in the short table.
    Limits want = limitsOf(ledTerminal_standard);
    want[0] = 5.0f, want[4] = 95.0f, want[6] = 99.0f;
    EXPECT_EQ(limitsOf(ledTerminal), want);

    // The window's close stores the record once; a second close without an edit stores nothing.
    save_LedTerminalCheckParam();
    auto stored = UserDefaults::standard().object(led::kLedTerminalCheckParamKey);
    ASSERT_TRUE(stored && stored->data());
    // Sixteen floats of four bytes make 64. The size has to be asserted before the copy below,
    // which reads that many bytes whatever the stored data holds.
    ASSERT_EQ(stored->data()->bytes.size(), 64u);
    Limits back;
    std::memcpy(back.data(), stored->data()->bytes.data(), 64);
    EXPECT_EQ(back, want);
    // Removing the key makes a second write visible: if the next save stored anything, the key
    // would be back. It stays away, so the first save must have used up the pending edit.
    UserDefaults::standard().remove(led::kLedTerminalCheckParamKey);
    save_LedTerminalCheckParam();
    EXPECT_FALSE(UserDefaults::standard().object(led::kLedTerminalCheckParamKey));
}

// Contrasts tag 2, which resets, with tag 3, which takes the rows. In the short table the reset
// still reaches limits 12 to 15, although they have no rows, while taking the rows leaves them as
// they were.
TEST_F(LedTerminalTableTest, ResetPutsBackTheDefaultsAndTheShortTableAlsoTheTerminalSizes) {
    for (bool sixteen : {false, true}) {
        SCOPED_TRACE(sixteen);
        ledTerminal = editedLimits();
        _LimitChangedCount = 0;
        LedTerminalTable table;
        table.setLegArray(sixteen);
        const auto follow = table.myAction3(2, 0, {});
        EXPECT_TRUE(follow.refresh);
        EXPECT_EQ(limitsOf(ledTerminal), limitsOf(ledTerminal_standard));
        EXPECT_EQ(_LimitChangedCount, 1);
        // The rows must be refilled along with the record. Otherwise the next taking of the table
        // would write the edited limits back over the defaults.
        for (std::size_t n = 0; n < table.rows().size(); ++n)
            EXPECT_EQ(table.rows()[n].limit, limitsOf(ledTerminal_standard)[n]) << n;
    }
    // Tag 3 takes the table as it is: the short table leaves the terminal sizes alone.
    ledTerminal = editedLimits();
    LedTerminalTable table;
    table.setLegArray(false);
    // The rows were filled from the edited limits, so row 1 goes from 71.5 to 20 and is the one
    // limit that should differ after the table is taken.
    table.setLimit(1, 20.0f);
    table.myAction3(3, 0, {});
    Limits want = limitsOf(editedLimits());
    want[1] = 20.0f;
    EXPECT_EQ(limitsOf(ledTerminal), want);
}

// Walks the NG rows through their life: they are added with all three keys, counted by result bit,
// switched between shown and hidden one kind at a time, and removed again. Four of the seven
// objects qualify, being NG LED packages with at least one known bit.
TEST_F(LedTerminalTableTest, NGRowsCountTheSideAndHideAndShowItsNGLedPackagesByKind) {
    OBJ** dust = led(kObjFlagNG, led::kLedDust);
    OBJ** dustLeg = led(kObjFlagNG, led::kLedDust | led::kLedLeg);
    OBJ** crack = led(kObjFlagNG, led::kLedCrack);
    OBJ** notFound = led(kObjFlagNG, led::kLedNotFound);
    OBJ** good = led(0, led::kLedDust);                     // judged good: old bits do not count
    OBJ** noBits = led(kObjFlagNG, 0);                      // NG, but by none of the kinds
    OBJ** chip = led(kObjFlagNG, led::kLedDust, kKindV45C); // another kind with the same word

    LedTerminalTable table;
    table.setLegArray(false);
    const UInt32 all = kKeyMaskOption | kKeyMaskCommand | kKeyMaskShift;
    table.myAction3(101, all, {});
    EXPECT_EQ(table.rows().size(), 12u) << "NG rows only below the sixteen limit rows";
    EXPECT_FALSE(table.ngRowsShown());

    // Option alone switches from twelve limit rows to sixteen, which the NG rows need above them.
    // The nine NG rows then bring the table to 25.
    table.myAction3(101, kKeyMaskOption, {});
    ASSERT_EQ(table.rows().size(), 16u);
    table.myAction3(101, all, {});
    ASSERT_EQ(table.rows().size(), 25u);
    EXPECT_TRUE(table.ngRowsShown());
    // Four objects were hidden with a single map update, and neither the refused press nor the
    // switch to sixteen rows caused one.
    EXPECT_EQ(mapUpdates, 1);

    struct Count {
        const char* name;
        int count;
    };
    // A package counts in every row whose bit it carries. The one with dust and leg adds to both,
    // so the counts sum to 5 for four packages.
    const Count counts[] = {{"_Bubble", 0}, {"_Dust", 2}, {"_Crack", 1}, {"_Liquid", 0}, {"_Lack", 0},
                            {"_Lack2", 0},  {"_Leg", 1},  {"_Leg2", 0},  {"NotFound", 1}};
    for (std::size_t i = 0; i < std::size(counts); ++i) {
        const auto& row = table.rows()[16 + i];
        SCOPED_TRACE(counts[i].name);
        EXPECT_EQ(row.item, counts[i].name);
        EXPECT_TRUE(row.isNGRow());
        // In an NG row the limit is a switch rather than a limit: 0 keeps that kind hidden and 1
        // shows it. The rows therefore start at 0, in step with the packages hidden when they
        // appear.
        EXPECT_EQ(row.limit, 0.0f);
        EXPECT_EQ(row.min, 0.0f);
        EXPECT_EQ(row.result, float(counts[i].count));
        EXPECT_EQ(row.itemColor, counts[i].count ? led::kTableRed : led::kTableBlue);
        EXPECT_EQ(table.cellText(16 + i, LedTerminalColumn::Result), std::to_string(counts[i].count));
    }
    for (OBJ** o : {dust, dustLeg, crack, notFound}) EXPECT_TRUE(fullyHidden(o));
    for (OBJ** o : {good, noBits, chip}) EXPECT_FALSE(hidden(o));

    // Pressed again the rows are not added twice.
    table.myAction3(101, all, {});
    EXPECT_EQ(table.rows().size(), 25u);

    // The dust row switched to shown: the objects with the dust bit come back, the rest stay hidden;
    // the limits are not taken.
    const int dustRow[] = {rowNamed(table, "_Dust")};
    ASSERT_TRUE(table.setLimit(std::size_t(dustRow[0]), 1.0f));
    // Leaves an edit waiting in a limit row. The later checks that ledTerminal still holds the
    // defaults and that no edit was counted would prove nothing without it.
    ASSERT_TRUE(table.setLimit(0, 50.0f));
    const int mapsBefore = mapUpdates;
    const auto follow = table.myAction3(1, 0, dustRow);
    EXPECT_FALSE(follow.refresh);
    EXPECT_FALSE(hidden(dust));
    // This package also carries the leg bit, and the leg row still says hidden. The selected row
    // alone decides: sharing its bit is enough to be shown, whatever the other rows say.
    EXPECT_FALSE(hidden(dustLeg));
    EXPECT_TRUE(fullyHidden(crack));
    EXPECT_TRUE(fullyHidden(notFound));
    EXPECT_EQ(mapUpdates, mapsBefore + 1);
    EXPECT_EQ(_LimitChangedCount, 0);
    EXPECT_EQ(limitsOf(ledTerminal), limitsOf(ledTerminal_standard));

    // Switched back to hidden, they go again.
    ASSERT_TRUE(table.setLimit(std::size_t(dustRow[0]), 0.0f));
    table.myAction3(1, 0, dustRow);
    EXPECT_TRUE(fullyHidden(dust));

    // The "not found" row reaches the objects by bit 0.
    const int notFoundRow[] = {rowNamed(table, "NotFound")};
    ASSERT_TRUE(table.setLimit(std::size_t(notFoundRow[0]), 1.0f));
    table.myAction3(1, 0, notFoundRow);
    EXPECT_FALSE(hidden(notFound));
    EXPECT_TRUE(fullyHidden(crack));

    // Taking the NG rows away shows every NG LED package again.
    table.myAction3(101, kKeyMaskOption, {});
    // From 25 rows, Option alone goes straight to twelve, dropping the NG rows and the four
    // terminal sizes in one press.
    EXPECT_EQ(table.rows().size(), 12u);
    EXPECT_FALSE(table.ngRowsShown());
    for (OBJ** o : {dust, dustLeg, crack, notFound, good, noBits, chip}) EXPECT_FALSE(hidden(o));
}

// A row that counted no packages has nothing to show or hide, so selecting it ends the action
// early: no map update, no refresh and no taking of the limits, even though both its switch and
// limit row 0 were changed.
TEST_F(LedTerminalTableTest, AnNGRowWithACountOfZeroChangesNothingNotEvenTheLimits) {
    OBJ** dust = led(kObjFlagNG, led::kLedDust);
    LedTerminalTable table;
    table.setLegArray(true);
    table.myAction3(101, kKeyMaskOption | kKeyMaskCommand | kKeyMaskShift, {});
    ASSERT_TRUE(table.ngRowsShown());
    const int bubbleRow[] = {rowNamed(table, "_Bubble")};
    ASSERT_EQ(table.rows()[std::size_t(bubbleRow[0])].result, 0.0f);
    ASSERT_TRUE(table.setLimit(std::size_t(bubbleRow[0]), 1.0f));
    ASSERT_TRUE(table.setLimit(0, 50.0f));
    const int mapsBefore = mapUpdates;

    const auto follow = table.myAction3(1, 0, bubbleRow);
    EXPECT_FALSE(follow.refresh);
    EXPECT_EQ(mapUpdates, mapsBefore);
    EXPECT_EQ(_LimitChangedCount, 0);
    EXPECT_EQ(limitsOf(ledTerminal), limitsOf(ledTerminal_standard));
    EXPECT_TRUE(fullyHidden(dust));

    // Not one NG row selected: the table's limits are taken.
    const int two[] = {bubbleRow[0], bubbleRow[0] + 1};
    const int limitRow[] = {0};
    // Tag 1 works as a switch only for exactly one selected NG row. Two NG rows, or one limit row,
    // take the limits instead. The count is cleared on each pass so that each selection must raise
    // it to 1 by itself.
    for (std::span<const int> selection : {std::span<const int>(two), std::span<const int>(limitRow)}) {
        _LimitChangedCount = 0;
        EXPECT_TRUE(table.myAction3(1, 0, selection).refresh);
        EXPECT_EQ(_LimitChangedCount, 1);
        EXPECT_EQ(ledTerminal.topBottom, 50.0f);
    }
    EXPECT_TRUE(fullyHidden(dust)) << "taking limits leaves the hidden objects";

    // The close takes them away and shows the object.
    table.pop_ng_show_hide_flag();
    EXPECT_FALSE(hidden(dust));
    // Closing removes only the NG rows and keeps the sixteen limit rows, unlike the Option press,
    // which returns to twelve.
    EXPECT_EQ(table.rows().size(), 16u);
    const int mapsAfter = mapUpdates;
    table.pop_ng_show_hide_flag();
    EXPECT_EQ(mapUpdates, mapsAfter) << "nothing to take away a second time";
}

TEST_F(LedTerminalTableTest, ShowingOrHidingCarriesOutOnlyForTheNGLedPackagesThatMeetTheMask) {
    struct Case {
        bool show, hide;
        UInt32 startFlags;
        bool hiddenAfter;
    };
    // With neither switch set the flags stay as they were, and with both set the package ends up
    // shown. The case that starts with only one of the two hidden flags makes sure that showing
    // clears a half-set pair too.
    const Case cases[] = {
        {false, false, kObjFlagNG, false},
        {false, false, kObjFlagNG | kObjFlagHidden | kObjFlagHiddenForMoment, true},
        {false, true, kObjFlagNG, true},
        {true, false, kObjFlagNG | kObjFlagHidden | kObjFlagHiddenForMoment, false},
        {true, false, kObjFlagNG | kObjFlagHidden, false},
        {true, true, kObjFlagNG, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.show << c.hide << std::hex << c.startFlags);
        // Drops the objects of the previous case, so that each pass works on just the two packages
        // made below.
        model::resetProgramState();
        // Carries two bits while the mask names one of them: a single shared bit is enough. The
        // other package has only the Lack2 bit, which the Lack mask must not reach.
        OBJ** meets = led(c.startFlags, led::kLedLack | led::kLedBubble);
        OBJ** other = led(c.startFlags, led::kLedLack2);
        ng_show_hide_carryOut(led::kLedLack, c.show, c.hide);
        EXPECT_EQ(fullyHidden(meets), c.hiddenAfter);
        // Together with the line above this rules out a half-set pair: the package has both hidden
        // flags or neither.
        EXPECT_EQ(hidden(meets), c.hiddenAfter);
        EXPECT_EQ((**other).flags, c.startFlags);
        EXPECT_NE((**meets).flags & kObjFlagNG, 0u);
    }
    model::resetProgramState();
}

// The third argument of setTerminalResult selects what is written: 0 fills the first result
// column, 1 the second, and 7 or 9 the first result of that one row.
TEST_F(LedTerminalTableTest, ResultsAreShownToOneDecimalInTheColumnsTheRowsTake) {
    LedTerminalTable table;
    table.setLegArray(true);
    std::vector<float> values(17);
    std::vector<int32_t> ngs(17, 0);
    for (std::size_t n = 0; n < values.size(); ++n) values[n] = 10.0f + float(n) + 0.34f;
    values[0] = 12.34f;
    values[1] = 12.36f;
    values[2] = 12.25f;
    ngs[1] = 1;
    ngs[7] = 1;

    table.setTerminalResult(values, ngs, 0);
    EXPECT_EQ(table.cellText(0, LedTerminalColumn::Result), "12.3");
    EXPECT_EQ(table.cellText(1, LedTerminalColumn::Result), "12.4");
    // The stored result is itself rounded to one decimal, not just its text: 12.34 becomes 12.3
    // and 12.36 becomes 12.4.
    EXPECT_EQ(table.rows()[0].result, 12.3f);
    EXPECT_EQ(table.rows()[1].result, 12.4f);
    EXPECT_EQ(table.rows()[0].resultColor, led::kTableBlue);
    EXPECT_EQ(table.rows()[1].resultColor, led::kTableRed);
    EXPECT_EQ(table.rows()[7].resultColor, led::kTableRed);
    EXPECT_EQ(table.cellText(7, LedTerminalColumn::Result), "17.3");
    EXPECT_EQ(table.cellText(0, LedTerminalColumn::Result2), "0.0") << "the second result is left";
    // These rows take no first result. Their array entries are ignored, the cell stays empty and
    // both columns are greyed.
    for (std::size_t n : {6u, 8u, 11u, 12u, 15u}) {
        SCOPED_TRACE(n);
        EXPECT_EQ(table.cellText(n, LedTerminalColumn::Result), "");
        EXPECT_EQ(table.rows()[n].resultColor, led::kTableLightGrey);
        EXPECT_EQ(table.rows()[n].result2Color, led::kTableLightGrey);
    }

    // A second result: the rows with two results; the liquid limits' second column greyed.
    ngs.assign(17, 0);
    ngs[3] = 1;
    values[3] = 40.06f;
    table.setTerminalResult(values, ngs, 1);
    EXPECT_EQ(table.cellText(3, LedTerminalColumn::Result2), "40.1");
    EXPECT_EQ(table.rows()[3].result2Color, led::kTableRed);
    EXPECT_EQ(table.cellText(0, LedTerminalColumn::Result), "12.3") << "the first result is left";
    EXPECT_EQ(table.cellText(7, LedTerminalColumn::Result2), "");
    EXPECT_EQ(table.rows()[7].result2Color, led::kTableLightGrey);
    // The NG entry for row 7 is 0 by now, so a call that also touched the first column would have
    // turned it blue.
    EXPECT_EQ(table.rows()[7].resultColor, led::kTableRed) << "item 1 leaves the first results";

    // Item 7 or 9: that row's first result alone, as given.
    const led::LedTerminalRow before0 = table.rows()[0];
    values[9] = 3.14f;
    ngs[9] = 0;
    table.setTerminalResult(values, ngs, 9);
    // For a single row the value is kept as it came, so 3.14 is not rounded to 3.1 as the results
    // of item 0 would be.
    EXPECT_EQ(table.rows()[9].result, 3.14f);
    EXPECT_EQ(table.rows()[9].resultColor, led::kTableBlue);
    EXPECT_EQ(table.rows()[0].result, before0.result);
    EXPECT_EQ(table.rows()[0].result2, before0.result2);
}

TEST_F(LedTerminalTableTest, ResultArraysShorterThanTheTableLeaveTheRowsBeyondThem) {
    led(kObjFlagNG, led::kLedDust);
    LedTerminalTable table;
    table.setLegArray(true);
    table.myAction3(101, kKeyMaskOption | kKeyMaskCommand | kKeyMaskShift, {});
    ASSERT_EQ(table.rows().size(), 25u);
    // Copied by value, since the rows themselves are about to be passed over by the calls under
    // test.
    const std::vector<led::LedTerminalRow> ngRows(table.rows().begin() + 16, table.rows().end());

    // The evaluation hands over one entry per limit row and one spare.
    std::vector<float> values(17, 42.0f);
    // Seventeen entries have indices 0 to 16, and row 16 is the first NG row. The spare entry
    // would overwrite its count with 42 and turn it red if the table went by array length alone.
    std::vector<int32_t> ngs(17, 1);
    for (int item : {0, 1, 7}) {
        table.setTerminalResult(values, ngs, item);
        for (std::size_t i = 0; i < ngRows.size(); ++i) {
            EXPECT_EQ(table.rows()[16 + i].result, ngRows[i].result) << item;
            EXPECT_EQ(table.rows()[16 + i].resultColor, ngRows[i].resultColor) << item;
        }
    }
    EXPECT_EQ(table.cellText(0, LedTerminalColumn::Result), "42.0");

    // Fewer entries than rows: only the rows they reach change.
    LedTerminalTable shortTable;
    shortTable.setLegArray(false);
    const float three[] = {1.04f, 2.06f, 3.0f};
    const int32_t none[] = {0, 0, 0};
    shortTable.setTerminalResult(three, none, 0);
    // Index 1 is within the three entries, so 2.06 arrives as "2.1". Index 3 is beyond them and
    // keeps its starting "0.0", as does row 7 when asked for by itself.
    EXPECT_EQ(shortTable.cellText(1, LedTerminalColumn::Result), "2.1");
    EXPECT_EQ(shortTable.cellText(3, LedTerminalColumn::Result), "0.0");
    shortTable.setTerminalResult(three, none, 7);
    EXPECT_EQ(shortTable.cellText(7, LedTerminalColumn::Result), "0.0");
    shortTable.setTerminalResult({}, {}, 0);
    // Row 6 ends up light grey although none of the arrays passed here had an entry for it.
    EXPECT_EQ(shortTable.rows()[6].resultColor, led::kTableLightGrey);
}

TEST_F(LedTerminalTableTest, TheDebugLevelButtonTurnsOnWithOptionAndOffWithoutKeys) {
    struct Case {
        unsigned char start;
        UInt32 keys;
        unsigned char end;
        bool refresh;
    };
    // From level 0, Option gives 1 and Option with Shift gives 2; Command adds nothing. From a
    // level above 0 the press returns to 0, even with Option held. A refresh is asked for exactly
    // when the level changed.
    const Case cases[] = {
        {0, 0, 0, false},
        {0, kKeyMaskShift, 0, false},
        {0, kKeyMaskCommand, 0, false},
        {0, kKeyMaskOption, 1, true},
        {0, kKeyMaskOption | kKeyMaskShift, 2, true},
        {0, kKeyMaskOption | kKeyMaskShift | kKeyMaskCommand, 2, true},
        {1, 0, 0, true},
        {2, kKeyMaskOption, 0, true},
    };
    LedTerminalTable table;
    table.setLegArray(false);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.start) << " keys " << c.keys);
        gShow_bubble_Debug_parts = c.start;
        EXPECT_EQ(table.myAction3(100, c.keys, {}).refresh, c.refresh);
        EXPECT_EQ(gShow_bubble_Debug_parts, c.end);
    }
    EXPECT_EQ(_LimitChangedCount, 0);
}

TEST_F(LedTerminalTableTest, TheLimitRowsSwitchOnlyWithOptionAloneAndThePlistReaderWithOptionCommand) {
    struct Case {
        UInt32 keys;
        std::size_t rowsAfter; // from twelve rows
        bool reader;
    };
    const Case cases[] = {
        {0, 12, false},
        {kKeyMaskShift, 12, false},
        {kKeyMaskCommand, 12, false},
        {kKeyMaskOption | kKeyMaskShift, 12, false},
        {kKeyMaskCommand | kKeyMaskShift, 12, false},
        {kKeyMaskOption, 16, false},
        {kKeyMaskOption | kKeyMaskCommand, 12, true},
        {kKeyMaskOption | kKeyMaskControl, 16, false}, // Control is not read
    };
    // A new table for each case keeps the starting point at twelve rows, as the switch depends on
    // how many rows are there.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        LedTerminalTable table;
        table.setLegArray(false);
        EXPECT_EQ(table.myAction3(101, c.keys, {}).askPlistReader, c.reader);
        EXPECT_EQ(table.rows().size(), c.rowsAfter);
    }
    // Unknown tags do nothing.
    LedTerminalTable table;
    table.setLegArray(false);
    for (int tag : {0, 4, 99, 102}) {
        const auto follow = table.myAction3(tag, kKeyMaskOption, {});
        EXPECT_FALSE(follow.refresh || follow.askPlistReader) << tag;
    }
    EXPECT_EQ(_LimitChangedCount, 0);
}

TEST_F(LedTerminalTableTest, ThePlistReaderPrintsTheStoredLimitsOfAFile) {
    const auto folder = folders::path(folders::Folder::Temporary);
    std::filesystem::create_directories(folder);
    const std::string withLimits = (folder / "limits.plist").string();
    const std::string without = (folder / "other.plist").string();
    plist::Data data;
    // Three values instead of sixteen, one of them negative: the reader prints whatever whole
    // floats the data holds, without checking count or range. With the two extra bytes there are
    // 14, which still gives three lines.
    const float limits[] = {25.5f, -1.25f, 3.0f};
    data.bytes.resize(sizeof limits + 2); // a stray tail shorter than one value is not printed
    std::memcpy(data.bytes.data(), limits, sizeof limits);
    plist::Dict dict;
    dict[led::kLedTerminalCheckParamKey] = plist::Value(data);
    ASSERT_TRUE(plist::writeFile(withLimits, plist::Value(dict)));
    plist::Dict otherDict;
    otherDict["something"] = plist::Value(1);
    ASSERT_TRUE(plist::writeFile(without, plist::Value(otherDict)));

    testing::internal::CaptureStdout();
    led::printLedTerminalPlist(withLimits);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "\n0:\t25.500000\n1:\t-1.250000\n2:\t3.000000\n*** end of plist ***\n\n");
    // A readable file without the key and a path with no file both print nothing at all, not even
    // the closing line.
    for (const std::string& path : {without, (folder / "missing.plist").string()}) {
        testing::internal::CaptureStdout();
        led::printLedTerminalPlist(path);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << path;
    }
}

TEST_F(LedTerminalTableTest, RecordIndicesOutsideTheSixteenLimitsAreIgnoredAndReadAsZero) {
    LedTerminal t = ledTerminal_standard;
    // Takes the nearest index on either side of the valid 0 to 15 and one far beyond. Writing 99
    // first means that a stray write would show up when reading back or in the comparison of the
    // whole record.
    for (int index : {-1, 16, 1000}) {
        setLedTerminalValue(99.0f, &t, index);
        EXPECT_EQ(getLedTerminalValue(&t, index), 0.0f) << index;
    }
    EXPECT_EQ(limitsOf(t), limitsOf(ledTerminal_standard));
    setLedTerminalValue(44.0f, &t, 15);
    EXPECT_EQ(t.R_W, 44.0f);
    // Index 13 still reads its default after the write to 15, so the setter changed only the limit
    // it was given.
    EXPECT_EQ(getLedTerminalValue(&t, 13), 35.0f);
}

TEST_F(LedTerminalTableTest, TheItemColumnIsTintedByTheGroupOfTheLimit) {
    struct Case {
        int row;
        std::optional<led::LedRgb> colour;
    };
    const led::LedRgb blue{173 / 255.0f, 206 / 255.0f, 212 / 255.0f};
    const led::LedRgb yellow{1, 1, 127.5f / 255.0f};
    const led::LedRgb rose{212 / 255.0f, 199 / 255.0f, 199 / 255.0f};
    const led::LedRgb grey{0.9f, 0.9f, 0.9f};
    // Tests both ends of each group: 0 to 5, 6 to 9, 10 to 11 and 12 to 15. The NG rows from 16 on
    // and a negative row get no tint.
    const Case cases[] = {{0, blue},          {5, blue},          {6, yellow},       {9, yellow},
                          {10, rose},         {11, rose},         {12, grey},        {15, grey},
                          {16, std::nullopt}, {24, std::nullopt}, {-1, std::nullopt}};
    for (const Case& c : cases) EXPECT_EQ(led::ledTerminalItemBackground(c.row), c.colour) << c.row;
}

} // namespace q7n::test::ledtable
