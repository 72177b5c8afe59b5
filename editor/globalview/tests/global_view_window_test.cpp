// The global view window's geometry on a side's record as the scan leaves it (an 8 × 6 grid of
// 640 × 480 camera fields, each shrunk to 80 × 60 picture pixels), with objects placed in their
// camera fields as the board view places them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "editor/boardview/tests/boardview_fixture.h"
#include "editor/globalview/global_view_window.h"
#include "files/program_records.h"
#include "model/objects/obj_lists.h"
#include "platform/geometry/rect_geometry.h"
#include "tests/support/rect_compare.h"

namespace q7n::test {
namespace {

using namespace q7n::globalview;

// Checks the arithmetic between board stage positions and picture pixels, then the rules that turn
// mouse input into a zoom, a pan, a popup position or a hover choice. The fixture-based tests
// share one grid record: they place an object by field, ask for its mark and, in one of them, map
// the mark's centre back to the stage. The remaining tests are tables of inputs with expected
// rectangles and need no grid record. Rect literals run top, left, bottom, right and Point
// literals v before h, so this picture is 360 high and 640 wide.
constexpr Rect kPicture{0, 0, 360, 640};

// Holds one scanned-side record that tests adjust after SetUp. The base fixture is set up first,
// then each field is filled in, with the scale derived last from the step already stored.
class GlobalViewWindowGeometry : public BoardViewTest {
protected:
    void SetUp() override {
        BoardViewTest::SetUp();
        record.viewRect = kPicture;
        record.cellRect = Rect{0, 0, 60, 80};
        record.startX = 1000;
        record.startY = 2000;
        record.columns = 8;
        record.rows = 6;
        // Steps are stage distances between neighbouring camera fields, converted from 640 and 480
        // camera pixels and cut to whole units.
        record.stepX = SInt32(boardview::pixelToReal(640L));
        record.stepY = SInt32(boardview::pixelToReal(480L));
        // Picture pixels per stage unit. It divides by the stored, already truncated step, so one
        // step spans 80 picture pixels; stepX must therefore be set before this line.
        record.scale = 80.0 / record.stepX;
        record.depth = 16;
    }
    // An object whose frame is centred at (h, v) of the camera picture of grid field (c, r).
    OBJ** objectIn(long c, long r, short h, short v) {
        // The first object starts the list of side 0 and later ones go after its tail, so several
        // calls in one test leave all their objects in the list.
        OBJ** o = gObj[0] == nullptr ? newObj(&gObj[0]) : appendObj(getTailObj(0L));
        (**o).kind = kKindRECT;
        (**o).rect = Rect{short(v - 8), short(h - 10), short(v + 8), short(h + 10)};
        (**o).moveX = SInt32(record.startX + c * record.stepX);
        (**o).moveY = SInt32(record.startY + r * record.stepY);
        return o;
    }
    // The stage position that brings the object's centre to the middle of the camera picture:
    // its move point shifted by the centre's distance from the picture's middle, the board's axes
    // running opposite to the picture's.
    LongPoint cameraCentring(OBJ** o) const {
        // The frame reaches equally far on both sides of the requested point, so halving the sums
        // gives back (h, v) exactly. In a camera picture 640 wide, an object at h = 100 gives dh =
        // 320 - 100 = 220, which is added to the move point.
        const Rect& r = (**o).rect;
        const long dh = (tv.left + tv.right) / 2 - (r.left + r.right) / 2;
        const long dv = (tv.top + tv.bottom) / 2 - (r.top + r.bottom) / 2;
        return LongPoint{SInt32((**o).moveX + boardview::pixelToReal(dh)),
                         SInt32((**o).moveY + boardview::pixelToReal(dv))};
    }
    // Value-initialised, so labelFlags is 0 and the picture unmirrored unless a test sets it; the
    // zoomed-mark test relies on that.
    GlobalView record{};
};

// A round trip: the object's mark is computed, its centre is taken back to a stage position, and
// that must match the position computed independently by cameraCentring. Passing under each mirror
// value shows that both directions apply the same flips.
TEST_F(GlobalViewWindowGeometry, MarkCentreTakenBackCentresTheCameraOnTheObjectForEveryMirror) {
    struct Placed {
        long c, r;
        short h, v;
    };
    // The last two entries put the object close to the edges of its camera field, where an error
    // in the offset within the field would be largest; the last also uses column 0 and the bottom
    // grid row.
    const Placed placed[] = {{1, 1, 320, 240}, {6, 4, 100, 400}, {3, 2, 600, 50}, {0, 5, 630, 470}};
    // One picture pixel is this many stage units; the half camera picture adds a unit of rounding.
    const long tolerance = long(1.0 / record.scale) + 2;
    for (const Placed& p : placed) {
        OBJ** o = objectIn(p.c, p.r, p.h, p.v);
        for (UInt32 mirror = 0; mirror < 4; ++mirror) {
            // The mirror value occupies bits 16 and 17 of labelFlags: 1 flips top to bottom, 2
            // flips left to right, 3 does both.
            record.labelFlags = mirror << 16;
            const Rect mark = globalMarkRect(record, o, PictureZoom{1.0, kPicture});
            const std::string where = "field (" + std::to_string(p.c) + ", " + std::to_string(p.r) +
                                      ") mirror " + std::to_string(mirror);
            EXPECT_EQ(mark.right - mark.left, 2 * kGlobalMarkHalf) << where;
            EXPECT_EQ(mark.bottom - mark.top, 2 * kGlobalMarkHalf) << where;
            LongPoint back{};
            ASSERT_TRUE(unGlovalPoint(record, Rect2Center(&mark), PictureZoom{1.0, kPicture}, &back))
                << where;
            const LongPoint want = cameraCentring(o);
            EXPECT_LE(std::labs(long(back.h) - want.h), tolerance) << where;
            EXPECT_LE(std::labs(long(back.v) - want.v), tolerance) << where;
        }
    }
}

// Stage axes run against the picture's, so field (6, 4) is drawn in picture column 7 - 6 = 1 and
// row 5 - 4 = 1. Its centre is h = 80 + 100 / 8 = 92.5, rounded to 93, and v = 60 + 400 / 8 = 110.
// A left-right flip gives 640 - 93 = 547; a top-bottom flip gives 360 - 110 + 12 = 262.
TEST_F(GlobalViewWindowGeometry, MirroringMovesTheMarkAcrossThePicture) {
    // Field (6, 4) at (100, 400) lies 547 pixels from the picture's right edge and 250 from its
    // bottom, so its mark sits near the top left, and the mirrors carry it across.
    OBJ** o = objectIn(6, 4, 100, 400);
    struct Case {
        UInt32 mirror;
        Rect mark;
    };
    const Case cases[] = {
        {0, Rect{105, 88, 115, 98}},
        {1, Rect{257, 88, 267, 98}}, // flipped top to bottom and shown 12 lower
        {2, Rect{105, 542, 115, 552}},
        {3, Rect{257, 542, 267, 552}},
    };
    for (const Case& c : cases) {
        record.labelFlags = c.mirror << 16;
        EXPECT_EQ(globalMarkRect(record, o, PictureZoom{1.0, kPicture}), c.mark) << "mirror " << c.mirror;
    }
}

// Zoom moves a mark's centre but not its size: (93, 110) at scale 2 becomes (186, 220), still 10
// pixels across. The other object's centre, (520, 270), is outside the zoomed quarter, and its
// mark becomes the rectangle with -100 on every side.
TEST_F(GlobalViewWindowGeometry, ZoomedMarksLeaveThePictureOrAreMagnified) {
    OBJ** nearTopLeft = objectIn(6, 4, 100, 400); // mark centre (93, 110)
    OBJ** nearBottomRight = objectIn(1, 1, 320, 240);
    const PictureZoom topLeftQuarter{2.0, Rect{0, 0, 180, 320}};
    // The parentheses keep the macro from splitting the braced Rect at its commas.
    EXPECT_EQ(globalMarkRect(record, nearTopLeft, topLeftQuarter), (Rect{215, 181, 225, 191}));
    EXPECT_EQ(globalMarkRect(record, nearBottomRight, topLeftQuarter), (Rect{-100, -100, -100, -100}));
    // A zoomed picture does not stand for board positions; neither does a point off the picture.
    LongPoint out{7, 7};
    EXPECT_FALSE(unGlovalPoint(record, Point{110, 93}, topLeftQuarter, &out));
    // Bottom and right edges are exclusive: v = 360 is the first row below the picture.
    EXPECT_FALSE(unGlovalPoint(record, Point{360, 93}, PictureZoom{1.0, kPicture}, &out));
    EXPECT_FALSE(unGlovalPoint(record, Point{10, -1}, PictureZoom{1.0, kPicture}, &out));
    EXPECT_EQ(out.h, 7);
    EXPECT_EQ(out.v, 7);
}

// The band is cut to the picture before it is judged, and a band too small beeps. A long press
// still zooms after that beep, as the last case shows. The scale is picture height over zoom
// height: 360 / 12 = 30 for the drag and 360 / 64 = 5.625 for the long press.
TEST(GlobalViewWindowClicks, BandsAndLongPressesChooseTheZoom) {
    struct Case {
        const char* name;
        Rect band;
        Point pressed;
        bool longPress;
        bool beep;
        double scale;
        Rect zoom;
    };
    // For the first band, 12 rows at 16 : 9 need 21.33 columns, cut to 21, so the right edge moves
    // from 120 to 121.
    const Case cases[] = {
        // 20 × 12 widened to the picture's 16 : 9 about its middle.
        {"drag 20 x 12", Rect{100, 100, 112, 120}, Point{100, 100}, false, false, 30.0,
         Rect{100, 100, 112, 121}},
        {"band cut to 6 x 6 by the corner", Rect{354, 634, 370, 650}, Point{354, 634}, false, true, 1.0,
         kPicture},
        {"short click", Rect{}, Point{100, 200}, false, false, 1.0, kPicture},
        // The 64 × 64 square 28 pixels below the point, widened to 113 × 64.
        {"31-tick press", Rect{}, Point{100, 200}, true, false, 5.625, Rect{96, 144, 160, 257}},
        {"small band held long", Rect{300, 300, 305, 304}, Point{100, 200}, true, true, 5.625,
         Rect{96, 144, 160, 257}},
    };
    for (const Case& c : cases) {
        const ClickZoom z = zoomForClick(kPicture, c.band, c.pressed, c.longPress);
        EXPECT_EQ(z.beep, c.beep) << c.name;
        EXPECT_DOUBLE_EQ(z.zoom.scale, c.scale) << c.name;
        EXPECT_EQ(z.zoom.rect, c.zoom) << c.name;
    }
}

// A pan keeps the zoom rectangle's size, here 15 high and 20 wide, and limits each axis
// separately. A step of (500, 700) therefore ends with the bottom at 360 and the right at 640
// instead of shrinking the rectangle.
TEST(GlobalViewWindowClicks, PanningStopsAtThePictureEdges) {
    const Rect zoom{99, 100, 114, 120};
    struct Case {
        Point step;
        Rect moved;
    };
    const Case cases[] = {
        {Point{5, -30}, Rect{104, 70, 119, 90}},
        {Point{-150, -150}, Rect{0, 0, 15, 20}},
        {Point{500, 700}, Rect{345, 620, 360, 640}},
        {Point{0, 0}, zoom},
    };
    for (const Case& c : cases) EXPECT_EQ(panZoomRect(kPicture, zoom, c.step), c.moved);
    // The mouse's way, previous less current, in picture pixels unless fine steps are asked.
    struct Step {
        Point previous, current;
        bool fine;
        short v, h;
    };
    // Division by the scale drops the fraction toward zero: 10 / 4 gives 2 and -10 / 4 gives -2.
    // Fine steps skip the division.
    const Step steps[] = {
        {Point{100, 100}, Point{96, 90}, false, 1, 2},
        {Point{100, 100}, Point{110, 90}, false, -2, 2},
        {Point{100, 100}, Point{96, 90}, true, 4, 10},
    };
    for (const Step& s : steps) {
        const Point step = panStep(s.previous, s.current, 4.0, s.fine);
        EXPECT_EQ(step.v, s.v);
        EXPECT_EQ(step.h, s.h);
    }
}

// A press in the picture played from a script of mouse events on a fake tick count.
TEST(GlobalViewWindowClicks, ScriptedPressesZoomPanAndReturnToTheWholePicture) {
    enum Kind { Hold, Move, Release };
    struct Event {
        Kind kind;
        Point at;
        UInt32 tick;
        bool shift;
        short cursor; // the cursor after the event
    };
    struct Script {
        const char* name;
        PictureZoom zoom;
        Point pressed;
        std::vector<Event> events;
        bool beep;
        PictureZoom result;
    };
    const PictureZoom whole{1.0, kPicture};
    const PictureZoom topLeft{2.0, Rect{0, 0, 180, 320}};
    const PictureZoom middle{2.0, Rect{100, 200, 280, 520}};
    // Ticks count from the press at 0. A drag's own size is tested before the edge cuts it: 16 x
    // 16 at the corner counts as a band and beeps once cut to 6 x 6, while 6 x 30 is a silent
    // click. In the panning script the first move gives (20, -10) / 2 = (10, -5), the second runs
    // into the top left corner, and the third can't go further. With Shift, (10, -10) is applied
    // undivided.
    const Script scripts[] = {
        {"drag 20 x 12 zooms",
         whole,
         Point{100, 100},
         {{Move, Point{106, 110}, 3, false, 0}, {Release, Point{112, 120}, 8, false, 0}},
         false,
         PictureZoom{30.0, Rect{100, 100, 112, 121}}},
        {"a band the edge cuts to 6 x 6 beeps and does not zoom",
         whole,
         Point{354, 634},
         {{Move, Point{370, 650}, 4, false, 0}, {Release, Point{370, 650}, 6, false, 0}},
         true,
         whole},
        {"a band under 8 x 8 points is a click",
         whole,
         Point{100, 100},
         {{Release, Point{106, 130}, 6, false, 0}},
         false,
         whole},
        {"31 ticks without a drag zoom on the square below the point",
         whole,
         Point{100, 200},
         {{Hold, Point{100, 200}, 30, false, 0}, {Release, Point{100, 200}, 31, false, 0}},
         false,
         PictureZoom{5.625, Rect{96, 144, 160, 257}}},
        {"zoomed, 13 ticks held return to the whole picture",
         topLeft,
         Point{50, 50},
         {{Hold, Point{50, 50}, 12, false, 0},
          {Hold, Point{50, 50}, 13, false, 182},
          {Move, Point{60, 70}, 14, false, 182},
          {Release, Point{60, 70}, 20, false, 0}},
         false,
         whole},
        {"zoomed, panning stops at the picture's edges",
         middle,
         Point{50, 50},
         {{Move, Point{30, 60}, 2, false, 156},
          {Move, Point{250, 650}, 4, false, 156},
          {Move, Point{300, 700}, 6, false, 156},
          {Release, Point{300, 700}, 8, false, 0}},
         false,
         PictureZoom{2.0, Rect{0, 0, 180, 320}}},
        {"zoomed, Shift pans by screen pixels",
         middle,
         Point{50, 50},
         {{Move, Point{40, 60}, 2, true, 156}, {Release, Point{40, 60}, 3, false, 0}},
         false,
         PictureZoom{2.0, Rect{110, 190, 290, 510}}},
    };
    for (const Script& s : scripts) {
        ScreenOperation press(kPicture, s.zoom, s.pressed, 0);
        // Only Release replaces this value, so every script has to end with one for its result to
        // mean anything.
        PictureZoom result = press.zoom();
        for (const Event& e : s.events) {
            if (e.kind == Hold) press.held(e.tick);
            if (e.kind == Move) press.moved(e.at, e.tick, e.shift, false);
            if (e.kind == Release) result = press.released(e.at, e.tick);
            // Checked after every event, so a cursor that changes one tick early or late fails at
            // that event.
            EXPECT_EQ(press.cursor(), e.cursor) << s.name << " at tick " << e.tick;
        }
        EXPECT_EQ(press.beeped(), s.beep) << s.name;
        EXPECT_DOUBLE_EQ(result.scale, s.result.scale) << s.name;
        EXPECT_EQ(result.rect, s.result.rect) << s.name;
    }
}

// The expected panel is 112 high and 192 wide and touches the mark. By default its top is the
// mark's bottom and its left the mark's left. For a mark at left 600 it would reach 792, beyond
// 640, so the right edges align; for one with bottom 310 it would reach 422, beyond 400, so it
// goes above. The two choices are independent, and the corner case needs both.
TEST(GlobalViewWindowPanel, NGPicturePanelKeepsBesideItsMarkInsideTheWindow) {
    const Rect port{0, 0, 400, 640}; // the picture and the window's button row
    struct Case {
        const char* name;
        Rect mark;
        Rect panel;
    };
    const Case cases[] = {
        {"below and right of the mark", Rect{200, 300, 210, 310}, Rect{210, 300, 322, 492}},
        {"near the right edge: right-aligned", Rect{200, 600, 210, 610}, Rect{210, 418, 322, 610}},
        {"near the bottom: above the mark", Rect{300, 300, 310, 310}, Rect{188, 300, 300, 492}},
        {"in the corner", Rect{300, 600, 310, 610}, Rect{188, 418, 300, 610}},
    };
    for (const Case& c : cases) EXPECT_EQ(ngPicturePanelRect(c.mark, port, kPicture), c.panel) << c.name;
}

// Resting allows a difference of up to 2 on each axis; 3 on either one counts as movement.
TEST(GlobalViewWindowHover, RestingMouseAndCandidates) {
    EXPECT_TRUE(mouseRested(Point{100, 100}, Point{102, 98}));
    EXPECT_FALSE(mouseRested(Point{100, 100}, Point{103, 100}));
    EXPECT_FALSE(mouseRested(Point{100, 100}, Point{100, 97}));

    OBJ plain{};
    // Objects are passed as a pointer to a pointer, so a local pointer stands in for the list's
    // handle and no list is needed.
    OBJ* p = &plain;
    OBJ** o = &p;
    struct Case {
        const char* name;
        UInt32 flags;
        SInt32 runWord;
        UInt32 viewMode, extra;
        bool candidate;
    };
    // An object qualifies through its own NG flag, through a view mode, or through an extra bit
    // that asks for something it carries: 2 asks for flag bit 25 and 4 for a nonzero run word. The
    // paired cases swap those two bits to show that neither answers for the other.
    const Case cases[] = {
        {"good object, NG marks only", 0, 0, 0, 0, false},
        {"NG object", kObjFlagNG, 0, 0, 0, true},
        {"all objects", 0, 0, 1, 0, true},
        {"NG history", 0, 0, 2, 0, true},
        {"grid alone", 0, 0, 4, 0, false},
        {"mode bits above 15", 0, 0, 0x10000, 0, false},
        {"flag bit 25 asked", 0x2000000, 0, 0, 2, true},
        {"flag bit 25 not asked", 0x2000000, 0, 0, 4, false},
        {"run word asked", 0, 9, 0, 4, true},
        {"run word not asked", 0, 9, 0, 2, false},
    };
    for (const Case& c : cases) {
        plain.flags = c.flags;
        plain.runWord264 = c.runWord;
        EXPECT_EQ(isGlobalCandidate(o, c.viewMode, c.extra), c.candidate) << c.name;
    }
}

} // namespace
} // namespace q7n::test
