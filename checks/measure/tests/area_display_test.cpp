// The area result box drawn offscreen into a 32-bit world over a black picture, its texts and
// colours by case, the move of area objects onto their measured paste, the debug paint and the
// area editor's camera gate.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "camera/camera_kind.h"
#include "checks/measure/area_display.h"
#include "checks/measure/area_editor_bag.h"
#include "checks/measure/area_record.h"
#include "imaging/pixels/live_view_worlds.h"
#include "inspection/board_view_port.h"
#include "inspection/tests/scoped_live_view.h"
#include "model/objects/obj_lists.h"
#include "model/objects/undo.h"
#include "model/objects/universal_handle.h"
#include "model/settings/prefers.h"
#include "model/stamps/pack_hooks.h"
#include "platform/geometry/units.h"
#include "platform/qd/view_ports.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/ui/keyboard_mouse.h"
#include "tests/support/scoped_value.h"

namespace {

using q7n::hooks::Hooks;
using q7n::measure::AreaResultLines;
using q7n::test::ScopedValue;

// A kind-10 object judged with the given code, limits and results.
struct AreaCase {
    // The cases fill this struct by position, so the field order is part of every table row. The
    // code goes into ngCode as it stands: 0x10F is 0x100 plus 15, and the rows with that extra bit
    // expect an R behind the shape figure.
    SInt16 code;
    // The measured dots may run from small to large with both ends allowed: with 80 and -72, a
    // value of -72 passes while 81 and -73 turn the first line red.
    SInt32 large, small, dots;
    SInt16 limitX, limitY, shiftX, shiftY;
    SInt16 shapeLimit, shape;
};

// Rect runs top, left, bottom, right, so the default object is 40 wide and 20 high with its left
// edge at 300. The object is also found by calls that take no object, such as SolPastePositionAid,
// and stays until clearObj in TearDown.
OBJ** judgedAreaObject(const AreaCase& c, Rect rect = Rect{200, 300, 220, 340}) {
    OBJ** o = newObj();
    (**o).kind = kKindSOLD;
    (**o).rect = rect;
    (**o).inspected = 1;
    (**o).ngCode = c.code;
    // The record has to be attached before solPasteParam can hand out a pointer into it. This is
    // an EXPECT because the fatal ASSERT macros need a function that returns void.
    EXPECT_NE(newUniversalHandleTypes(o, SolPasteTypeUniversal), nullptr);
    SolPasteParam* p = q7n::measure::solPasteParam(o);
    p->version = 2;
    p->set.large = c.large;
    p->set.small = c.small;
    p->result.dots = c.dots;
    p->set.posDiffX = c.limitX;
    p->set.posDiffY = c.limitY;
    p->result.posDiffX = c.shiftX;
    p->result.posDiffY = c.shiftY;
    p->set.shapeDiff = c.shapeLimit;
    p->result.shapeDiff = c.shape;
    return o;
}

// Each test draws into its own 640 by 480 world, which is made the current port and painted black,
// so any pixel that is not black was put there by the code under test.
class AreaDisplayTest : public ::testing::Test {
protected:
    void SetUp() override {
        gPreH = NewHandleClear(sizeof(Prefers));
        q7n::qd::registerPortContexts();
        ASSERT_EQ(NewGWorld(&world, 32, &kBounds, nullptr, nullptr, 0), 0);
        // From here on the world is the current port, which the painting below and the
        // DispRgnResult calls without a world argument rely on.
        saved.emplace(world);
        const RGBColor black{0, 0, 0};
        RGBForeColor(&black);
        PaintRect(&kBounds);
    }
    void TearDown() override {
        clearObj();
        // The former port comes back before the world is disposed; the other way round the current
        // port would for a moment be a world that no longer exists.
        saved.reset();
        DisposeGWorld(world);
        DisposeHandle(gPreH);
        gPreH = nullptr;
    }
    struct RGB {
        int r, g, b;
    };
    // A pixel is four bytes in the order alpha, red, green, blue, so byte 0 is skipped. The
    // coordinates are not checked and must lie inside kBounds.
    RGB pixel(int h, int v) {
        PixMapHandle pm = GetGWorldPixMap(world);
        const UInt8* p = reinterpret_cast<const UInt8*>(GetPixBaseAddr(pm)) + v * GetPixRowBytes(pm) + h * 4;
        return {p[1], p[2], p[3]};
    }
    // Black text does not count as lit, but it sits inside the light box, so the bounds found from
    // lit pixels still cover it.
    bool lit(int h, int v) {
        const RGB c = pixel(h, v);
        return c.r || c.g || c.b;
    }
    // Text pixels drawn in pure red (the box around them is a light grey).
    bool red(int h, int v) {
        // Light grey fails on green and blue and black fails on red, so neither the box nor the
        // black texts are counted, nor are edge pixels blended too far towards the grey.
        const RGB c = pixel(h, v);
        return c.r > 200 && c.g < 60 && c.b < 60;
    }
    // The bounding box of the lit pixels; empty when none is lit.
    Rect litBounds() {
        // The rectangle starts inside out, so the first lit pixel sets all four sides. With none
        // lit, left stays greater than right, and that is what callers test for. Bottom and right
        // are one past the last lit pixel.
        Rect r{32767, 32767, -32768, -32768};
        for (int v = 0; v < kBounds.bottom; ++v)
            for (int h = 0; h < kBounds.right; ++h)
                if (lit(h, v)) {
                    r.top = std::min<short>(r.top, short(v));
                    r.left = std::min<short>(r.left, short(h));
                    r.bottom = std::max<short>(r.bottom, short(v + 1));
                    r.right = std::max<short>(r.right, short(h + 1));
                }
        return r;
    }
    // Red pixels of line i (0..2) of a box: the rows from just under the line above (its
    // descenders excluded) down to the line's own baseline.
    int redInLine(const Rect& box, int i, short line) {
        int n = 0;
        const int baseline = box.top + 2 + (i + 1) * line;
        for (int v = baseline - line + 4; v <= baseline && v < box.bottom; ++v)
            for (int h = box.left; h < box.right; ++h) n += red(h, v);
        return n;
    }

    static constexpr Rect kBounds{0, 0, 480, 640};
    GWorldPtr world = nullptr;
    // Held in an optional so that it can be filled once the world exists and emptied before the
    // world goes, whatever the order of the members.
    std::optional<q7n::qd::SavedGWorld> saved;
};

// Line texts and which line is red, by the limits each one is judged against.
TEST_F(AreaDisplayTest, LinesAndTheirColoursByCase) {
    // The expected texts depend on this unit: in millimetres a stored shift of 3 reads 0.03 and
    // -20 reads -0.2, without trailing zeros.
    ScopedValue<SInt16> unit{gScaleType, SInt16(kScaleMillimetre)};
    struct Case {
        const char* name;
        AreaCase area;
        const char* line1;
        const char* line2;
        const char* line3;
        bool red1, red2, red3;
    };
    // The rows with code 0 show that the limits alone can colour a line: dots of -73 against -72
    // give red although no fault code is set. A shift of 20 passes and -21 fails, and a shape of
    // 50 passes where 49 fails. Code 15 replaces the dots with a question mark, whatever their
    // value.
    const Case kCases[] = {
        {"good",
         {10, 80, -72, 5, 20, 20, 3, -4, 50, 87},
         "80,-72  5",
         "Diff. X0.03Y-0.04",
         "Shape 87",
         false,
         false,
         false},
        {"not found shows ? in red",
         {15, 80, -72, 5, 20, 20, 0, 0, 50, 0},
         "80,-72  ?",
         "Diff. X0Y0",
         "Shape 0",
         true,
         false,
         true},
        {"not found with the recovery bit",
         {0x10F, 80, -72, 5, 20, 20, 0, 0, 50, 60},
         "80,-72  ?",
         "Diff. X0Y0",
         "Shape 60 R",
         true,
         false,
         false},
        {"recovered and grown",
         {0x10C, 80, -72, 81, 20, 20, 0, 0, 50, 50},
         "80,-72  81",
         "Diff. X0Y0",
         "Shape 50 R",
         true,
         false,
         false},
        {"exactly at the limits",
         {0, 80, -72, -72, 20, 20, -20, 20, 50, 50},
         "80,-72  -72",
         "Diff. X-0.2Y0.2",
         "Shape 50",
         false,
         false,
         false},
        {"lost past small",
         {0, 80, -72, -73, 20, 20, 0, 0, 50, 50},
         "80,-72  -73",
         "Diff. X0Y0",
         "Shape 50",
         true,
         false,
         false},
        {"shifted in Y only",
         {13, 80, -72, 0, 20, 20, 0, -21, 50, 50},
         "80,-72  0",
         "Diff. X0Y-0.21",
         "Shape 50",
         false,
         true,
         false},
        {"shape below its limit",
         {14, 80, -72, 0, 20, 20, 0, 0, 50, 49},
         "80,-72  0",
         "Diff. X0Y0",
         "Shape 49",
         false,
         false,
         true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        OBJ** o = judgedAreaObject(c.area);
        AreaResultLines lines;
        // Fatal, because the comparisons below would otherwise report differences in lines that
        // were never filled.
        ASSERT_TRUE(q7n::measure::areaResultLines(o, &lines));
        EXPECT_EQ(lines.text[0], c.line1);
        EXPECT_EQ(lines.text[1], c.line2);
        EXPECT_EQ(lines.text[2], c.line3);
        EXPECT_EQ(lines.red[0], c.red1);
        EXPECT_EQ(lines.red[1], c.red2);
        EXPECT_EQ(lines.red[2], c.red3);
    }
    OBJ** bare = newObj();
    (**bare).kind = kKindSOLD;
    AreaResultLines untouched;
    // A marker text, to prove that a refused object leaves the caller's lines alone as well as
    // returning false.
    untouched.text[0] = "kept";
    EXPECT_FALSE(q7n::measure::areaResultLines(bare, &untouched));
    EXPECT_EQ(untouched.text[0], "kept");
}

// Code 15: the first line is drawn in red, the others in black; the box is centred under the point.
TEST_F(AreaDisplayTest, NotFoundDrawsTheFirstLineRed) {
    // The expected rows rest on this size: at a line height of 14 the box for a point at row 100
    // runs from 98 to 100 + 42 + 2 = 144.
    TextSize(12);
    const short line = q7n::measure::areaResultLineHeight();
    EXPECT_EQ(line, 14);
    // The shape of 70 is above its limit of 50, so the third line stays black here even though the
    // paste was not found.
    OBJ** o = judgedAreaObject({15, 80, -72, 5, 20, 20, 0, 0, 50, 70});
    DispRgnResult(Point{100, 320}, o, kBounds);
    const Rect box = litBounds();
    ASSERT_LT(box.left, box.right) << "nothing drawn";
    EXPECT_EQ(box.top, 98);
    EXPECT_EQ(box.bottom, 100 + 3 * line + 2);
    // One pixel of slack, since halving an odd width rounds.
    EXPECT_LE(std::abs((box.left + box.right) / 2 - 320), 1);
    EXPECT_GT(redInLine(box, 0, line), 0);
    EXPECT_EQ(redInLine(box, 1, line), 0);
    EXPECT_EQ(redInLine(box, 2, line), 0);
}

// Near the edge of the bounds the whole box, its texts included, is moved inside; an object
// without record draws nothing.
TEST_F(AreaDisplayTest, BoxNearTheEdgeMovesInside) {
    // The bounds are smaller than the world on every side, so a box that strays outside them still
    // lights pixels and is caught by litBounds.
    const Rect bounds{40, 60, 300, 400};
    struct Case {
        const char* name;
        Point at;
    };
    // Points are vertical first: 398 is 2 pixels short of the right bound of 400, and the last
    // point lies outside the bounds, above and to the left.
    const Case kCases[] = {{"right edge", Point{150, 398}},
                           {"bottom right corner", Point{295, 399}},
                           {"left and above", Point{10, 30}}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // The box of the previous case is still in the world and would widen the lit bounds, so
        // the world is blackened again for each case.
        const RGBColor black{0, 0, 0};
        RGBForeColor(&black);
        PaintRect(&kBounds);
        // The shift of 25 is over its limit of 20 and makes the second line red. Its rows are
        // counted from the top of the drawn box, so red is found there only if the text moved
        // along with the box.
        OBJ** o = judgedAreaObject({13, 80, -72, 5, 20, 20, 25, 0, 50, 70});
        DispRgnResult(c.at, o, bounds);
        const Rect drawn = litBounds();
        ASSERT_LT(drawn.left, drawn.right) << "nothing drawn";
        EXPECT_GE(drawn.left, bounds.left);
        EXPECT_GE(drawn.top, bounds.top);
        EXPECT_LE(drawn.right, bounds.right);
        EXPECT_LE(drawn.bottom, bounds.bottom);
        EXPECT_GT(redInLine(drawn, 1, q7n::measure::areaResultLineHeight()), 0) << "the shift line is red";
    }
    const RGBColor black{0, 0, 0};
    RGBForeColor(&black);
    PaintRect(&kBounds);
    OBJ** bare = newObj();
    (**bare).kind = kKindSOLD;
    DispRgnResult(Point{100, 100}, bare, bounds);
    const Rect none = litBounds();
    EXPECT_GE(none.left, none.right);
}

// The hover display draws into the world it is given, at the mouse, only for a judged area object
// under the result cursor, and leaves the current port as it was.
TEST_F(AreaDisplayTest, HoverBoxOnlyForAJudgedAreaObjectUnderTheResultCursor) {
    q7n::test::ScopedLiveView view{Rect{0, 0, 300, 400}, 0};
    ScopedValue<OBJ**> hit{gHitObj, nullptr};
    const short savedCursor = getCursorType();
    GWorldPtr hover = nullptr;
    // A second world, apart from the current port, so a box drawn into the wrong one leaves this
    // one dark. Nothing clears it between the cases, which is why the one case that draws has to
    // stay last in the table.
    ASSERT_EQ(NewGWorld(&hover, 32, &kBounds, nullptr, nullptr, 0), 0);
    auto hoverLit = [&] {
        PixMapHandle pm = GetGWorldPixMap(hover);
        Rect r{32767, 32767, -32768, -32768};
        for (int v = 0; v < kBounds.bottom; ++v)
            for (int h = 0; h < kBounds.right; ++h) {
                const UInt8* p =
                    reinterpret_cast<const UInt8*>(GetPixBaseAddr(pm)) + v * GetPixRowBytes(pm) + h * 4;
                if (!(p[1] || p[2] || p[3])) continue;
                r.top = std::min<short>(r.top, short(v));
                r.left = std::min<short>(r.left, short(h));
                r.bottom = std::max<short>(r.bottom, short(v + 1));
                r.right = std::max<short>(r.right, short(h + 1));
            }
        return r;
    };
    OBJ** o = judgedAreaObject({12, 80, -72, 90, 20, 20, 0, 0, 50, 70});
    struct Case {
        const char* name;
        SInt16 kind;
        UInt8 inspected;
        short cursor;
        bool drawn;
    };
    // Each of the first three cases breaks just one of the conditions (cursor, judged, kind) and
    // keeps the other two, so a dropped check shows up by name.
    const Case kCases[] = {{"another cursor", kKindSOLD, 1, 0, false},
                           {"not judged", kKindSOLD, 0, q7n::measure::kAreaResultCursor, false},
                           {"another kind", kKindRECT, 1, q7n::measure::kAreaResultCursor, false},
                           {"judged area object", kKindSOLD, 1, q7n::measure::kAreaResultCursor, true}};
    // The mouse is 10 pixels above the bottom and 5 left of the right edge of the 300 by 400 view,
    // too near for three centred lines, so the box has to be pushed inwards.
    q7n::input::inputState().mouseMoved(Point{290, 395});
    gHitObj = o;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        (**o).kind = c.kind;
        (**o).inspected = c.inspected;
        setCursor(c.cursor);
        DispRgnResult(hover);
        CGrafPtr port = nullptr;
        GDHandle device = nullptr;
        GetGWorld(&port, &device);
        EXPECT_EQ(port, world) << "the current port was not restored";
        const Rect drawn = hoverLit();
        EXPECT_EQ(drawn.left < drawn.right, c.drawn);
        // Without a box the rectangle is inside out, and the position checks below would mean
        // nothing.
        if (!c.drawn) continue;
        // At the mouse, kept inside the live-view rectangle.
        EXPECT_LE(drawn.bottom, 300);
        EXPECT_LE(drawn.right, 400);
        EXPECT_GT(drawn.bottom, 250);
    }
    setCursor(savedCursor);
    DisposeGWorld(hover);
}

TEST(AreaBoxGeometryTest, CentredThreeLinesGrownAndKeptInside) {
    struct Case {
        Point at;
        short width, line;
        Rect bounds, want;
    };
    // The first row, worked through: 60 wide around 200 gives 170 to 230, three lines of 10 from
    // 100 give 100 to 130, and growing by 2 gives {98, 168, 132, 232}. The second starts as {468,
    // 598, 502, 662} and moves 22 up and 22 left. The third is 61 + 4 = 65 wide and 3 * 14 + 4 =
    // 46 high, pushed to the corner.
    const Case kCases[] = {
        {Point{100, 200}, 60, 10, Rect{0, 0, 480, 640}, Rect{98, 168, 132, 232}},
        {Point{470, 630}, 60, 10, Rect{0, 0, 480, 640}, Rect{446, 576, 480, 640}},
        {Point{0, 0}, 61, 14, Rect{0, 0, 480, 640}, Rect{0, 0, 46, 65}},
    };
    for (const Case& c : kCases) {
        const Rect r = q7n::measure::areaResultBox(c.at, c.width, c.line, c.bounds);
        EXPECT_EQ(r.top, c.want.top);
        EXPECT_EQ(r.left, c.want.left);
        EXPECT_EQ(r.bottom, c.want.bottom);
        EXPECT_EQ(r.right, c.want.right);
    }
}

TEST(AreaShapeFitTest, ThresholdRisesWithTheBlockAndStopsAt98) {
    struct Case {
        long a;
        double want;
    };
    // The values fit 90 + a / 250, capped at 98: 500 gives 92 and 2000 reaches the cap. 1999 gives
    // 97.996, so the division must keep its fraction.
    for (const Case c : {Case{0, 90}, Case{500, 92}, Case{1999, 97.996}, Case{2000, 98}, Case{100000, 98}})
        EXPECT_NEAR(q7n::measure::likeShapeThreshold(c.a), c.want, 1e-9) << c.a;
}

// The move onto the measured paste, on a board world and live frame of 640 x 480.
class AreaPositionAidTest : public AreaDisplayTest {
protected:
    void SetUp() override {
        // Must come first: it creates the world that both globals are pointed at and the
        // preferences handle that the resolution is written to.
        AreaDisplayTest::SetUp();
        savedLive = gVDWorld;
        savedBoard = gWorld;
        gVDWorld = gWorld = world;
        q7n::prefs::write<SInt32>(kPrefResolution, 1000); // a board unit a pixel
    }
    void TearDown() override {
        // The globals are put back before the base class disposes the world they point at.
        gVDWorld = savedLive;
        gWorld = savedBoard;
        AreaDisplayTest::TearDown();
    }
    GWorldPtr savedLive = nullptr, savedBoard = nullptr;
};

TEST_F(AreaPositionAidTest, JudgedObjectsMoveAsFarAsTheImageAllows) {
    const AreaCase shifted{0, 80, -72, 0, 20, 20, 7, -5, 50, 80};
    OBJ** a = judgedAreaObject(shifted);
    // 10 pixels past the right edge of the image (inset by 1): 630 + 19 = 649 > 639.
    OBJ** b = judgedAreaObject({0, 80, -72, 0, 20, 20, 19, 0, 50, 80}, Rect{100, 590, 120, 630});
    // Only the code 15 keeps this object in place; its shift of 7 and 7 would otherwise be
    // applied, and it is still in the record afterwards.
    OBJ** notFound = judgedAreaObject({15, 80, -72, 0, 20, 20, 7, 7, 50, 80});
    OBJ** unjudged = judgedAreaObject(shifted);
    (**unjudged).inspected = 0;
    OBJ** noRecord = newObj();
    (**noRecord).kind = kKindSOLD;
    (**noRecord).inspected = 1;
    (**noRecord).rect = Rect{10, 10, 20, 20};

    SolPastePositionAid();
    auto rectOf = [](OBJ** o) { return (**o).rect; };
    EXPECT_EQ(rectOf(a).left, 307);
    EXPECT_EQ(rectOf(a).top, 195);
    // The shift of 19 less the 10 pixels past the edge: still 9 to the right.
    EXPECT_EQ(rectOf(b).left, 599);
    EXPECT_EQ(rectOf(b).right, 639);
    EXPECT_EQ(rectOf(notFound).left, 300) << "no paste: nothing to move to";
    EXPECT_EQ(rectOf(unjudged).left, 300);
    EXPECT_EQ(rectOf(noRecord).left, 10);
    // The shift is set to zero once the rectangle has taken it up, which is why the second call
    // below leaves the object at 307.
    EXPECT_EQ(q7n::measure::solPasteParam(a)->result.posDiffX, 0);
    EXPECT_EQ(q7n::measure::solPasteParam(a)->result.posDiffY, 0);
    EXPECT_EQ(q7n::measure::solPasteParam(notFound)->result.posDiffX, 7);

    SolPastePositionAid();
    EXPECT_EQ(rectOf(a).left, 307) << "a second call moves nothing";
}

// One selected object in the list is enough to narrow the move to the selection; the other object
// keeps its rectangle and also its shift of 4, still to be applied.
TEST_F(AreaPositionAidTest, WithASelectionOnlyTheSelectedMove) {
    const AreaCase shifted{0, 80, -72, 0, 20, 20, 4, 4, 50, 80};
    OBJ** chosen = judgedAreaObject(shifted);
    OBJ** other = judgedAreaObject(shifted);
    (**chosen).flags |= kObjFlagSelected;
    SolPastePositionAid();
    EXPECT_EQ((**chosen).rect.left, 304);
    EXPECT_EQ((**other).rect.left, 300);
    EXPECT_EQ(q7n::measure::solPasteParam(other)->result.posDiffX, 4);
}

// The debug paint marks the pixels near the colour, channel by channel, inside the rectangle.
TEST(AreaDebugPaintTest, NearPixelsTurnBlueInsideTheRectangle) {
    const Rect bounds{0, 0, 4, 16};
    GWorldPtr w = nullptr;
    ASSERT_EQ(NewGWorld(&w, 16, &bounds, nullptr, nullptr, 0), 0);
    PixMapHandle pm = GetGWorldPixMap(w);
    auto at = [&](int h, int v) {
        return reinterpret_cast<UInt8*>(GetPixBaseAddr(pm)) + v * GetPixRowBytes(pm) + 2 * h;
    };
    // Packs three 5-bit channels into a word, high byte first. The centre colour (10, 20, 5)
    // becomes 10240 + 640 + 5 = 0x2A85, stored as 0x2A, 0x85. Channels above 31 would spill into
    // their neighbour.
    auto put = [&](int h, int v, int r, int g, int b) {
        const int value = (r << 10) | (g << 5) | b;
        at(h, v)[0] = UInt8(value >> 8);
        at(h, v)[1] = UInt8(value);
    };
    auto get = [&](int h, int v) { return (at(h, v)[0] << 8) | at(h, v)[1]; };
    // colour (10, 20, 5), tolerance -2: each channel must differ by less than 6.
    struct Case {
        int r, g, b;
        bool blue;
    };
    // A difference of 5 passes and one of 6 fails, tried in each channel and in both directions.
    // The last row is off by 5 in all three and still turns blue, so the differences are not added
    // up.
    const Case kCases[] = {{10, 20, 5, true}, {15, 20, 5, true},   {16, 20, 5, false}, {10, 14, 5, false},
                           {10, 25, 0, true}, {10, 20, 11, false}, {4, 26, 0, false},  {5, 15, 10, true}};
    const int n = int(std::size(kCases));
    for (int i = 0; i < n; ++i) {
        put(i, 1, kCases[i].r, kCases[i].g, kCases[i].b);
        put(i, 0, 10, 20, 5); // above the rectangle: stays
    }
    // Bottom is exclusive, so the rectangle covers row 1 alone. Row 0 holds the exact centre
    // colour and would turn blue if the top edge were missed.
    DebugSolderPaint(w, Rect{1, 0, 2, 16}, short((10 << 10) | (20 << 5) | 5), -2);
    for (int i = 0; i < n; ++i) {
        const Case& c = kCases[i];
        // 0x001F is the blue channel at its full 31 with red and green at 0. Pixels that are not
        // near must keep their exact value.
        EXPECT_EQ(get(i, 1), c.blue ? 0x001F : ((c.r << 10) | (c.g << 5) | c.b)) << i;
        EXPECT_EQ(get(i, 0), (10 << 10) | (20 << 5) | 5);
    }
    // A rectangle reaching past the world is cut to it: the row above turns blue, nothing else
    // is written.
    DebugSolderPaint(w, Rect{-10, -10, 1, 50}, short((10 << 10) | (20 << 5) | 5), -2);
    for (int i = 0; i < n; ++i) EXPECT_EQ(get(i, 0), 0x001F) << i;
    EXPECT_FALSE(ConvertRedToGray(nullptr, w, bounds, 0, 0));
    DisposeGWorld(w);
}

// The editor window opens only on the IIDC camera path.
TEST(AreaEditorWindowTest, OpensOnlyOnTheCameraPath) {
    Hooks<q7n::measure::AreaEditorHooks>::Scoped scope;
    int opened = 0;
    // The hook counts calls in place of opening a window, and the scope above gives the former
    // hooks back when the test ends.
    q7n::measure::areaEditorHooks().OpenAreaMeasureClass = [&] { ++opened; };
    {
        // The inner block ends this value before the next one is set, so the same call is tried
        // with the camera off and then on, and the count goes from 0 to exactly 1.
        ScopedValue<UInt8> camera{isFWVideo, UInt8(0)};
        OpenAreaMeasureClass();
        EXPECT_EQ(opened, 0) << "opened without the IIDC camera";
    }
    ScopedValue<UInt8> camera{isFWVideo, UInt8(1)};
    OpenAreaMeasureClass();
    EXPECT_EQ(opened, 1);
}

} // namespace
