// The arrow keys move the selected objects only as far as the usable picture; a frame change takes
// the shape along; an object becomes its side's one side check; the print modes choose their
// printer; the stored field's block is read only while a stored field is shown.
#include <gtest/gtest.h>

#include <vector>

#include "editor/boardview/draw_pass.h"
#include "editor/boardview/key_moves.h"
#include "editor/boardview/tests/boardview_fixture.h"
#include "inspection/review_port.h"
#include "inspection/run/end_of_board_hooks.h"
#include "inspection/run/service_tools_port.h"
#include "model/objects/dup_hooks.h"
#include "model/objects/obj_lists.h"
#include "platform/geometry/rotation.h"
#include "platform/qd/pictures.h"
#include "platform/system/alert_hook.h"
#include "platform/toolbox/regions.h"
#include "review/review_windows.h"
#include "tests/support/rect_compare.h"
#include "tests/support/scoped_value.h"

namespace q7n::test {
namespace {

using boardview::kArrowDown;
using boardview::kArrowLeft;
using boardview::kArrowRight;
using boardview::kArrowUp;

class KeyMovesTest : public BoardViewTest {
protected:
    // The limit of the arrow moves while the board image is the live frame: the TV frame less 3.
    static constexpr short kLimitRight = 640 - 3;

    // Makes an object with exactly the given flags: they are assigned, not added, so whatever
    // newObj had set is dropped. The defaults give a selected plain rectangle, which is what an
    // arrow move acts on. Tests that loop over cases dispose of their objects themselves.
    OBJ** object(Rect r, UInt32 flags = kObjFlagSelected, SInt16 kind = kKindRECT) {
        OBJ** o = newObj();
        (**o).rect = r;
        (**o).flags = flags;
        (**o).kind = kind;
        return o;
    }
    // ThePrintModeChoosesThePrinter replaces the roll-paper printer in this table, and
    // registerKeyMoves fills doPrint in the end-of-board table. The lambdas capture locals of the
    // test, so they must not outlive it.
    hooks::Hooks<inspection::ServiceToolsPort>::Scoped savedTools;
    hooks::Hooks<inspection::ReviewPort>::Scoped savedReview;
    hooks::Hooks<inspection::EndOfBoardHooks>::Scoped savedEnd;
};

// Rect is written top, left, bottom, right, so a step to the right changes the second and fourth
// numbers. The limit itself still counts as inside: a right edge at 636 may go to 637, while one
// already at 637 stays.
TEST_F(KeyMovesTest, CommandRightMovesTheSelectedObjectsThatStayInside) {
    struct Case {
        const char* name;
        Rect frame;
        UInt32 flags;
        Rect want;
    } cases[] = {
        {"selected", {100, 100, 140, 180}, kObjFlagSelected, {100, 101, 140, 181}},
        {"on the limit's edge", {100, 500, 140, kLimitRight}, kObjFlagSelected, {100, 500, 140, kLimitRight}},
        {"one short of the edge",
         {200, 500, 240, kLimitRight - 1},
         kObjFlagSelected,
         {200, 501, 240, kLimitRight}},
        {"not selected", {300, 100, 340, 180}, 0, {300, 100, 340, 180}},
        {"selected but hidden",
         {300, 200, 340, 280},
         kObjFlagSelected | kObjFlagHidden,
         {300, 200, 340, 280}},
    };
    // The handles are kept in the order of the table, so that index i pairs an object with its
    // case. They exist together before the key is sent, so a single call has to judge them one by
    // one, and one that cannot move must not hold back the others.
    std::vector<OBJ**> objects;
    for (const Case& c : cases) objects.push_back(object(c.frame, c.flags));
    // Cleared after the objects are made, so that the count read below comes from the move alone.
    upeddata = 0;

    EXPECT_FALSE(boardview::moveRectMinimalPichByArrowKey(kArrowRight)) << "one object could not move";
    for (std::size_t i = 0; i < objects.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ((**objects[i]).rect, cases[i].want);
    }
    // Two of the five objects moved: the plain selected one and the one that was one pixel short
    // of the edge.
    EXPECT_EQ(upeddata, 2) << "each moved object counts as a change";

    // Away from the edge every selected object can move.
    EXPECT_TRUE(boardview::moveRectMinimalPichByArrowKey(kArrowLeft));
    // The object on the edge now goes from 500 to 499 and its right edge from 637 to 636. The
    // unselected and the hidden object are still in the list, so the true answer also shows that
    // skipping them does not count as a failed move.
    EXPECT_EQ((**objects[1]).rect, (Rect{100, 499, 140, kLimitRight - 1}));
}

// A key that is no arrow also answers true: nothing was refused, and the expected offset of 0, 0
// leaves the frame as it was.
TEST_F(KeyMovesTest, EachArrowMovesOnePixelItsWayAndOtherKeysLeaveTheFrame) {
    const Rect start{100, 100, 140, 180};
    struct Case {
        char key;
        short dh, dv;
    } cases[] = {
        {kArrowLeft, -1, 0}, {kArrowRight, 1, 0}, {kArrowUp, 0, -1}, {kArrowDown, 0, 1}, {'a', 0, 0}};
    // The object is disposed of at the end of the round. Left in the list it would still be
    // selected and would move along with the next key.
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.key));
        OBJ** o = object(start);
        EXPECT_TRUE(boardview::moveRectMinimalPichByArrowKey(c.key));
        Rect want = start;
        // For the left arrow the offset -1, 0 turns 100, 100, 140, 180 into 100, 99, 140, 179.
        OffsetRect(&want, c.dh, c.dv);
        EXPECT_EQ((**o).rect, want);
        disposeObj(o);
    }
}

// Turned by 30 degrees, the frame of 100 by 40 needs about 100 * cos 30 + 40 * sin 30 = 107 pixels
// of width, so its bounds reach the limit before the plain frame does.
TEST_F(KeyMovesTest, ATurnedObjectWhoseTurnedBoundsWouldLeaveByOnePixelStays) {
    // Placed so that its turned bounds touch the limit's right edge.
    Rect frame{200, 200, 240, 300};
    Rect turned = frame;
    // FrameRectAngleRect replaces the rectangle by the bounds of the turned one, which is why it
    // works on a copy and the plain frame stays available for the object.
    FrameRectAngleRect(&turned, -30);
    // The frame is shifted sideways by the gap between the turned right edge and the limit. The
    // copy is not shifted along, since its right edge was needed just for this sum.
    OffsetRect(&frame, short(kLimitRight - turned.right), 0);
    // Without this the refusal below could come from the plain frame touching the limit and would
    // say nothing about the turned bounds.
    ASSERT_LT(frame.right, kLimitRight) << "the plain frame lies well inside";

    OBJ** turnedObj = object(frame);
    (**turnedObj).rollAngle = 30;
    EXPECT_FALSE(boardview::moveRectMinimalPichByArrowKey(kArrowRight));
    EXPECT_EQ((**turnedObj).rect, frame);

    // The same frame drawn as a rotated rectangle is judged by its plain frame, and moves.
    (**turnedObj).rollRectFlag = 1;
    // It is the same object at the same place with one flag changed, so the different answer can
    // come from nothing but rollRectFlag.
    EXPECT_TRUE(boardview::moveRectMinimalPichByArrowKey(kArrowRight));
    EXPECT_EQ((**turnedObj).rect.left, frame.left + 1);
}

// The board image is 1000 high and 1200 wide. An object may go up to its full width of 1200, so
// the margin of 3 that applies to the TV frame is not taken off here.
TEST_F(KeyMovesTest, WithABoardImageOfItsOwnTheLimitIsThePictureWorld) {
    PixelWorld board(Rect{0, 0, 1000, 1200});
    // gWorld is global and the board image goes away with this test, so the old pointer is put
    // back by hand at the end. The checks in between are EXPECTs, which do not leave the test
    // before that line.
    const GWorldPtr savedBoard = gWorld;
    gWorld = board.w;
    liveWorldOfItsOwn(true);
    OBJ** wide = object(Rect{100, 700, 140, 1199});
    // The zoomed flag keeps this object under the live frame's limit. Its right edge of 640 is
    // already beyond 637, so it stays and makes the whole call answer false although the wide one
    // moves.
    OBJ** zoomed = object(Rect{100, 500, 140, 640}, kObjFlagSelected | kObjFlagZoomed);
    EXPECT_FALSE(boardview::moveRectMinimalPichByArrowKey(kArrowRight))
        << "the zoomed one meets the live frame";
    EXPECT_EQ((**wide).rect.right, 1200) << "beyond the TV frame, inside the board image";
    EXPECT_EQ((**zoomed).rect.right, 640);
    gWorld = savedBoard;
}

// The new frame has the old size and lies 10 lower and 20 further right, so a mask that follows
// goes from 110, 110, 130, 130 to 120, 130, 140, 150.
TEST_F(KeyMovesTest, ANewFrameTakesTheMaskOrPolygonAlongAndForgetsTheBoardPosition) {
    const Rect from{100, 100, 140, 180}, to{110, 120, 150, 200};
    struct Case {
        const char* name;
        SInt16 kind;
        bool polygon;
        // The rectangle cases do have a mask too, and it must stay where it was: the kind decides
        // whether the mask follows, not its presence.
        bool maskFollows;
    } cases[] = {
        {"region", kKindRGN, false, true},
        {"solder", kKindSOLD, false, true},
        {"scratch", kKindSCRA, false, true},
        {"through hole", kKindThroughHole, false, true},
        {"rectangle with a mask", kKindRECT, false, false},
        {"with a polygon", kKindRECT, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OBJ** o = object(from, 0, c.kind);
        RgnHandle mask = NewRgn();
        Rect inner{110, 110, 130, 130};
        RectRgn(mask, &inner);
        (**o).maskRgn = obj::toId(mask);
        if (c.polygon) {
            (**o).poly = obj::toId(rectanglePolygon(from));
        }
        // A value other than 0 is stored first, so that the 0 expected after the frame change is
        // known to be a reset.
        obj::set<SInt32>(o, kObjRealCentreX, 1234);
        // reNewObjRect takes a pointer to a changeable Rect, so it gets a copy and the constant
        // stays usable for the comparisons.
        Rect frame = to;
        boardview::reNewObjRect(o, &frame);
        EXPECT_EQ((**o).rect, to);
        EXPECT_EQ(obj::get<SInt32>(o, kObjRealCentreX), 0);
        Rect maskBox{};
        GetRegionBounds(obj::maskRgn(o), &maskBox);
        EXPECT_EQ(maskBox, c.maskFollows ? (Rect{120, 130, 140, 150}) : inner);
        if (c.polygon) {
            // The polygon was made around the old frame, so after the change its bounding box has
            // to equal the new frame exactly.
            EXPECT_EQ((**obj::poly(o)).polyBBox, to);
        }
        disposeObj(o);
    }
}

using SideCheckTest = KeyMovesTest;

// The first object gets a stamp number, an angle, a gain set and second margins beforehand, so
// that each zero below is a value the change to a side check has cleared.
TEST_F(SideCheckTest, OneSideCheckPerSideWhileTheFirstIsShown) {
    SideScope side(kSideA);
    OBJ** first = object(Rect{10, 10, 40, 40}, 0);
    OBJ** second = object(Rect{50, 50, 80, 80}, 0);
    (**first).stampNo = 3;
    (**first).rollAngle = 15;
    (**first).gainSet = 2;
    (**first).searchMargins2 = 0x0404;
    (**first).flags |= kObjFlagSearchMargin182;
    // The rest of the test needs this object as the side's standing side check, hence the ASSERT.
    ASSERT_TRUE(boardview::changeToSideCheck(first));
    EXPECT_EQ((**first).kind, kKindIcon133);
    EXPECT_EQ((**first).stampNo, 0);
    EXPECT_EQ((**first).rollAngle, 0);
    EXPECT_EQ((**first).gainSet, 0);
    EXPECT_EQ((**first).searchMargins2, 0);
    EXPECT_EQ((**first).flags & kObjFlagSearchMargin182, 0u);
    EXPECT_TRUE(presenter.messages.empty());

    // The second object is refused with one numbered alert and keeps its kind, because a visible
    // side check is already on this side.
    EXPECT_FALSE(boardview::changeToSideCheck(second));
    EXPECT_EQ(presenter.messages, (std::vector<std::string>{alerts::numberedText(128, 22)}));
    EXPECT_EQ((**second).kind, kKindRECT);

    (**first).flags |= kObjFlagHidden;
    // Hiding the first one is enough to free the place; it stays in the list and is not changed
    // back.
    EXPECT_TRUE(boardview::changeToSideCheck(second));
    EXPECT_EQ((**second).kind, kKindIcon133);
}

TEST_F(SideCheckTest, SideBTakesItsOwnKindAndMarkersAndBlockMembersAreRefused) {
    {
        // The inner block ends the side B scope before the side A scope begins, so the two do not
        // overlap.
        SideScope side(kSideB);
        OBJ** b = object(Rect{10, 10, 40, 40}, 0);
        EXPECT_TRUE(boardview::changeToSideCheck(b));
        EXPECT_EQ((**b).kind, kKindIcon134);
    }
    SideScope side(kSideA);
    OBJ** marker = object(Rect{10, 10, 40, 40}, 0, kKindMarker1);
    // A marker is turned down outright with alert 128, 21, and no question is put to the operator.
    EXPECT_FALSE(boardview::changeToSideCheck(marker));
    EXPECT_EQ((**marker).kind, kKindMarker1);

    OBJ** member = object(Rect{50, 50, 80, 80}, 0);
    (**member).blockNo = 2;
    // Answer 2 keeps the object in its block and answer 1 takes it out, which sets blockNo to 0.
    // The refusal changes nothing, so the same object can be asked about again.
    presenter.answer = 2;
    EXPECT_FALSE(boardview::changeToSideCheck(member)) << "the operator keeps it in its block";
    EXPECT_EQ((**member).blockNo, 2);
    presenter.answer = 1;
    EXPECT_TRUE(boardview::changeToSideCheck(member));
    EXPECT_EQ((**member).blockNo, 0);
    EXPECT_EQ((**member).kind, kKindIcon133);
    // The messages of the whole test in order: the marker's alert, then the block question once
    // per attempt. The change on side B added none.
    EXPECT_EQ(presenter.messages,
              (std::vector<std::string>{alerts::numberedText(128, 21), alerts::numberedText(129, 35),
                                        alerts::numberedText(129, 35)}));
}

TEST_F(SideCheckTest, TheSideCheckLosesItsShapeAndTheNGMarksOfItsPictures) {
    PixelWorld picture(Rect{0, 0, 40, 40});
    const Rect frame{0, 0, 40, 40};
    OBJ** o = object(frame, 0, kKindRGN);
    RgnHandle mask = NewRgn();
    RectRgn(mask, &frame);
    (**o).maskRgn = obj::toId(mask);
    // Both pictures are given the NG mark, the lowest bit of byte 39, because the change has to go
    // through the picture slots and not stop at the first.
    for (int i = 0; i < 2; ++i) {
        PicHandle p = GWorld2PicHandle(picture.w, &frame);
        ASSERT_NE(p, nullptr);
        (*Handle(p))[39] = char((*Handle(p))[39] | 1);
        // The object's handle has to grow before the slot is written, since the slots lie at the
        // end of the object and slot i is not there at the smaller size.
        SetHandleSize(Handle(o), objSizeForPictures(i + 1));
        obj::setPicSlot(o, i, p);
        (**o).picNum = SInt16(i + 1);
    }
    ASSERT_TRUE(boardview::changeToSideCheck(o));
    EXPECT_EQ(obj::maskRgn(o), nullptr);
    for (int i = 0; i < 2; ++i) EXPECT_EQ((*Handle(obj::picSlot(o, i)))[39] & 1, 0) << i;
}

TEST_F(KeyMovesTest, ThePrintModeChoosesThePrinter) {
    // One record for both printers: a and b are the page and flag for the page printer, and the
    // kind and size for the roll printer.
    struct Printed {
        std::string how;
        long a = 0, b = 0;
    };
    std::vector<Printed> printed;
    viewHooks().doPrintMain = [&](WindowRef, short page, unsigned char flag) {
        printed.push_back({"page", page, flag});
    };
    inspection::serviceToolsPort().doPrintToRollPaper = [&](WindowRef, short kind, long size, long side,
                                                            const DateTimeRec* date) {
        EXPECT_EQ(date, nullptr);
        printed.push_back({"roll", kind, size});
        EXPECT_EQ(side, kSideB);
    };
    SideScope side(kSideB);
    // Modes 0 and 1 print a page and hand on the caller's flag 7. Modes 2 and 5 go to the roll
    // with kind 1, and there the mode itself is the size.
    struct Case {
        SInt32 mode;
        std::string how;
        long a, b;
    } cases[] = {
        {0, "page", boardview::kPrintNGShapes, 7},
        {1, "page", boardview::kPrintGlovalView, 7},
        {2, "roll", 1, 2},
        {5, "roll", 1, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        printed.clear();
        prefs::write<SInt32>(kPrefPrintMode, c.mode);
        boardview::doPrint(nullptr, 7);
        // An ASSERT, because the next lines read printed[0] and an empty vector would make that
        // undefined.
        ASSERT_EQ(printed.size(), 1u);
        EXPECT_EQ(printed[0].how, c.how);
        EXPECT_EQ(printed[0].a, c.a);
        EXPECT_EQ(printed[0].b, c.b);
    }

    // The run's printout reaches the same printing.
    boardview::registerKeyMoves();
    printed.clear();
    // The preference still holds mode 5 from the last round, so this printout goes to the roll and
    // passes through the side and date checks again.
    inspection::endOfBoardHooks().doPrint(nullptr, 0);
    EXPECT_EQ(printed.size(), 1u);
}

// The swap is its own reverse, so a second one after printing puts the flags back. Both hooks
// write into one list, which makes the order itself part of the check.
TEST_F(KeyMovesTest, WithTheOverlayOpenTheResultFlagsAreSwappedAroundThePrintout) {
    std::vector<std::string> steps;
    ScopedValue overlayOpen(review::gOpenedOverLayWinQ7N, true);
    viewHooks().swapFlags = [&] { steps.push_back("swap"); };
    viewHooks().doPrintMain = [&](WindowRef, short, unsigned char) { steps.push_back("print"); };
    prefs::write<SInt32>(kPrefPrintMode, 0);
    boardview::doPrint(nullptr, 0);
    EXPECT_EQ(steps, (std::vector<std::string>{"swap", "print", "swap"}));
}

// registerKeyMoves also makes the array copies' hook answer through getNowScreenBlockNo, so both
// are asked in either state.
TEST_F(KeyMovesTest, TheStoredFieldsBlockIsReadOnlyWhileAStoredFieldIsShown) {
    boardview::registerKeyMoves();
    const UInt8 savedTrue = gNowScreenTrue;
    const SInt16 savedBlock = gNowBlockNo;
    // The block number is set while no stored field is shown: the 0 expected next then proves that
    // gNowScreenTrue decides, and not an empty block number.
    gNowBlockNo = 4;
    gNowScreenTrue = 0;
    EXPECT_EQ(boardview::getNowScreenBlockNo(), 0);
    EXPECT_EQ(model::dupHooks().nowScreenBlockNo(), 0) << "array copies ask the same";
    gNowScreenTrue = 1;
    EXPECT_EQ(boardview::getNowScreenBlockNo(), 4);
    EXPECT_EQ(model::dupHooks().nowScreenBlockNo(), 4);
    gNowScreenTrue = savedTrue;
    gNowBlockNo = savedBlock;
}

} // namespace
} // namespace q7n::test
