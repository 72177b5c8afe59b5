// Polygon outlines and the scripted mouse operations that turn, drag and widen them.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "imaging/pixels/live_view_worlds.h"
#include "model/objects/dup_hooks.h"
#include "model/objects/edit_hooks.h"
#include "model/objects/tests/board_display_recorder.h"
#include "model/objects/tests/store_fixture.h"
#include "model/turns/poly_shaping.h"
#include "model/turns/turn_geometry.h"
#include "platform/cocoa/small_controls.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/tests/scripted_input.h"
#include "tests/support/rect_compare.h"
#include "tests/support/scoped_value.h"

namespace q7n::shaping_test {
namespace {

// These are the macOS virtual key codes of the left Shift and left Option keys.
constexpr int kShiftKey = 56;
constexpr int kOptionKey = 58;

// The points follow a 10-byte header, the 2-byte size and the 8-byte bounding box, and take 4
// bytes each. A size of 30 therefore gives 5 points. They are copied out, so a list taken before
// an operation can be compared with the polygon afterwards.
std::vector<Point> pointsOf(PolyHandle poly) {
    const long n = ((**poly).polySize - 10) / 4;
    std::vector<Point> pts(static_cast<std::size_t>(n));
    std::memcpy(pts.data(), reinterpret_cast<const char*>(*poly) + 10, static_cast<std::size_t>(n) * 4);
    return pts;
}

// The vertical coordinate comes first, as in the fields of Point, so the expected strings read
// (v,h).
std::string text(Point p) {
    return "(" + std::to_string(p.v) + "," + std::to_string(p.h) + ")";
}

std::string text(const std::vector<Point>& pts) {
    std::string s;
    for (Point p : pts) s += "(" + std::to_string(p.v) + "," + std::to_string(p.h) + ")";
    return s;
}

// The 30 bytes are the 10-byte header and five points, four corners and the closing one. The
// caller owns the handle and releases it with KillPoly.
PolyHandle rectOutline(const Rect& r) {
    PolyHandle p = reinterpret_cast<PolyHandle>(NewHandleClear(30));
    rectPoly(p, &r);
    return p;
}

class PolyShaping : public q7n::test::StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        // The text the operations draw on the board, such as the angle during a turn, is collected
        // here for the tests to read.
        boardDisplay.onDrawMsg = [this](std::string_view t) { messages.emplace_back(t); };
        ::tvRect = Rect{0, 0, 480, 640};
    }
    // A press at `from` (with Option when asked), the mouse at each of `path` two ticks apart
    // (Shift held from the first move when asked), the release two ticks after the last.
    static void drag(q7n::test::ScriptedInput& script, Point from, std::vector<Point> path, bool shift,
                     bool option = false) {
        // Option goes down before the button, so it is already held when the press is seen.
        script.at(0, [from, option](q7n::input::InputFeed& f) {
            if (option) f.keyPressed(kOptionKey);
            f.mouseMoved(from);
            f.buttonPressed(from);
        });
        // With two points in the path the moves come at ticks 2 and 4 and the release at 6.
        std::uint32_t t = 2;
        for (Point p : path) {
            script.at(t, [p, shift](q7n::input::InputFeed& f) {
                if (shift) f.keyPressed(kShiftKey);
                f.mouseMoved(p);
            });
            t += 2;
        }
        // An empty path makes a plain click, released where it was pressed.
        const Point last = path.empty() ? from : path.back();
        script.at(t, [last](q7n::input::InputFeed& f) { f.buttonReleased(last); });
    }
    std::vector<std::string> messages;
    q7n::hooks::Hooks<q7n::model::ShapingHooks>::Scoped restore;
    q7n::hooks::Hooks<q7n::model::DupHooks>::Scoped restoreView;
    // Members are constructed before SetUp runs, so this takes the value tvRect had before the
    // fixture set its own.
    q7n::test::ScopedValue<Rect> restoreTv{::tvRect, ::tvRect};
    q7n::hooks::Hooks<q7n::model::ObjectEditHooks>::Scoped restoreEdit;
    q7n::test::BoardDisplayRecorder boardDisplay;
};

TEST_F(PolyShaping, FrameShapesFollowTheirPointTables) {
    struct Case {
        const char* name;
        Rect r;
        bool slant;
        long variant;
        short size;
        const char* points;
    };
    // The corner shapes cut in by half the short side: a height of 20 gives 10. Variant 0 points
    // outwards, while 1 and 5 notch the ends inwards. A square follows the tall table, which is
    // why (10,20) and (10,0) come twice in a row. The slant shapes shift by a quarter of the short
    // side in whole numbers, so a height of 5 shifts by 1.
    const Case cases[] = {
        {"corner wide 0",
         {10, 20, 30, 80},
         false,
         0,
         38,
         "(20,20)(10,30)(10,70)(20,80)(30,70)(30,30)(20,20)"},
        {"corner wide 1",
         {10, 20, 30, 80},
         false,
         1,
         38,
         "(20,30)(10,20)(10,80)(20,70)(30,80)(30,20)(20,30)"},
        {"corner tall 0",
         {10, 20, 70, 40},
         false,
         0,
         38,
         "(20,20)(10,30)(20,40)(60,40)(70,30)(60,20)(20,20)"},
        {"corner tall 1",
         {10, 20, 70, 40},
         false,
         5,
         38,
         "(20,30)(10,20)(70,20)(60,30)(70,40)(10,40)(20,30)"},
        {"corner square", {0, 0, 20, 20}, false, 0, 38, "(10,0)(0,10)(10,20)(10,20)(20,10)(10,0)(10,0)"},
        {"slant wide", {10, 20, 30, 80}, true, 0, 26, "(10,20)(10,75)(30,80)(30,25)"},
        {"slant wide odd", {0, 0, 5, 20}, true, 0, 26, "(0,0)(0,19)(5,20)(5,1)"},
        {"slant tall", {10, 20, 70, 40}, true, 0, 26, "(10,20)(15,40)(70,40)(65,20)"},
    };
    for (const Case& c : cases) {
        // A null handle makes the function allocate the polygon itself; the test then owns it.
        PolyHandle p = c.slant ? slantPoly(nullptr, &c.r) : cornerPoly(nullptr, &c.r, c.variant);
        ASSERT_NE(p, nullptr) << c.name;
        EXPECT_EQ((**p).polySize, c.size) << c.name;
        // The block must be exactly as long as polySize says, with no slack behind the last point.
        EXPECT_EQ(GetHandleSize(reinterpret_cast<Handle>(p)), c.size) << c.name;
        EXPECT_EQ((**p).polyBBox, c.r) << c.name;
        EXPECT_EQ(text(pointsOf(p)), c.points) << c.name;
        // A handle passed in is written in place.
        PolyHandle again = c.slant ? slantPoly(p, &c.r) : cornerPoly(p, &c.r, c.variant);
        EXPECT_EQ(again, p) << c.name;
        EXPECT_EQ(text(pointsOf(p)), c.points) << c.name;
        KillPoly(p);
    }
}

// The check goes by size: a rectangle outline has 30 bytes and a corner shape 38. Null and the
// wrong size are both refused, each with its own alert, and the good outline adds no message.
TEST_F(PolyShaping, OnlyAThirtyBytePolygonIsARectanglePolygon) {
    EXPECT_FALSE(checkAbnormalRectPoly(nullptr));
    PolyHandle rect = rectOutline(Rect{0, 0, 10, 10});
    EXPECT_TRUE(checkAbnormalRectPoly(rect));
    const Rect r{0, 0, 10, 30};
    PolyHandle corner = cornerPoly(nullptr, &r, 0);
    EXPECT_FALSE(checkAbnormalRectPoly(corner));
    EXPECT_EQ(presenter.messages, (std::vector<std::string>{"Null Polygon", "Abnormal RectPolygon"}));
    KillPoly(rect);
    KillPoly(corner);
}

TEST_F(PolyShaping, RotatedRectangleOutlinesSitOnTheirCentre) {
    const Rect r{0, 0, 10, 20};
    PolyHandle open = openRollRectPolygon(&r, 0);
    ASSERT_NE(open, nullptr);
    // The far corner is (9,19) for a 10 by 20 rectangle, because a QuickDraw rectangle's bottom
    // and right edges lie one past its last pixel.
    EXPECT_EQ(text(pointsOf(open)), "(0,0)(0,19)(9,19)(9,0)(0,0)");
    EXPECT_EQ((**open).polyBBox, (Rect{0, 0, 9, 19}));
    KillPoly(open);

    // The object's own rectangle gives the size, 10 high and 40 wide, and its angle of 90 is added
    // to the angle passed in. The position comes from the polygon's old box, centred on (50, 50).
    OBJ** o = newObj();
    (**o).rect2 = Rect{0, 0, 10, 40};
    (**o).rollAngle = 90;
    PolyHandle p = rectOutline(Rect{45, 30, 55, 70});
    // 270 more makes a full turn: the upright outline centred on the old box.
    EXPECT_EQ(makeRollRectPoly(o, p, 270), (Rect{45, 30, 55, 70}));
    EXPECT_EQ((**p).polyBBox, (Rect{45, 30, 55, 70}));
    // The returned rectangle is the upright one, while the polygon holds the turned outline. With
    // 90 + 0 degrees the two differ: 10 by 40 is returned, but the polygon's box is 40 high and 10
    // wide.
    EXPECT_EQ(makeRollRectPoly(o, p, 0), (Rect{45, 30, 55, 70}));
    const Rect box = (**p).polyBBox;
    // One pixel of play allows for rounding the turned corners to whole coordinates.
    EXPECT_NEAR(box.bottom - box.top, 40, 1);
    EXPECT_NEAR(box.right - box.left, 10, 1);
    EXPECT_NEAR((box.top + box.bottom) / 2, 50, 1);
    EXPECT_NEAR((box.left + box.right) / 2, 50, 1);
    KillPoly(p);
}

TEST_F(PolyShaping, ShiftTurnsARectangleOnlyByEighthTurns) {
    const Point pivot{100, 100}, corner{120, 140};
    // The ends are spread around the pivot so that free turns miss the 45-degree grid. The end
    // (130, 90) lies at about 108 degrees and the corner at about 27, a turn of about 82.
    const Point ends[] = {{130, 90}, {60, 150}, {101, 160}, {200, 40}, {95, 20}, {140, 141}};
    bool freeTurnOffGrid = false;
    for (bool shift : {true, false})
        for (Point end : ends) {
            q7n::test::ScriptedInput script;
            // Option is held because the rectangle turn ends as soon as that key is up.
            drag(script, corner, {Point{125, 135}, end}, shift, true);
            PolyHandle out = reinterpret_cast<PolyHandle>(NewHandleClear(30));
            const long d = doTurnRectOperation(pivot, corner, out);
            // The result is brought into 0 to 359, also for ends that lie counter-clockwise from
            // the corner.
            EXPECT_GE(d, 0);
            EXPECT_LT(d, 360);
            if (shift) {
                EXPECT_EQ(d % 45, 0) << end.v << "," << end.h;
            } else if (d % 45 != 0) {
                freeTurnOffGrid = true;
            }
            // The pivot stays put and the outline stays closed.
            const auto pts = pointsOf(out);
            // This has to stop the test on failure, since the checks below read the fifth point.
            ASSERT_EQ(pts.size(), 5u);
            EXPECT_EQ(text(pts[0]), text(pivot));
            EXPECT_EQ(text(pts[4]), text(pivot));
            KillPoly(out);
        }
    EXPECT_TRUE(freeTurnOffGrid); // the cut is Shift's doing
    ASSERT_FALSE(messages.empty());
    // A result of 0 from rfind with start 0 means that the message begins with "deg ".
    EXPECT_EQ(messages.back().rfind("deg ", 0), 0u);
}

TEST_F(PolyShaping, ReleasingOptionEndsTheRectangleTurnWhileTheButtonIsDown) {
    const Point pivot{100, 100}, corner{100, 140};
    q7n::test::ScriptedInput script;
    script.at(0, [corner](q7n::input::InputFeed& f) {
        f.keyPressed(kOptionKey);
        f.mouseMoved(corner);
        f.buttonPressed(corner);
    });
    // A quarter turn clockwise: the corner right of the pivot goes below it.
    script.at(2, [](q7n::input::InputFeed& f) { f.mouseMoved(Point{140, 100}); });
    // The turn must end here with the quarter turn reached at tick 2; the move at tick 6 comes too
    // late to change it.
    script.at(4, [](q7n::input::InputFeed& f) { f.keyReleased(kOptionKey); });
    script.at(6, [](q7n::input::InputFeed& f) { f.mouseMoved(Point{100, 60}); });
    // The button stays down until tick 200, so an elapsed time below 20 shows that the key and not
    // the button ended the turn.
    script.at(200, [](q7n::input::InputFeed& f) { f.buttonReleased(Point{100, 60}); });
    PolyHandle out = reinterpret_cast<PolyHandle>(NewHandleClear(30));
    EXPECT_EQ(doTurnRectOperation(pivot, corner, out), 90);
    EXPECT_LT(script.elapsed(), 20u);
    EXPECT_EQ(text(pointsOf(out)[1]), "(140,100)");
    KillPoly(out);
}

TEST_F(PolyShaping, TurningAPolygonAboutAPointRefusesANonRectangle) {
    {
        q7n::test::ScriptedInput script;
        const Rect r{0, 0, 10, 30};
        PolyHandle corner = cornerPoly(nullptr, &r, 0);
        const auto before = pointsOf(corner);
        drag(script, Point{5, 40}, {Point{40, 0}}, false);
        // The corner shape has seven points instead of five. It is refused before anything is
        // written, even though a complete drag is waiting in the script.
        EXPECT_EQ(doTurnPolyOperation(corner, 0, 0), kTurnRefused);
        EXPECT_EQ(text(pointsOf(corner)), text(before));
        KillPoly(corner);
    }
    {
        q7n::test::ScriptedInput script;
        PolyHandle p = rectOutline(Rect{100, 100, 110, 140});
        // From right of the pivot (point 0) to below it: a quarter turn; shown with the start angle.
        drag(script, Point{100, 140}, {Point{140, 100}}, false);
        EXPECT_EQ(doTurnPolyOperation(p, 100, 0), 90);
        // The start angle of 100 plus the turn of 90 makes 190, shown as 190 - 360 = -170. The
        // value returned is the turn alone.
        EXPECT_EQ(messages.back(), "deg -170");
        // Point (110,140) lies 10 below and 40 right of the pivot; a clockwise quarter turn puts
        // it 40 below and 10 left, at (140,90).
        EXPECT_EQ(text(pointsOf(p)), "(100,100)(140,100)(140,90)(100,90)(100,100)");
        KillPoly(p);
    }
}

TEST_F(PolyShaping, DraggingAVertexMovesItsTwinAndChecksTheLimits) {
    struct Case {
        const char* name;
        short vertex;
        Point to;
        Rect limit;
        bool accepted;
        const char* alert;
    };
    // Points 0 and 4 are the same corner of the closed outline, so dragging either must move both,
    // or the outline would open. The last case passes its own limit of 700 but goes beyond the
    // bottom of tvRect at 480, and that is what raises the alert.
    const Case cases[] = {
        {"first point and its closing twin", 0, {5, 6}, {0, 0, 100, 100}, true, nullptr},
        {"closing point and the first", 4, {5, 6}, {0, 0, 100, 100}, true, nullptr},
        {"released outside the limit", 2, {60, 70}, {0, 0, 50, 50}, false, nullptr},
        {"outline beyond the camera frame", 2, {600, 70}, {0, 0, 700, 700}, false, "Error,Big Polygon"},
    };
    // A click without a drag is judged where it was made.
    for (const Rect& limit : {Rect{0, 0, 30, 30}, Rect{30, 30, 50, 50}}) {
        q7n::test::ScriptedInput script;
        PolyHandle p = rectOutline(Rect{20, 20, 40, 40});
        drag(script, Point{25, 25}, {}, false);
        // The click at (25, 25) is judged, not the vertex at (40, 40): the first limit holds the
        // click but not the vertex and is accepted, and the second holds the vertex but not the
        // click and is refused.
        EXPECT_EQ(bool(stretchPoly(p, 2, 0, &limit)), limit.top == 0);
        EXPECT_EQ((**p).polyBBox, (Rect{20, 20, 40, 40}));
        KillPoly(p);
    }
    for (const Case& c : cases) {
        // The presenter gathers alerts across the loop, so it is emptied to compare one case at a
        // time.
        presenter.messages.clear();
        q7n::test::ScriptedInput script;
        PolyHandle p = rectOutline(Rect{20, 20, 40, 40});
        drag(script, Point{20, 20}, {Point{30, 30}, c.to}, false);
        EXPECT_EQ(bool(stretchPoly(p, c.vertex, 0, &c.limit)), c.accepted) << c.name;
        const auto pts = pointsOf(p);
        // The vertex lands on the mouse position itself, not at its old place plus the distance
        // dragged. This holds for refused drags too: a false result leaves the polygon changed.
        EXPECT_EQ(text(pts[std::size_t(c.vertex)]), text(c.to)) << c.name;
        if (c.vertex == 0 || c.vertex == 4) {
            EXPECT_EQ(text(pts[0]), text(c.to)) << c.name;
            EXPECT_EQ(text(pts[4]), text(c.to)) << c.name;
            // The box is worked out again from the moved points: (5, 6) is the new top left, and
            // the untouched corner (40, 40) still sets the bottom right.
            EXPECT_EQ((**p).polyBBox, (Rect{5, 6, 40, 40})) << c.name;
        }
        EXPECT_EQ(presenter.messages,
                  c.alert ? std::vector<std::string>{c.alert} : std::vector<std::string>{})
            << c.name;
        KillPoly(p);
    }
}

TEST_F(PolyShaping, AVertexOfATurnedPolygonIsDraggedInItsUprightFrame) {
    q7n::test::ScriptedInput script;
    PolyHandle p = rectOutline(Rect{100, 100, 120, 160});
    // The polygon is turned by the same 90 degrees that stretchPoly is told about below, so that
    // undoing the angle gives the upright outline again.
    rollPoly(p, 90, nullptr);
    const auto before = pointsOf(p);
    // Nothing moves when the vertex is put back where it was in the upright frame.
    drag(script, Point{0, 0}, {Point{100, 100}}, false);
    // No limit rectangle is passed here, and the drag is accepted.
    EXPECT_TRUE(stretchPoly(p, 0, 90, nullptr));
    const auto after = pointsOf(p);
    for (std::size_t i = 0; i < after.size(); ++i) {
        // Turning to the upright frame and back rounds to whole coordinates, which may cost a
        // pixel.
        EXPECT_NEAR(after[i].v, before[i].v, 1) << i;
        EXPECT_NEAR(after[i].h, before[i].h, 1) << i;
    }
    KillPoly(p);
}

TEST_F(PolyShaping, WideningNeverCollapsesAndAClickWithoutMovementChangesNothing) {
    struct Case {
        const char* name;
        std::vector<Point> path;
        Rect expected;
    };
    // Upright (40, 40, 60, 100), angle 0, clicked at (50, 50).
    const Case cases[] = {
        {"there and back", {{50, 60}, {50, 50}}, {40, 40, 60, 100}},
        {"a drag to the right widens both sides", {{50, 60}}, {40, 30, 60, 110}},
        {"a drag to the left by half the width", {{50, 20}}, {40, 70, 60, 71}},
        {"a drag upwards by half the height", {{40, 50}}, {50, 40, 51, 100}},
        {"past the middle puts the sides in order", {{50, 0}}, {40, 50, 60, 90}},
    };
    for (const Case& c : cases) {
        q7n::test::ScriptedInput script;
        OBJ** o = newObj();
        (**o).rect2 = Rect{40, 40, 60, 100};
        (**o).rollAngle = 0;
        (**o).rollRectFlag = 1;
        PolyHandle p = rectOutline((**o).rect2);
        drag(script, Point{50, 50}, c.path, false);
        const Rect r = expandPolyRect(o, p, 0);
        EXPECT_GT(r.right - r.left, 0) << c.name;
        EXPECT_GT(r.bottom - r.top, 0) << c.name;
        EXPECT_EQ(r.right - r.left, c.expected.right - c.expected.left) << c.name;
        EXPECT_EQ(r.bottom - r.top, c.expected.bottom - c.expected.top) << c.name;
        // The position is compared just for the path with two points, the drag that returns to its
        // start; the other cases compare sizes.
        if (c.path.size() == 2) {
            EXPECT_EQ(r, c.expected) << c.name;
        }
        KillPoly(p);
    }
}

TEST_F(PolyShaping, ShiftOnCornerTwoStretchesOnlyTheWidthOrOnlyTheHeight) {
    struct Case {
        short angle;
        Point to;
        bool widthChanges;
    };
    // The bottom-right corner of the upright (40, 40, 60, 100) is grabbed at (60, 100).
    const Case cases[] = {
        {0, {70, 130}, true},  {0, {90, 105}, false},  {0, {50, 80}, true},
        {30, {80, 140}, true}, {30, {110, 90}, false},
    };
    for (const Case& c : cases) {
        for (bool shift : {true, false}) {
            q7n::test::ScriptedInput script;
            OBJ** o = newObj();
            (**o).rect2 = Rect{40, 40, 60, 100};
            (**o).rollAngle = c.angle;
            (**o).rollRectFlag = 1;
            PolyHandle p = rectOutline((**o).rect2);
            // The outline starts upright and is turned to the object's angle first, so the drag
            // begins on the shape as the object has it.
            makeRollRectPoly(o, p, 0);
            drag(script, Point{60, 100}, {c.to}, shift);
            const Rect r = stretchPolyRect(o, p, 2);
            const int w = r.right - r.left, h = r.bottom - r.top;
            if (shift) {
                // The two checks together demand that exactly one side changes: the width differs
                // from 60 or the height from 20, not both.
                EXPECT_EQ(w != 60, c.widthChanges) << c.angle << " " << c.to.v << "," << c.to.h;
                EXPECT_EQ(h != 20, !c.widthChanges) << c.angle << " " << c.to.v << "," << c.to.h;
            } else {
                EXPECT_NE(w, 60);
                EXPECT_NE(h, 20);
            }
            if (c.angle == 0) {
                // The opposite corner stays where it was.
                EXPECT_EQ(r.top, 40);
                EXPECT_EQ(r.left, 40);
            }
            KillPoly(p);
        }
    }
    // A zoom object in a zoom view gets its rectangle in the view's scale, not pulled back onto
    // the board outline.
    // A zoom view: the shown world is not the full one.
    const Rect full{0, 0, 480, 640}, part{0, 0, 240, 320};
    // The two worlds are globals that the fixture does not restore, so they are saved by hand.
    GWorldPtr savedWorld = gWorld, savedVDWorld = gVDWorld;
    GWorldPtr shown = nullptr, whole = nullptr;
    ASSERT_EQ(NewGWorld(&shown, 32, &part, nullptr, nullptr, 0), noErr);
    ASSERT_EQ(NewGWorld(&whole, 32, &full, nullptr, nullptr, 0), noErr);
    gWorld = shown;
    gVDWorld = whole;
    q7n::model::dupHooks().rectToViewRect = [](Rect* r, OBJ**) {
        *r = Rect{short(r->top * 2), short(r->left * 2), short(r->bottom * 2), short(r->right * 2)};
    };
    q7n::test::ScriptedInput script;
    OBJ** o = newObj();
    (**o).rect2 = Rect{40, 40, 60, 100};
    (**o).rollRectFlag = 1;
    (**o).flags |= kObjFlagZoomed;
    PolyHandle p = rectOutline((**o).rect2);
    drag(script, Point{60, 100}, {Point{70, 130}}, false);
    // The drag stretches the rectangle to (40, 40, 70, 130), and the view conversion doubles that.
    EXPECT_EQ(stretchPolyRect(o, p, 2), (Rect{80, 80, 140, 260}));
    KillPoly(p);
    // The globals are put back before the worlds are disposed of, so they do not point at freed
    // memory.
    gWorld = savedWorld;
    gVDWorld = savedVDWorld;
    DisposeGWorld(shown);
    DisposeGWorld(whole);
}

} // namespace
} // namespace q7n::shaping_test
