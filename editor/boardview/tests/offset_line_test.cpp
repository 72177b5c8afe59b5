// The marking offset line and the link arrow driven by scripted mouse events on the fake tick
// clock: the dead zone that removes the offset, the Code 39 line kept on one axis, the offset
// measured in the field where the line started when the stage moved meanwhile, the drawn line,
// and a link released over empty board.
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "checks/measure/length_links.h"
#include "editor/boardview/board_coords.h"
#include "editor/boardview/obj_selection.h"
#include "editor/boardview/offset_line.h"
#include "editor/boardview/tests/boardview_fixture.h"
#include "machine/stage_moves.h"
#include "model/objects/edit_hooks.h"
#include "model/objects/obj_lists.h"
#include "model/objects/tests/board_display_recorder.h"
#include "model/program_state.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/tests/scripted_input.h"

namespace q7n::test {
namespace offset_line_edit {
namespace {

using namespace q7n::boardview;

constexpr UInt16 kWhite = 0x7FFF;

// Drags run without a real mouse: the fixture scripts the events, starts the stage at the origin,
// and counts the redraws and the link pairs handed to the length editor.
class OffsetLineTest : public BoardViewTest {
protected:
    void SetUp() override {
        BoardViewTest::SetUp();
        liveWorldOfItsOwn(false);
        realPos = gRealRobotPos = {0, 0};
        // Held in an optional so that it can be made after the base set-up and dropped before the
        // base tear-down, while the port world still exists.
        saved.emplace(port.w);
        boardDisplay.onUpdateDropFrame = [this](bool) { ++refreshes; };
        // Stands in for the length editor: it only notes which pair it was given, so the link
        // tests can check both ends.
        measure::lengthLinkHooks().openEditorWithFiducialObj = [this](OBJ** fiducial, OBJ** target) {
            handed.emplace_back(fiducial, target);
            ++linksHanded;
            return false;
        };
    }
    void TearDown() override {
        // The former port comes back first, before the base class and then the members are taken
        // down.
        saved.reset();
        realPos = gRealRobotPos = {0, 0};
        BoardViewTest::TearDown();
    }
    // The move position is away from the stage's origin. The link test that needs its objects in
    // the field under the stage sets it to 0 itself.
    OBJ** object(SInt16 kind) {
        OBJ** o = newObj();
        (**o).kind = kind;
        (**o).rect = Rect{100, 100, 140, 160}; // centre (v 120, h 130)
        (**o).moveX = 2000;
        (**o).moveY = 1000;
        return o;
    }
    // Pressed at from; at to after 4 ticks; released there after 8. Something may happen at tick 6.
    void drag(Point from, Point to, std::function<void()> meanwhile = nullptr) {
        // The press takes effect at once, but the later events are only queued on the fake clock.
        // A test therefore calls this before the function that tracks the mouse, which then finds
        // the move and the release as time passes.
        auto& in = input::inputState();
        in.mouseMoved(from);
        in.buttonPressed(from);
        // The times count from the present tick, so a second drag in the same test is not
        // scheduled in the past.
        const std::uint32_t now = script.elapsed();
        script.at(now + 4, [to](input::InputFeed& f) { f.mouseMoved(to); });
        // Tick 6 falls between the move at 4 and the release at 8, so whatever happens here
        // happens with the button down and the mouse already at its end.
        if (meanwhile) script.at(now + 6, [meanwhile](input::InputFeed&) { meanwhile(); });
        script.at(now + 8, [to](input::InputFeed& f) { f.buttonReleased(to); });
    }

    // The middle of the rect that object() gives, in Point order, v first: (100 + 140) / 2 and
    // (100 + 160) / 2.
    const Point centre{120, 130};
    int refreshes = 0, linksHanded = 0;
    std::vector<std::pair<OBJ**, OBJ**>> handed;
    ScriptedInput script;
    PixelWorld port{Rect{0, 0, 480, 640}};
    std::optional<q7n::qd::SavedGWorld> saved;
    hooks::Hooks<model::ObjectEditHooks>::Scoped savedEdit;
    hooks::Hooks<measure::LengthLinkHooks>::Scoped savedLinks;
    q7n::test::BoardDisplayRecorder boardDisplay;
};

// The dead zone is measured on each axis by itself. 7 pixels on both axes still remove the offset,
// while 8 on one axis set it even with 0 on the other.
TEST_F(OffsetLineTest, AShortLineRemovesTheOffsetALongerOneSetsIt) {
    struct Case {
        const char* name;
        short dh, dv;
        bool kept;
    } cases[] = {
        {"7 right and 7 down", 7, 7, false}, {"8 right", 8, 0, true},
        {"7 left and 7 up", -7, -7, false},  {"8 up", 0, -8, true},
        {"30 right, 12 down", 30, 12, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The offset is preset to 99 on both axes, so a removal has to write zeros and can't pass
        // by leaving the fields alone.
        OBJ** o = object(kKindRECT);
        (**o).badMarkX = 99;
        (**o).badMarkY = 99;
        selObj(o);
        drag(centre, Point{short(centre.v + c.dv), short(centre.h + c.dh)});
        EXPECT_TRUE(SetObjOffsetLine(nullptr, o, centre));
        // The object stores the offset in stage units, so the pixels of the drag go through the
        // zoom conversion before they are compared.
        EXPECT_EQ((**o).badMarkX, c.kept ? SInt16(pixelToRealZoom(long(c.dh))) : 0);
        EXPECT_EQ((**o).badMarkY, c.kept ? SInt16(pixelToRealZoom(long(c.dv))) : 0);
        EXPECT_NE((**o).flags & kObjFlagSelected, 0u) << "the stage stayed: the object stays selected";
        EXPECT_EQ((**o).changeBits & kObjChangeOutline, 0) << "only a Code 39 marks its outline";
    }
}

// For a Code 39 the longer axis wins and the other is set to 0, so the offset runs either along or
// across.
TEST_F(OffsetLineTest, ACode39LineDraggedDiagonallyStaysHorizontal) {
    OBJ** o = object(kKindBC39);
    // The line starts at the frame's centre wherever the press was.
    drag(Point{105, 105}, Point{short(centre.v + 12), short(centre.h + 40)});
    // The line is measured from the centre, which gives 40 across and 12 down; across wins.
    // Measured from the press at (105, 105) the same release would give 65 across.
    EXPECT_TRUE(SetObjOffsetLine(nullptr, o, Point{105, 105}));
    EXPECT_EQ((**o).badMarkX, SInt16(pixelToRealZoom(40L)));
    EXPECT_EQ((**o).badMarkY, 0);
    EXPECT_NE((**o).changeBits & kObjChangeOutline, 0) << "a changed Code 39 offset is marked";
    EXPECT_GE(refreshes, 1);

    // Steeper than 45 degrees it stays vertical.
    drag(centre, Point{short(centre.v - 50), short(centre.h + 20)});
    // 50 up against 20 across now picks the vertical. The X offset of the first drag must be
    // replaced by 0, not kept beside the new Y.
    SetObjOffsetLine(nullptr, o, centre);
    EXPECT_EQ((**o).badMarkX, 0);
    EXPECT_EQ((**o).badMarkY, SInt16(pixelToRealZoom(-50L)));
}

TEST_F(OffsetLineTest, AfterAScrollTheOffsetIsMeasuredInTheStartingField) {
    OBJ** o = object(kKindRECT);
    OBJ** other = object(kKindOVAL);
    selObj(o);
    (**other).flags |= kObjFlagSelected;
    // The view scrolls 600 units along X while the line is dragged 40 pixels to the right: the
    // end in the starting field lies 40 pixels plus the scroll's pixels further on.
    const Point end{centre.v, short(centre.h + 40)};
    // Both positions change together while the button is down, so the release point belongs to
    // another field than the press point.
    drag(centre, end, [] { realPos = gRealRobotPos = LongPoint{600, 0}; });
    EXPECT_TRUE(SetObjOffsetLine(nullptr, o, centre));
    // The stage's start minus its new position, 0 - 600, turned into pixels. This is what has to
    // be added to the release point to express it in the starting field.
    const long scrolled = realToPixelZoom(-600L);
    const LongPoint expect = markingOffsetOf(centre, Point{end.v, short(end.h + scrolled)});
    // If the zoom rounded the scroll to 0 pixels, the expected offset would be the same with and
    // without the correction and the test would show nothing.
    EXPECT_NE(scrolled, 0);
    EXPECT_EQ((**o).badMarkX, SInt16(expect.h));
    EXPECT_EQ((**o).badMarkY, 0);
    EXPECT_EQ(gSelObj, nullptr) << "the stage moved: the selection is given up";
    EXPECT_EQ((**o).flags & kObjFlagSelected, 0u);
    EXPECT_GE(refreshes, 1);
    // The pure form agrees: a point of the new field is brought back by the stage's move.
    const Point back = pointInStartField(end, LongPoint{0, 0}, LongPoint{600, 0});
    EXPECT_EQ(back.h, end.h + scrolled);
    EXPECT_EQ(back.v, end.v);
}

// The offset drawn for one object is copied to the other selected ones, but not to a marker.
TEST_F(OffsetLineTest, SelectedObjectsShareTheOffsetUpToKind31) {
    OBJ** o = object(kKindRECT);
    OBJ** oval = object(kKindOVAL);
    OBJ** marker = object(kKindMarker1);
    // The flags are set directly so that all three objects are selected at the same time.
    for (OBJ** x : {o, oval, marker}) (**x).flags |= kObjFlagSelected;
    drag(centre, Point{centre.v, short(centre.h + 20)});
    SetObjOffsetLine(nullptr, o, centre);
    EXPECT_EQ((**oval).badMarkX, (**o).badMarkX);
    // Without this check the equality above would also hold if both offsets had stayed 0.
    EXPECT_NE((**o).badMarkX, 0);
    EXPECT_EQ((**marker).badMarkX, 0) << "a marker keeps its own";
}

TEST_F(OffsetLineTest, TheDrawnLineEndsAtTheOffset) {
    // The world starts out entirely white, so any other colour at a tested point was put there by
    // the drawing.
    PixelWorld world(Rect{0, 0, 240, 320}, [](int, int) { return kWhite; });
    SetGWorld(world.w, nullptr);
    OBJ** o = object(kKindRECT);
    (**o).badMarkX = SInt16(pixelToRealZoom(60L));
    (**o).badMarkY = SInt16(pixelToRealZoom(-30L));
    DrawBadMarkingLine(o, Rect{100, 100, 140, 160});
    // The port is switched back before the local world goes out of scope.
    SetGWorld(port.w, nullptr);
    // The end is worked out from the stored offset, not from 60 and -30, because the conversion to
    // stage units and back may round. It lies near h 190, v 90.
    const Point end{short(120 + realToPixelZoom(long((**o).badMarkY))),
                    short(130 + realToPixelZoom(long((**o).badMarkX)))};
    EXPECT_NE(world.get(end.h, end.v), kWhite) << "the end mark is painted";
    // The end mark has some width: it covers 3 pixels to the right of the end, but the check below
    // finds white at 12.
    EXPECT_NE(world.get(end.h + 3, end.v), kWhite);
    EXPECT_NE(world.get(130, 120), kWhite) << "the line leaves the centre";
    EXPECT_EQ(world.get(end.h + 12, end.v), kWhite) << "nothing beyond the mark";
}

TEST_F(OffsetLineTest, ALinkReleasedOverEmptyBoardHandsNothingOnAndSelectsNothing) {
    OBJ** o = object(kKindRECT);
    selObj(o);
    drag(centre, Point{400, 500});
    // The call returns true although no link came about, so the result alone does not tell whether
    // a pair was handed on. The selection is dropped too.
    EXPECT_TRUE(linkToObj(nullptr, o, centre));
    EXPECT_EQ(linksHanded, 0);
    EXPECT_EQ(gSelObj, nullptr);
    EXPECT_EQ((**o).flags & kObjFlagSelected, 0u);
}

TEST_F(OffsetLineTest, ALinkGoesOnlyToAMeasurementTargetOrTheObjectItself) {
    struct Case {
        const char* name;
        SInt16 otherKind;
        bool overItself;
        bool handedOn;
    } cases[] = {
        {"over a rectangle of the field", kKindRECT, false, true},
        {"over a Code 39 object", kKindBC39, false, false},
        {"over the object itself", kKindRECT, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The objects of the previous case are not disposed one by one, so the program state is
        // reset before new ones are made; one left over could otherwise be found under the mouse.
        model::resetProgramState();
        handed.clear();
        // Both objects lie in the field under the stage.
        OBJ** o = object(kKindRECT);
        (**o).moveX = (**o).moveY = 0;
        OBJ** other = newObj();
        (**other).kind = c.otherKind;
        (**other).rect = Rect{200, 300, 240, 360};
        selObj(o);
        // The first point is 20 pixels right of the centre, h 150, still inside the object's right
        // edge of 160. The second is the middle of the other object's rect.
        const Point over = c.overItself ? Point{centre.v, short(centre.h + 20)} : Point{220, 330};
        drag(centre, over);
        EXPECT_TRUE(linkToObj(nullptr, o, centre));
        if (c.handedOn) {
            // Asserted, because the lines below read the first pair.
            ASSERT_EQ(handed.size(), 1u);
            EXPECT_EQ(handed[0].first, o);
            EXPECT_EQ(handed[0].second, c.overItself ? o : other);
            EXPECT_EQ(gSelObj, o) << "one field: the object stays selected";
        } else {
            // A target that can't be measured ends like a release over empty board: no pair and no
            // selection.
            EXPECT_TRUE(handed.empty());
            EXPECT_EQ(gSelObj, nullptr);
        }
    }
}

} // namespace
} // namespace offset_line_edit
} // namespace q7n::test
