// The automatic cell arrangement on a side of chips taught one field each, as an NC import leaves
// them: which objects block it, the questions and their answers, the objects kept out, and the
// menu reset after a cell optimisation.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "editor/boardview/cell_capture.h"
#include "editor/boardview/tests/boardview_fixture.h"
#include "editor/tools/edit/auto_deal.h"
#include "model/objects/obj_info.h"
#include "model/objects/obj_lists.h"
#include "model/objects/undo.h"
#include "platform/system/tests/scripted_presenter.h"
#include "tests/support/scoped_value.h"
#include "tests/support/test_support.h"

namespace q7n::test {
namespace {

using namespace q7n::edit;

// Resolution 500: one pixel is 2 board units, so chips 200 units apart lie 100 pixels apart and
// several fit one 640 x 480 field.
constexpr long kPitch = 200;
// Move point of column 0, row 0. With kPitch a chip at column 3, row 1 is taught at h 20600, v
// 30200.
constexpr LongPoint kFirst{20000, 30000};

// Buttons of the two questions, by position.
constexpr int kOkOrOptimize = 0;
// Cancel is the second button of both questions, so one index serves the two-button and the
// three-button panel.
constexpr int kCancel = 1;
// Exists only in the three-button panel, which is shown when no visible object has to be kept out.
constexpr int kOptimizeWithComment = 2;

// Fixture whose objects live in the global program state. The scripted operator must be given its
// answer before the call that asks, and the panels it has shown pile up in op.shown until the test
// ends.
class AutoDealTest : public BoardViewTest {
protected:
    // The members below are constructed before SetUp runs, so the two worlds are set to null again
    // once the base class has finished its own setup.
    void SetUp() override {
        BoardViewTest::SetUp();
        gWorld = nullptr;
        gVDWorld = nullptr;
    }
    // A chip taught at its own move point, its frame in the middle of the field.
    OBJ** chip(int column, int row, UInt32 flags = 0) {
        // The frame is top 230, left 305, bottom 250, right 335, so its centre is h 320, v 240,
        // the middle of a 640 x 480 field. Each chip gets a stamp number of its own from the
        // running counter.
        OBJ** o = newObj();
        (**o).kind = kKindCHIP;
        (**o).stampNo = SInt16(++made);
        (**o).rect = Rect{230, 305, 250, 335};
        (**o).moveX = kFirst.h + kPitch * column;
        (**o).moveY = kFirst.v + kPitch * row;
        (**o).flags = flags;
        return o;
    }
    // A row of n chips, the first one the NC object (not joined to a stamp yet) when asked.
    std::vector<OBJ**> row(int n, int ncObjects = 0) {
        // Four chips go in each line of the grid before the next begins: index 9 lands in column
        // 1, row 2, at h 20200, v 30400. All move points therefore differ at the start.
        std::vector<OBJ**> out;
        for (int i = 0; i < n; ++i)
            out.push_back(chip(i % 4, i / 4, i < ncObjects ? UInt32(kObjFlagPlacementPoint) : 0u));
        return out;
    }
    // Equal points collapse in the set, so its size is the number of different cell positions. A
    // size smaller than the number of objects proves that at least two of them now share a move
    // point.
    static std::set<std::pair<long, long>> movePoints(const std::vector<OBJ**>& objects) {
        std::set<std::pair<long, long>> out;
        for (OBJ** o : objects) out.emplace(long((**o).moveX), long((**o).moveY));
        return out;
    }
    static LongPoint movePoint(OBJ** o) { return LongPoint{(**o).moveX, (**o).moveY}; }

    int made = 0;
    // Must stay declared before op, which is constructed from it.
    FakeClock clock;
    ScriptedOperator op{clock};
    hooks::Hooks<boardview::CellCaptureHooks>::Scoped cellScope;
    hooks::Hooks<AutoDealHooks>::Scoped autoDealScope;
    ScopedValue<GWorldPtr> world{gWorld, nullptr};
    ScopedValue<GWorldPtr> vdWorld{gVDWorld, nullptr};
    // Starts the change mark at 0, so that a 1 read later comes from the tested call.
    ScopedValue<short> changes{upeddata, 0};
};

TEST_F(AutoDealTest, WhatTakesPartAndWhatBlocks) {
    struct Case {
        const char* what;
        UInt32 flags;
        Rect frame;
        // Excluded objects are also counted as visible: a visible NC object gives 3 and 1, while a
        // hidden one drops out of both counts and gives 2 and 0.
        long visible, excluded;
    } cases[] = {
        {"placed chip", 0, {230, 305, 250, 335}, 3, 0},
        {"NC object", kObjFlagPlacementPoint, {230, 305, 250, 335}, 3, 1},
        {"empty frame", 0, {230, 305, 230, 335}, 3, 1},
        {"frame turned inside out", 0, {250, 335, 230, 305}, 3, 1},
        {"hidden NC object never blocks",
         kObjFlagPlacementPoint | kObjFlagHidden,
         {230, 305, 250, 335},
         2,
         0},
        {"hidden empty frame never blocks", kObjFlagHidden, {0, 0, 0, 0}, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without the reset, the objects of the earlier cases would still be counted in this one.
        model::resetProgramState();
        row(2);
        OBJ** o = chip(3, 3, c.flags);
        (**o).rect = c.frame;
        // Neither count can be -1, so the checks also show that both outputs are written when the
        // right value is 0.
        long n = -1, x = -1;
        EXPECT_EQ(edit::possibleAutoDeal(&n, &x), c.excluded == 0);
        EXPECT_EQ(n, c.visible);
        EXPECT_EQ(x, c.excluded);
        // The entry point in the files namespace has to give the same verdict as the one that
        // reports the counts.
        EXPECT_EQ(files::possibleAutoDeal(), c.excluded == 0);
    }
}

TEST_F(AutoDealTest, OneNCObjectAmongTenIsKeptOutOfTheArrangementItAsksFor) {
    const std::vector<OBJ**> objects = row(10, 1);
    OBJ** nc = objects[0];
    const std::vector<OBJ**> others(objects.begin() + 1, objects.end());
    const LongPoint ncPoint = movePoint(nc);
    const Rect ncFrame = (**nc).rect;
    // Nine different points are the baseline for the later check that fewer remain.
    ASSERT_EQ(movePoints(others).size(), 9u);

    op.answer(kOkOrOptimize);
    // 7 is neither result, so reading 0 afterwards proves that the call wrote the flag.
    UInt8 done = 7;
    // False does not mean that nothing was done: it is also the result after Cancel and after a
    // full arrangement. True is returned when there was nothing to ask.
    EXPECT_FALSE(autoDeal_Partly(&done));
    EXPECT_EQ(done, 0) << "only a full arrangement sets the flag";
    ASSERT_EQ(op.shown.size(), 1u);
    EXPECT_NE(op.shown[0].message.find("Of 10 visible objects, 1 cannot"), std::string::npos)
        << op.shown[0].message;
    ASSERT_EQ(op.shown[0].buttons.size(), 2u);
    EXPECT_EQ(op.shown[0].buttons[0].title, "Ok");
    EXPECT_EQ(op.shown[0].buttons[1].title, "Cancel");

    EXPECT_LT(movePoints(others).size(), 9u) << "the nine placed chips were gathered";
    for (OBJ** o : others) EXPECT_TRUE((**o).flags & kObjFlagActiveCell);
    EXPECT_EQ((**nc).flags & (kKeptOutOfArrangement | kObjFlagActiveCell), 0u) << "visible and unarranged";
    EXPECT_EQ(movePoint(nc).h, ncPoint.h);
    EXPECT_EQ(movePoint(nc).v, ncPoint.v);
    EXPECT_TRUE(EqualRect(&(**nc).rect, &ncFrame));
    // One mark for the whole run, although nine objects changed.
    EXPECT_EQ(upeddata, 1);
}

TEST_F(AutoDealTest, CancelLeavesEveryObjectAsItWas) {
    // Without an NC object the three-button question appears, with one the two-button question;
    // Cancel has to be harmless in both.
    for (int ncObjects : {0, 1}) {
        SCOPED_TRACE(ncObjects);
        model::resetProgramState();
        const std::vector<OBJ**> objects = row(6, ncObjects);
        const auto before = movePoints(objects);
        op.answer(kCancel);
        UInt8 done = 0;
        EXPECT_FALSE(autoDeal_Partly(&done));
        EXPECT_EQ(done, 0);
        EXPECT_EQ(movePoints(objects), before);
        // The placement bit is masked out because the NC object had it from the start; any other
        // bit would be a trace of the cancelled run.
        for (OBJ** o : objects) EXPECT_EQ((**o).flags & ~kObjFlagPlacementPoint, 0u);
        EXPECT_EQ(upeddata, 0);
    }
    EXPECT_EQ(op.shown.size(), 2u);
}

TEST_F(AutoDealTest, NothingToAskWhenEveryVisibleObjectIsAnNCObject) {
    // With 0 the side holds just the hidden chip, with 3 there are visible objects but none that
    // could be arranged. No answer is scripted, since no panel may appear.
    for (int n : {0, 3}) {
        SCOPED_TRACE(n);
        model::resetProgramState();
        const std::vector<OBJ**> objects = row(n, n);
        chip(5, 5, kObjFlagHidden); // a hidden placed chip does not count
        UInt8 done = 7;
        EXPECT_TRUE(autoDeal_Partly(&done));
        EXPECT_EQ(done, 0);
        EXPECT_TRUE(op.shown.empty());
        for (OBJ** o : objects) EXPECT_EQ((**o).flags, kObjFlagPlacementPoint);
    }
}

TEST_F(AutoDealTest, TheFullArrangementWithOrWithoutNamesIntoComments) {
    struct Case {
        const char* what;
        int answer;
        bool intoComments;
    } cases[] = {
        {"Optimize", kOkOrOptimize, false},
        {"Opt.+Comment", kOptimizeWithComment, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        model::resetProgramState();
        upeddata = 0;
        const std::vector<OBJ**> objects = row(6);
        for (auto [o, name] : {std::pair{objects[0], "R1"}, std::pair{objects[1], "R2"}}) {
            ASSERT_TRUE(setBeginningDay(o));
            ASSERT_TRUE(setObjName(o, name));
        }
        // Panels from the previous case are still in op.shown, so the new one is counted from
        // here.
        const std::size_t shown = op.shown.size();
        op.answer(c.answer);
        UInt8 done = 0;
        EXPECT_FALSE(autoDeal_Partly(&done));
        EXPECT_EQ(done, 1);
        ASSERT_EQ(op.shown.size(), shown + 1);
        const auto& panel = op.shown.back();
        ASSERT_EQ(panel.buttons.size(), 3u);
        EXPECT_EQ(panel.buttons[0].title, "Optimize");
        EXPECT_EQ(panel.buttons[1].title, "Cancel");
        EXPECT_EQ(panel.buttons[2].title, "Opt.+Comment");
        EXPECT_LT(movePoints(objects).size(), 6u);
        for (auto [o, name] : {std::pair{objects[0], "R1"}, std::pair{objects[1], "R2"}}) {
            // Zero-filled, so that an object without a comment compares equal to the empty string.
            char comment[64] = {};
            EXPECT_EQ(bool(getObjComment(o, comment)), c.intoComments);
            EXPECT_STREQ(comment, c.intoComments ? name : "");
        }
        // The names are moved, not copied: with the comment option no object name is left, without
        // it the names stay.
        EXPECT_EQ(getObjNameCount() == 0, c.intoComments);
        EXPECT_EQ(upeddata, 1);
    }
}

// The user hid a chip that has lost its frame and an NC object: both stay hidden after an
// arrangement that kept them out; the NC object the user left visible is visible again.
TEST_F(AutoDealTest, KeptOutObjectsGetBackTheirOwnHiddenBits) {
    // The flags serve both as the starting state and as the expected state after the run. The last
    // case already carries the kept-out bits beforehand, so an arrangement that simply cleared
    // them from every object at the end would fail here.
    struct Kept {
        const char* what;
        UInt32 flags;
        bool emptyFrame;
    } kept[] = {
        {"visible NC object", kObjFlagPlacementPoint, false},
        {"user-hidden NC object", kObjFlagPlacementPoint | kObjFlagHidden, false},
        {"user-hidden empty frame", kObjFlagHidden, true},
        {"tact-simulation hidden NC object", kObjFlagPlacementPoint | kKeptOutOfArrangement, false},
    };
    const std::vector<OBJ**> placed = row(5);
    std::vector<OBJ**> keptObjects;
    for (const Kept& k : kept) {
        OBJ** o = chip(6, 6, k.flags);
        if (k.emptyFrame) (**o).rect = Rect{};
        keptObjects.push_back(o);
    }
    autoDeal_Forcibly();
    EXPECT_LT(movePoints(placed).size(), 5u);
    for (std::size_t i = 0; i < std::size(kept); ++i) {
        SCOPED_TRACE(kept[i].what);
        // The active cell bit is masked here and checked by itself on the next line, so a failure
        // tells a lost hidden bit from an object wrongly arranged.
        EXPECT_EQ((**keptObjects[i]).flags & ~kObjFlagActiveCell, kept[i].flags);
        EXPECT_FALSE((**keptObjects[i]).flags & kObjFlagActiveCell);
        // Column 6 was taught at h 21200, and a kept-out object must still be there.
        EXPECT_EQ(long((**keptObjects[i]).moveX), kFirst.h + 6 * kPitch);
    }
}

TEST_F(AutoDealTest, AnImpossibleArrangementChangesNothing) {
    const std::vector<OBJ**> objects = row(4, 1);
    const auto before = movePoints(objects);
    // Unlike autoDeal_Partly, this call neither asks nor keeps the NC object out: one blocking
    // object stops the whole arrangement.
    EXPECT_FALSE(autoDeal());
    EXPECT_EQ(movePoints(objects), before);
    for (OBJ** o : objects) EXPECT_FALSE((**o).flags & kObjFlagActiveCell);
    EXPECT_EQ(upeddata, 0);
}

TEST_F(AutoDealTest, TheCellOptimisationResetsTheMenusOnlyWhenTheArrangementIsPossible) {
    int resets = 0;
    // Replaces the menu reset with a counter, so the test sees whether it was requested.
    autoDealHooks().resetAutoDeal = [&] { ++resets; };
    OBJ** nc = chip(0, 0, kObjFlagPlacementPoint);
    EXPECT_FALSE(autoDealByCellOptimize());
    EXPECT_EQ(resets, 0);
    (**nc).flags = 0;
    EXPECT_TRUE(autoDealByCellOptimize());
    EXPECT_EQ(resets, 1);
}

TEST_F(AutoDealTest, PackCentresReturnToTheirFramesOnBothSides) {
    struct Case {
        long side;
        Rect frame;
        float x, y; // stored before
    } cases[] = {
        {kSideA, {100, 200, 141, 260}, 10.0f, 120.5f},
        {kSideB, {0, 0, 40, 40}, 20.0f, 20.0f},
    };
    // The first pack has a stale x of 10 and a y that is already right; the second is right in
    // both, so recomputing must leave it unchanged.
    std::vector<OBJ**> packs;
    for (const Case& c : cases) {
        // Makes the pack on the case's side; the scope ends with the loop pass, before the call
        // under test.
        SideScope side(c.side);
        OBJ** p = newObj();
        (**p).kind = kKindPACK;
        (**p).rect = c.frame;
        (**p).originalCentreX = c.x;
        (**p).originalCentreY = c.y;
        packs.push_back(p);
    }
    OBJ** chipOnA = chip(0, 0);
    (**chipOnA).originalCentreX = 3.0f;
    const long sideBefore = gSide;
    HS_clearOriginalObjectCenter();
    EXPECT_EQ(gSide, sideBefore);
    // The middle of left 200 and right 260. The y below is (100 + 141) / 2 = 120.5, so the half
    // must survive and the division cannot be done in whole numbers.
    EXPECT_FLOAT_EQ((**packs[0]).originalCentreX, 230.0f);
    EXPECT_FLOAT_EQ((**packs[0]).originalCentreY, 120.5f);
    EXPECT_FLOAT_EQ((**packs[1]).originalCentreX, 20.0f);
    EXPECT_FLOAT_EQ((**packs[1]).originalCentreY, 20.0f);
    EXPECT_FLOAT_EQ((**chipOnA).originalCentreX, 3.0f) << "only packs";
}

} // namespace
} // namespace q7n::test
