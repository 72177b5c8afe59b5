// The NC position edit's record operations and corner model: flips and turns of records, the OK
// step's angle signs, the size text, the marker cycle of Control-clicks, the corner regions and the
// point conversion through taught corners and a taught centre, and the window's open flag.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "machine/robo_mk_edit.h"
#include "model/objects/tests/store_fixture.h"
#include "model/turns/turn_geometry.h"
#include "platform/toolbox/memory.h"
#include "teach/nc_pos_edit.h"
#include "teach/teach_hooks.h"
#include "tests/support/command_buttons_stand_in.h"

namespace q7n::test {
namespace {

using namespace q7n::teach;

// A position edit test needs no more than a place and an angle. Records made from it have marker 0
// and selection state 0 until a test sets them through at().
struct PosRecord {
    SInt32 x, y, angle;
};

// The position edit keeps much of its state in globals: the form, the flip and turn counts and the
// taught centre. SetUp() therefore resets them before each test, and the tests read them directly
// after an operation.
class NCPosEditTest : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        resetNCPosEditForms();
        gNC_step90 = 0;
        gHasCenter = 0;
        gCenterDiff[0] = gCenterDiff[1] = 0;
    }
    void TearDown() override {
        if (records) DisposeHandle(records);
        records = nullptr;
        StoreTest::TearDown();
    }
    // Frees the handle of an earlier call, so references obtained through at() must not be kept
    // across it.
    void make(std::initializer_list<PosRecord> list) {
        if (records) DisposeHandle(records);
        records = NewHandleClear(Size(list.size() * kNCFormatSize));
        NCFormat* r = ncRecords(records);
        for (const PosRecord& p : list) {
            r->x = p.x;
            r->y = p.y;
            r->angle = p.angle;
            // The pointer difference is the record's index, so the symbols count from R1.
            std::snprintf(r->symbol, sizeof r->symbol, "R%d", int(r - ncRecords(records)) + 1);
            ++r;
        }
    }
    // Goes through the handle anew on each call and so follows a handle replaced by make(). The
    // index is not checked against the record count.
    NCFormat& at(long i) { return ncRecords(records)[i]; }

    Handle records = nullptr;
    // Hooks a test installs may capture its local variables by reference, so they must not stay
    // installed once the test is over.
    hooks::Hooks<TeachHooks>::Scoped teachScope;
    hooks::Hooks<machine::RoboMKEditHooks>::Scoped hiliteScope;
};

TEST_F(NCPosEditTest, FlipsMirrorPointsAndAngles) {
    struct Case {
        SInt32 angle, afterH, afterV;
    };
    // Horizontal: 360 - a above 0, else -a. Vertical: 180 - a brought into 0..359.
    const Case cases[] = {{0, 0, 180},     {90, 270, 90},  {180, 180, 0},
                          {200, 160, 340}, {270, 90, 270}, {45, 315, 135}};
    for (const Case& c : cases) {
        make({{1200, -3400, c.angle}, {0, 0, c.angle}});
        // Set so that the check after the flip can show that flipping drops the selection.
        at(0).selState = 1;
        EXPECT_FALSE(ncFlipHorizontal(records)) << "an NC-form window never locks the turn";
        EXPECT_EQ(at(0).x, -1200);
        EXPECT_EQ(at(0).y, -3400);
        EXPECT_EQ(at(0).angle, c.afterH) << c.angle;
        EXPECT_EQ(at(0).selState, 0);
        make({{1200, -3400, c.angle}});
        ncFlipVertical(records);
        EXPECT_EQ(at(0).x, 1200);
        EXPECT_EQ(at(0).y, 3400);
        EXPECT_EQ(at(0).angle, c.afterV) << c.angle;
    }
    EXPECT_EQ(gNCPosEdit_Win_form2, 0);
    EXPECT_EQ(gNCPosEdit_Win_H, 0);
}

TEST_F(NCPosEditTest, FlipsOfASwitchedGerberFormCountAndLockTheTurnUntilOneWasMade) {
    make({{100, 100, 0}});
    // The second form value moves with each operation in this test: 2, then 1 after the flip, 3
    // after the turn and 2 after the next flip. A flip answers true while the turn is to be
    // locked, which is the case just until the first turn.
    gNCPosEdit_Win_form2 = 2;
    EXPECT_TRUE(ncFlipHorizontal(records));
    EXPECT_EQ(gNCPosEdit_Win_form2, 1);
    EXPECT_EQ(gNCPosEdit_Win_H, 1);
    ncTurn90(records, true);
    EXPECT_EQ(gNCPosEdit_Win_form2, 3);
    EXPECT_EQ(gNCPosEdit_Win_roll, 90);
    EXPECT_FALSE(ncFlipVertical(records)) << "after a turn the turn button stays";
    EXPECT_EQ(gNCPosEdit_Win_form2, 2);
    EXPECT_EQ(gNCPosEdit_Win_V, 1);
    // By now a turn has been made, so this flip must answer false as well. It also takes the
    // horizontal flag from 1 back to 0.
    EXPECT_TRUE(ncFlipHorizontal(records) == false);
    EXPECT_EQ(gNCPosEdit_Win_H, 0) << "two horizontal flips cancel";
}

TEST_F(NCPosEditTest, TurnsAboutTheMiddleOfTheRecordsAndAlwaysAddNinetyToTheAngles) {
    // Middle of (0..2000, 0..1000) is (1000, 500); the empty record (0, 0) stays where it is.
    for (bool clockwise : {true, false}) {
        // The records cover a far corner, an angle that wraps, an empty record, the middle itself
        // and an angle above 270. The empty record carries 45 degrees so that a turn applied to it
        // by mistake would show.
        make({{2000, 1000, 0}, {0, 1000, 270}, {0, 0, 45}, {1000, 500, 300}, {1000, 0, 0}});
        // make() does not touch the roll count. Starting from 0, the clockwise turn gives 90 and
        // the other one 270, which is -90 brought into range.
        gNCPosEdit_Win_roll = 0;
        ncTurn90(records, clockwise);
        LongPoint expected{2000, 1000};
        // rollPoint2 changes its point in place through pointers to long, so the coordinates are
        // copied out of the LongPoint first.
        long ex = expected.h, ey = expected.v;
        rollPoint2(1000, 500, clockwise ? 90.0 : 270.0, &ex, &ey);
        EXPECT_EQ(at(0).x, ex) << clockwise;
        EXPECT_EQ(at(0).y, ey) << clockwise;
        // The angle grows by 90 in both directions although the points move opposite ways; 300
        // becomes 390 and wraps to 30.
        EXPECT_EQ(at(0).angle, 90) << clockwise;
        EXPECT_EQ(at(1).angle, 0) << "270 + 90 wraps";
        EXPECT_EQ(at(2).x, 0);
        EXPECT_EQ(at(2).angle, 45) << "an empty record is not turned";
        EXPECT_EQ(at(3).x, 1000) << "the middle stays";
        EXPECT_EQ(at(3).angle, 30);
        EXPECT_EQ(gNCPosEdit_Win_roll, clockwise ? 90 : 270);
    }
    // The two directions put a corner point on opposite sides of the middle.
    make({{2000, 1000, 0}, {0, 1, 0}});
    Handle other = NewHandleClear(Size(2 * kNCFormatSize));
    // The copy must be made before the first turn, so that both directions start from the same
    // points. The second record is (0, 1) because (0, 0) would count as empty and not widen the
    // extent to a middle of (1000, 500).
    std::memcpy(*other, *records, 2 * kNCFormatSize);
    ncTurn90(records, true);
    ncTurn90(other, false);
    // Measured from the middle, the two results must be each other's negative.
    EXPECT_EQ(at(0).x - 1000, -(ncRecords(other)[0].x - 1000));
    EXPECT_EQ(at(0).y - 500, -(ncRecords(other)[0].y - 500));
    DisposeHandle(other);
}

TEST_F(NCPosEditTest, OKNegatesTheAnglesOnlyWithTheClockwiseBoxOff) {
    for (bool clockwise : {true, false}) {
        make({{100, 200, 90}, {300, 400, -30}, {0, 0, 45}});
        NCPosModel model;
        model.records = records;
        // The model has no corners here, so finishing changes the angles alone. With the box off
        // 90 becomes -90 and -30 becomes 30.
        model.finishOK(clockwise);
        EXPECT_EQ(at(0).angle, clockwise ? 90 : -90);
        EXPECT_EQ(at(1).angle, clockwise ? -30 : 30);
        EXPECT_EQ(at(0).x, 100) << "without corners the points stay";
    }
    // With argument 1 the answer depends on the forms: form 0 gives 1, form 2 gives 2, and a
    // second form of 3 wins over form 2. Argument 2 gives 0.
    gNCPosEdit_Win_form = 0;
    EXPECT_EQ(ncPosEditResult(1), 1);
    EXPECT_EQ(ncPosEditResult(2), 0);
    gNCPosEdit_Win_form = 2;
    EXPECT_EQ(ncPosEditResult(1), 2);
    gNCPosEdit_Win_form2 = 3;
    EXPECT_EQ(ncPosEditResult(1), 3);
}

TEST_F(NCPosEditTest, SizeTextAndTheNinetyDegreeLock) {
    make({{-1200, 3400, 0}, {-300, 1400, 90}, {0, 0, 45}});
    // One millimetre is 100 record units: -300 less -1200 is 900 units, or 9.00 mm, and 3400 less
    // 1400 gives 20.00 mm. The empty record would otherwise stretch the width to 12.00.
    EXPECT_EQ(ncSizeText(records), "Width 9.00   Height 20.00 (mm)")
        << "X all negative: the largest minus the smallest, not 0 minus the smallest";
    EXPECT_FALSE(ncAllAnglesStep90(records)) << "the empty record's angle counts";
    make({{-1200, -3400, 0}, {-300, -1400, 90}});
    EXPECT_EQ(ncSizeText(records), "Width 9.00   Height 20.00 (mm)") << "CAD Y negative too";
    make({{0, 0, 0}});
    EXPECT_EQ(ncSizeText(records), "Width 0.00   Height 0.00 (mm)") << "no part, no size";
    make({{100, 100, 0}, {200, 200, 90}, {300, 300, 180}, {400, 400, 270}});
    EXPECT_TRUE(ncAllAnglesStep90(records));
    // No records means no angle that breaks the rule, so the answer is true.
    EXPECT_TRUE(ncAllAnglesStep90(nullptr));
    make({{100, 100, 45}});
    EXPECT_FALSE(ncAllAnglesStep90(records));
}

TEST_F(NCPosEditTest, ControlClicksCycleMainSubAndThirdMarker) {
    make({{1000, 1000, 0}, {60000, 1000, 0}, {60000, 50000, 0}, {30000, 30000, 0}});
    NCPosModel model;
    model.records = records;
    model.layout(NSMakeRect(0, 0, 400, 300));
    // A Control-click sets a marker just on a record that is already selected; without this the
    // clicks below would select instead.
    for (long i = 0; i < 4; ++i) at(i).selState = 1;
    // Main and sub on opposite corners, the third on a corner between them: the layout check
    // accepts it.
    model.mouseDown(0, kNCControl, false, true);
    model.mouseDown(2, kNCControl, false, true);
    model.mouseDown(1, kNCControl, false, true);
    EXPECT_EQ(at(0).marker, -1);
    EXPECT_EQ(at(2).marker, -2);
    EXPECT_EQ(at(1).marker, -3);
    // Record 3 is selected too, so its marker stays 0 because all three markers are given out, not
    // for want of a selection.
    model.mouseDown(3, kNCControl, false, true);
    EXPECT_EQ(at(3).marker, 0) << "no fourth marker";
    // Clicking the sub clears the sub and the third; the main clears all.
    model.mouseDown(2, kNCControl, false, true);
    EXPECT_EQ(at(1).marker, 0);
    EXPECT_EQ(at(2).marker, 0);
    EXPECT_EQ(at(0).marker, -1);
    // The sub is set again so that the click on the main has another marker to clear besides its
    // own.
    model.mouseDown(2, kNCControl, false, true);
    ASSERT_EQ(at(2).marker, -2);
    model.mouseDown(0, kNCControl, false, true);
    for (long i = 0; i < 4; ++i) EXPECT_EQ(at(i).marker, 0);
    // A record that is not selected, or the Gerber form, leaves the markers alone.
    at(0).selState = 0;
    model.mouseDown(0, kNCControl, false, true);
    EXPECT_EQ(at(0).marker, 0);
    EXPECT_EQ(at(0).selState, 1) << "a plain selection instead";
    // The last argument is false here, which stands for the Gerber form.
    model.mouseDown(1, kNCControl, false, false);
    EXPECT_EQ(at(1).marker, 0);
}

TEST_F(NCPosEditTest, LayoutPlacesMarksMirroredAndSearchFindsThem) {
    make({{0, 100, 0}, {1000, 100, 90}, {500, 600, 0}, {0, 0, 0}});
    NCPosModel model;
    model.records = records;
    gNC_step90 = 1;
    const std::vector<NCMark> marks = model.layout(NSMakeRect(0, 0, 420, 220));
    ASSERT_EQ(marks.size(), 3u) << "the empty record is not drawn";
    // X is mirrored: the smallest X is drawn at the right.
    EXPECT_GT(marks[0].box.origin.x, marks[1].box.origin.x);
    // The first record has 0 degrees and the second 90, so comparing the sides of their boxes
    // shows the angle reaching the drawing.
    EXPECT_GT(marks[0].box.size.width, marks[0].box.size.height) << "0 degrees lies";
    EXPECT_LT(marks[1].box.size.width, marks[1].box.size.height) << "90 degrees stands";
    EXPECT_EQ(model.chipSize, 12.0f) << "0 means 12";
    for (const NCMark& m : marks) {
        const NSPoint centre{m.box.origin.x + m.box.size.width / 2, m.box.origin.y + m.box.size.height / 2};
        // Takes the centre of each drawn box back to a record. The mark's own index is compared,
        // because skipped empty records can make the position in the list differ from the record
        // number.
        EXPECT_EQ(model.search(centre), m.index);
    }
    EXPECT_EQ(model.search(NSMakePoint(-50, -50)), -1);
    // The marks are returned by value, so the changed view shows up in a new layout and not in the
    // earlier list. Lying and standing change places.
    model.setViewHV(1);
    const std::vector<NCMark> standing = model.layout(NSMakeRect(0, 0, 420, 220));
    EXPECT_LT(standing[0].box.size.width, standing[0].box.size.height);
    EXPECT_GT(standing[1].box.size.width, standing[1].box.size.height);
}

class NCCornerTest : public NCPosEditTest {
protected:
    // Records spanning (0..10000, 0..8000) with corners made by hand.
    void corners(float dx, float dy) {
        // The low corner is (1, 1), since (0, 0) would make an empty record that does not count
        // towards the extent.
        make({{1, 1, 0}, {10000, 8000, 0}, {5000, 4000, 0}, {2000, 7000, 0}});
        model.records = records;
        model.layout(NSMakeRect(0, 0, 400, 300));
        // Corner order is high X and high Y, low X and high Y, low X and low Y, high X and low Y.
        // The numbers WhichCorner() answers follow the same order.
        const float at[4][2] = {{10000, 8000}, {1, 8000}, {1, 1}, {10000, 1}};
        std::array<NCPointCorner, 4> k;
        // A corner holds its place among the records followed by the taught place. All four get
        // the same shift, so a point between them is expected to move by exactly that shift.
        for (int c = 0; c < 4; ++c) k[c] = {at[c][0], at[c][1], at[c][0] + dx, at[c][1] + dy, 1};
        model.pointCorner = k;
    }
    NCPosModel model;
};

TEST_F(NCCornerTest, CornerRegionsAndTheCentre) {
    corners(0, 0);
    struct Case {
        long x, y;
        int corner;
        UInt8 centre;
    };
    // The middle is near (5000, 4000). A point 600 to its right still lies in the centre region,
    // while (5001, 3000), 1000 below it, does not. The corner is answered in both cases.
    const Case cases[] = {{9000, 7000, 0, 0}, {100, 7000, 1, 0},  {100, 100, 2, 0},  {9000, 100, 3, 0},
                          {5600, 4200, 0, 1}, {4800, 3900, 2, 1}, {5001, 3000, 3, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(model.WhichCorner(c.x, c.y), c.corner) << c.x << "," << c.y;
        // WhichCorner() leaves this flag behind as a second result, so it must be read before the
        // next call.
        EXPECT_EQ(isCenter, c.centre) << c.x << "," << c.y;
    }
}

TEST_F(NCCornerTest, ConversionThroughCornersAndCentre) {
    corners(100, -50);
    LongPoint p{2000, 7000};
    // The remapping truncates toward zero, so results may lie one unit short.
    ASSERT_TRUE(model.ConvertPoint(&p));
    EXPECT_NEAR(p.h, 2100, 1);
    EXPECT_NEAR(p.v, 6950, 1);
    // A centre taught 40 units off the corners' shift: the middle follows it, the corners keep
    // their own shift.
    gHasCenter = 1;
    // Together with the corner shift of (100, -50) this puts the centre 40 units further on both
    // axes: 140 = 100 + 40 and -10 = -50 + 40. The middle (5000, 4000) therefore goes to (5140,
    // 3990).
    gCenterDiff[0] = 140;
    gCenterDiff[1] = -10;
    LongPoint middle{5000, 4000};
    ASSERT_TRUE(model.ConvertPoint(&middle));
    EXPECT_NEAR(middle.h, 5140, 1);
    EXPECT_NEAR(middle.v, 3990, 1);
    LongPoint corner{10000, 8000};
    ASSERT_TRUE(model.ConvertPoint(&corner));
    EXPECT_NEAR(corner.h, 10100, 1);
    EXPECT_NEAR(corner.v, 7950, 1);
    LongPoint outside{20000, 4000};
    // X 20000 lies beyond the corners' 10000. A failed conversion answers false and leaves the
    // point as it was, so a caller can go on using it.
    EXPECT_FALSE(model.ConvertPoint(&outside));
    EXPECT_EQ(outside.h, 20000);
    // The fix step converts every non-empty record and negates its angle.
    at(2).angle = 90;
    // The taught centre is still in force, so the record at (5000, 4000) moves by the centre's 140
    // and not by the corners' 100.
    model.ConvertPoint_Fix();
    EXPECT_NEAR(at(2).x, 5140, 1);
    EXPECT_EQ(at(2).angle, -90);
    model.pointCorner.reset();
    LongPoint none{2000, 7000};
    EXPECT_FALSE(model.ConvertPoint(&none)) << "no corners: nothing mapped";
}

TEST_F(NCPosEditTest, OpenFlagIsClearedOnEveryWayOut) {
    make({{100, 100, 0}});
    // No window registered: the opening answers 0 and a later one is not refused.
    EXPECT_EQ(Open_NCPosEdit_Win(records), 0);
    EXPECT_EQ(one_opend, 0);
    std::vector<short> buttons;
    // Starts at a value the opening does not answer, so a 0 afterwards shows that the hook really
    // ran.
    int nested = -1;
    q7n::test::CommandButtonsStandIn commandRow;
    commandRow.onHilite = [&](short number, short) { buttons.push_back(number); };
    teachHooks().open_NCPosEdit_Win = [&](Handle h) {
        EXPECT_EQ(h, records);
        EXPECT_EQ(nchd, records);
        // Opens again from inside the hook, while the flag is still set. A refusal answers 0
        // before reaching the hook; otherwise this call would recurse without end.
        nested = Open_NCPosEdit_Win(h);
        return short(1);
    };
    EXPECT_EQ(Open_NCPosEdit_Win(records), 1);
    EXPECT_EQ(nested, 0) << "a second opening while open is refused";
    EXPECT_EQ(one_opend, 0);
    // Two button changes in this order belong to the one successful opening. The refused nested
    // call adds none.
    EXPECT_EQ(buttons, (std::vector<short>{3, 1}));
}

} // namespace
} // namespace q7n::test
