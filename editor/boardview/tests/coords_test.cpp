// Board coordinates: the conversions at each zoom level and resolution, the digital-zoom front
// end over a scripted camera, the frame transforms, the grid on an offscreen world, the scale line
// and the position meter.
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "editor/boardview/board_coords.h"
#include "editor/boardview/tests/boardview_fixture.h"
#include "imaging/pixels/live_view_worlds.h"
#include "machine/stage_moves.h"
#include "model/objects/edit_hooks.h"
#include "model/objects/tests/board_display_recorder.h"
#include "platform/geometry/units.h"
#include "platform/toolbox/tests/qd_test_world.h"
#include "tests/support/scoped_value.h"

namespace q7n::test {
namespace {

using namespace q7n::boardview;

// Adds nothing to the fixture; it names the suite and serves as the base of GridTest.
class CoordsTest : public BoardViewTest {};

// At 500 pixels per cm a pixel is 2 units without zoom and 1 unit with it. The odd inputs show the
// rounding: -1001 / 2 = -500.5 gives -500, where rounding down would give -501. The distance
// functions use a resolution of their own, so 3 pixels give 7 units and not 6.
TEST_F(CoordsTest, IntegerConversionsTruncateTowardZeroAndOnlyLevelOneZooms) {
    struct Case {
        const char* name;
        SInt16 level; // -2: no camera object at all
        // The lambdas capture nothing and so turn into plain function pointers. Their long
        // parameter picks the integer overload, since the same names also take doubles, and leaves
        // the zoom flag at its default where none is given.
        long (*convert)(long);
        long in, out;
    } cases[] = {
        {"real to pixel, zoom off", 0, [](long a) { return realToPixelZoom(a); }, -1001, -500},
        {"real to pixel, zoom on", 1, [](long a) { return realToPixelZoom(a); }, -1001, -1001},
        {"real to pixel, level -1 as off", -1, [](long a) { return realToPixelZoom(a); }, -1001, -500},
        {"real to pixel, no camera as off", -2, [](long a) { return realToPixelZoom(a); }, -1001, -500},
        {"real to pixel ignores the zoom", 1, [](long a) { return realToPixel(a); }, 1999, 999},
        {"flag 2 counts as not zoomed", 1, [](long a) { return realToPixelZoom(a, 2); }, -1001, -500},
        {"flag 1 zooms at any level", 0, [](long a) { return realToPixelZoom(a, 1); }, -1001, -1001},
        {"pixel to real, zoom off", 0, [](long a) { return pixelToRealZoom(a); }, -3, -6},
        {"pixel to real, zoom on", 1, [](long a) { return pixelToRealZoom(a); }, -3, -3},
        {"pixel to real, flag 2", 1, [](long a) { return pixelToRealZoom(a, 2); }, 7, 14},
        {"pixel to real truncates", 0, [](long a) { return pixelToReal(a); }, 1, 2},
        {"distance uses its own resolution", 0, [](long a) { return pixelToRealForDist(a); }, 3, 7},
        {"distance, flag 1", 0, [](long a) { return pixelToRealForDistZoom(a, 1); }, 3, 3},
        {"distance, flag 2", 0, [](long a) { return pixelToRealForDistZoom(a, 2); }, -3, -7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The value -2 belongs to this table alone and never reaches the camera. The later cases
        // need camera() to provide a camera object again.
        if (c.level == -2)
            gVideo = nullptr;
        else
            camera(c.level);
        EXPECT_EQ(c.convert(c.in), c.out);
    }
}

// The same rule without truncation: -1001 units stay -1001 pixels at level 1 and become exactly
// -500.5 when flag 2 forces the unzoomed scale. Flag 0 does the same as flag 2 here, although the
// camera is zoomed.
TEST_F(CoordsTest, FloatingConversionsFollowTheSameZoomRule) {
    camera(1);
    EXPECT_DOUBLE_EQ(realToPixelZoomDouble(-1001.0), -1001.0);
    EXPECT_DOUBLE_EQ(realToPixelZoomDouble(-1001.0, 2), -500.5);
    EXPECT_DOUBLE_EQ(realToPixelDouble(3.0), 1.5);
    EXPECT_DOUBLE_EQ(pixelToRealZoom(1.0), 1.0);
    EXPECT_DOUBLE_EQ(pixelToRealZoom(1.0, 0), 2.0);
    EXPECT_DOUBLE_EQ(pixelToReal(1.0), 2.0);
}

TEST_F(CoordsTest, ZeroResolutionGivesZeroInsteadOfDividing) {
    camera(1);
    setResolution(0);
    // Distances read their own preference, so clearing the board resolution alone would leave them
    // converting as before.
    prefs::write<SInt32>(kPrefDistResolution, 0);
    // The suffix L picks the integer overload and 5.0 further down the floating one; each has to
    // guard its own division.
    EXPECT_EQ(pixelToReal(5L), 0);
    EXPECT_EQ(pixelToRealZoom(5L), 0);
    EXPECT_EQ(pixelToRealZoom(5L, 0), 0);
    EXPECT_EQ(pixelToRealForDist(5L), 0);
    EXPECT_EQ(pixelToRealForDistZoom(5L, 1), 0);
    EXPECT_EQ(pixelToReal(5.0), 0.0);
    EXPECT_EQ(pixelToRealZoom(5.0, 1), 0.0);
    EXPECT_EQ(realToPixelZoom(5000L), 0);
}

TEST_F(CoordsTest, ZoomFrontEndAsksTheCameraEveryTime) {
    EXPECT_EQ(getNowDZoom2(), -1) << "no camera object";
    EXPECT_EQ(DZoom2(1), -1);
    EXPECT_EQ(ffDZoom2(), -1);

    camera(0);
    EXPECT_EQ(DZoom2(1), 1);
    EXPECT_EQ(cam.requests, (std::vector<short>{1}));
    EXPECT_EQ(getNowDZoom2(), 1);
    // ffDZoom2 toggles and returns the new level: from 1 to 0, then back to 1.
    EXPECT_EQ(ffDZoom2(), 0);
    EXPECT_EQ(ffDZoom2(), 1);
    // Changed on the camera itself, without going through the front end.
    cam.level = 0;
    int before = cam.queries;
    // The results do not matter here, only that two conversions make two queries; a remembered
    // level would make fewer.
    realToPixelZoom(100L);
    realToPixelZoom(100L);
    EXPECT_EQ(cam.queries, before + 2) << "each conversion reads the level afresh";

    // A camera without digital zoom keeps -1 whatever it is asked.
    camera(-1);
    EXPECT_EQ(DZoom2(1), -1);
    EXPECT_EQ(ffDZoom2(), -1);
}

// The frame-to-board copy reads the zoom from gNowDZoom2: each way of setting or reading the zoom
// here leaves the camera's answer there, and no camera leaves -1.
TEST_F(CoordsTest, ZoomReachesTheFrameToBoardCopy) {
    camera(0);
    const struct {
        const char* step;
        short (*call)();
        SInt16 want;
    } steps[] = {
        {"DZoom2(1)", [] { return DZoom2(1); }, 1},
        {"ffDZoom2", [] { return ffDZoom2(); }, 0},
        {"ffDZoom2 again", [] { return ffDZoom2(); }, 1},
        {"DZoom2(0)", [] { return DZoom2(0); }, 0},
    };
    for (const auto& s : steps) {
        // No step returns -7, so a value left over from the step before cannot pass for a fresh
        // one.
        gNowDZoom2 = -7;
        EXPECT_EQ(s.call(), s.want) << s.step;
        EXPECT_EQ(gNowDZoom2, s.want) << s.step;
    }
    cam.level = 1;
    EXPECT_EQ(getNowDZoom2(), 1);
    EXPECT_EQ(gNowDZoom2, 1) << "a zoom set on the camera itself shows on the next reading";
    // Without a camera the global must drop to -1 too, rather than keep the 1 it was just given.
    gVideo = nullptr;
    EXPECT_EQ(getNowDZoom2(), -1);
    EXPECT_EQ(gNowDZoom2, -1);
}

// The last argument of GetInTvObjeFrame asks for scaling up (1) or down (0). An unzoomed object
// can only go up, which returns 0, and a zoomed one only down, which returns 1. The other two
// pairings return -1 and leave the rectangle alone. For r0, left goes to 320 + 2 * (100 - 320) =
// -120 and top to 240 + 2 * (100 - 240) = -40.
TEST_F(CoordsTest, FrameTransformsBetweenZoomedAndUnzoomedPicture) {
    OBJ** plain = newObj();
    OBJ** zoomed = newObj();
    (**zoomed).flags |= kObjFlagZoomed;
    const Rect r0{100, 100, 120, 140}; // top, left, bottom, right; TV centre (320, 240)
    // Up about the centre: every point p goes to c + 2 (p - c).
    const Rect up{-40, -120, 0, -40};

    camera(0);
    Rect r = r0;
    EXPECT_EQ(GetInTvObjeFrame(plain, &r, 1), 0);
    EXPECT_TRUE(EqualRect(&r, &up));
    EXPECT_EQ(GetInTvObjeFrame(zoomed, &r, 0), 1);
    EXPECT_TRUE(EqualRect(&r, &r0)) << "down undoes up";

    r = r0;
    EXPECT_EQ(GetInTvObjeFrame(zoomed, &r, 1), -1);
    EXPECT_TRUE(EqualRect(&r, &r0));
    EXPECT_EQ(GetInTvObjeFrame(plain, &r, 0), -1);
    EXPECT_TRUE(EqualRect(&r, &r0));

    // In this table zoomAttr is the scale the frame was taken at, and the frame changes only when
    // the camera's level differs from it. Level -1, a camera without digital zoom, changes nothing
    // for either value.
    struct Case {
        SInt16 level;
        short zoomAttr;
        Rect expect;
    } cases[] = {
        {-1, 1, r0}, {-1, 0, r0}, {0, 0, r0}, {1, 1, r0}, {1, 0, up},
    };
    for (const Case& c : cases) {
        camera(c.level);
        r = r0;
        GetZoomUnZoomFrame(&r, c.zoomAttr);
        EXPECT_TRUE(EqualRect(&r, &c.expect)) << "level " << c.level << " attr " << c.zoomAttr;
    }
    // The opposite pairing, a zoomed frame in an unzoomed view, halves the distances from the
    // centre and so turns up back into r0.
    camera(0);
    r = up;
    GetZoomUnZoomFrame(&r, 1);
    EXPECT_TRUE(EqualRect(&r, &r0));
}

// The stage stands 100 units beyond the object's move point in x and level with it in y, so only
// the left edge may move: 50 pixels at the unzoomed scale, 100 at the zoomed one.
TEST_F(CoordsTest, AdjustMovesTheFrameByTheStageOffsetAtTheObjectsScale) {
    OBJ** o = newObj();
    (**o).moveX = 1000;
    (**o).moveY = 2000;
    const Rect r0{100, 100, 120, 140};
    struct Case {
        SInt16 level;
        UInt32 flags;
        short toZoomed;
        short dh;
    } cases[] = {
        {1, 0, 1, 50},               // unzoomed object into the zoomed view: its own scale
        {0, kObjFlagZoomed, 0, 100}, // zoomed object: the zoomed scale
        {1, 0, 0, 100},              // otherwise the current level
        {0, 0, 0, 50},
    };
    // The stage position outlives the test, so it is put back at the end.
    LongPoint saved = getRealPos();
    setRealPos({1100, 2000});
    for (const Case& c : cases) {
        camera(c.level);
        (**o).flags = c.flags;
        Rect r = r0;
        AdjustZoomUnZoomFramePosition(o, &r, c.toZoomed);
        EXPECT_EQ(r.left - r0.left, c.dh) << "level " << c.level << " toZoomed " << c.toZoomed;
        EXPECT_EQ(r.top, r0.top);
    }
    // Back at the move point the offset is zero, and the frame must not move at any scale.
    setRealPos({1000, 2000});
    Rect r = r0;
    AdjustZoomUnZoomFramePosition(o, &r, 1);
    EXPECT_TRUE(EqualRect(&r, &r0)) << "the stage stands at the move point";
    setRealPos(saved);
}

// The grid on a world: which rows and columns the formula names for a pitch and zoom level.
struct GridCase {
    const char* name;
    SInt16 level;
    SInt32 resolution;
    long pitch;
    // The centre line comes first, then the lines by distance from it. Column 40 is the right edge
    // of the rectangle and lies just outside its pixels.
    std::set<int> rows, cols;
};

class GridTest : public CoordsTest, public ::testing::WithParamInterface<GridCase> {};

// Takes a copy of all pixels, draws the grid once and checks where pixels changed, then draws it
// again and expects the copy back. The second half holds only if the grid inverts what is under it
// instead of painting over it.
TEST_P(GridTest, OnlyTheNamedLinesChangeAndDrawingTwiceRestores) {
    const GridCase& g = GetParam();
    camera(g.level);
    setResolution(g.resolution);
    // The grid switch is a global; it has to be on for both draws and is cleared at the end.
    gGridEnable = 1;
    const Rect bounds{0, 0, 30, 40}; // centre (20, 15)
    TestWorld w(32, bounds);
    ASSERT_TRUE(w.ok());
    // A background that is not uniform, so that a restored byte is a real restore.
    w.forEach([&](int h, int v) { w.setPx(h, v, 0xFF000000u | std::uint32_t(h * 977 + v * 131)); });
    // forEach gives no index, so the copy relies on every pass visiting the pixels in the same
    // order; i then walks through it in step.
    std::vector<std::uint32_t> before;
    w.forEach([&](int h, int v) { before.push_back(w.px(h, v)); });

    drawGrid(w.world(), &bounds, g.pitch);
    std::set<int> changedRows, changedCols;
    std::size_t i = 0;
    bool outside = false, offCentre = false;
    w.forEach([&](int h, int v) {
        if (w.px(h, v) != before[i++]) {
            // True once a changed pixel lies off both centre lines, which means that some further
            // line was drawn.
            offCentre = offCentre || (v != 15 && h != 20);
            // A pixel may change if its row or its column is named. Rows 0 and 30 are in no case,
            // so a line there would fail.
            if (!g.rows.count(v) && !g.cols.count(h)) outside = true;
            changedRows.insert(v);
            changedCols.insert(h);
        }
    });
    EXPECT_FALSE(outside) << "a pixel off the named lines changed";
    // The centre lines take the port's solid pen; the others their grey patterns, whose empty
    // pattern rows may leave a line unchanged.
    EXPECT_TRUE(changedRows.count(15) && changedCols.count(20));
    // One row and one column are the centre lines alone, so the sum 2 must give no change off
    // them, while 5 + 9 names or 3 + 5 must give some.
    EXPECT_EQ(offCentre, g.rows.size() + g.cols.size() > 2);

    // The same world, rectangle and pitch as before, since only the very same lines cancel out.
    drawGrid(w.world(), &bounds, g.pitch);
    i = 0;
    int differing = 0;
    w.forEach([&](int h, int v) { differing += w.px(h, v) != before[i++]; });
    EXPECT_EQ(differing, 0);
    gGridEnable = 0;
}

// With pitch 0 the step follows from the resolution: 100 gives 5 pixels, while 500 gives a step
// too wide for either half of the rectangle and leaves just the centre lines.
INSTANTIATE_TEST_SUITE_P(
    Pitches, GridTest,
    ::testing::Values(
        GridCase{"every 5 pixels", 0, 500, 100, {15, 10, 20, 5, 25}, {20, 15, 25, 10, 30, 5, 35, 0, 40}},
        GridCase{"zoomed doubles the pitch", 1, 500, 100, {15, 5, 25}, {20, 10, 30, 0, 40}},
        GridCase{"pitch 0 takes R", 0, 100, 0, {15, 10, 20, 5, 25}, {20, 15, 25, 10, 30, 5, 35, 0, 40}},
        GridCase{"lines beyond the rectangle are not drawn", 0, 500, 0, {15}, {20}}),
    [](const auto& p) {
        std::string n = p.param.name;
        // Test names may hold only letters, digits and underscores, so the spaces of the case
        // names are replaced. The cast is needed because isalnum is undefined for negative char
        // values.
        for (char& c : n)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        return n;
    });

TEST_F(CoordsTest, GridWithoutPositivePitchOrSwitchedOffDrawsNothing) {
    const Rect bounds{0, 0, 30, 40};
    TestWorld w(32, bounds);
    ASSERT_TRUE(w.ok());
    EraseRect(&bounds);
    // The count of the erased world is the baseline; any line drawn would lower it.
    const int white = w.count(w.white());
    camera(0);
    gGridEnable = 1;
    // A negative pitch is refused as it stands, while pitch 0 falls back to the resolution, which
    // is why 0 and -3 are tried there next.
    drawGrid(w.world(), &bounds, -20);
    setResolution(0);
    drawGrid(w.world(), &bounds, 0);
    setResolution(-3);
    drawGrid(w.world(), &bounds, 0);
    EXPECT_EQ(w.count(w.white()), white);
    gGridEnable = 0;
    // This resolution and pitch do draw lines in GridTest, so here only the switch can hold them
    // back.
    setResolution(500);
    drawGrid(w.world(), &bounds, 100);
    EXPECT_EQ(w.count(w.white()), white) << "the grid is off";
    // Each call flips the lowest bit of the switch, and only that bit is checked.
    setResetGrid();
    EXPECT_EQ(gGridEnable & 1, 1);
    setResetGrid();
    EXPECT_EQ(gGridEnable & 1, 0);
}

// The reference world gets one line from (5, 10) to (12, 10) in the inverting pen mode. The scale
// line is pulled to 20, 25 and back to 12, and must end with the same pixels, so each move has to
// take away the line before it.
TEST_F(CoordsTest, ScaleLineKeepsOnlyTheLastLine) {
    const Rect bounds{0, 0, 20, 30};
    TestWorld w(32, bounds), reference(32, bounds);
    ASSERT_TRUE(w.ok() && reference.ok());
    SetGWorld(reference.world(), nullptr);
    EraseRect(&bounds);
    PenMode(patXor);
    MoveTo(5, 10);
    LineTo(12, 10);
    PenMode(patCopy);
    SetGWorld(w.world(), nullptr);
    EraseRect(&bounds);

    ScaleLine scale;
    // Point takes v before h, so this is h 5, v 10, the start of the reference line.
    scale.press(Point{10, 5});
    scale.move(20);
    scale.move(20); // the same place: nothing drawn
    scale.move(25);
    scale.move(12);
    scale.release();
    EXPECT_FALSE(scale.active());
    w.forEach([&](int h, int v) { EXPECT_EQ(w.px(h, v), reference.px(h, v)) << h << "," << v; });
    // The inverting pen mode must not stay on in the port, or whatever is drawn next would be
    // inverted too.
    PenState pen{};
    GetPenState(&pen);
    EXPECT_EQ(pen.pnMode, patCopy);
}

TEST_F(CoordsTest, PositionMeterShowsTheBoardPositionUnderANewMousePoint) {
    std::vector<std::string> shown;
    hooks::Hooks<model::ObjectEditHooks>::Scoped savedEdit;
    q7n::test::BoardDisplayRecorder boardDisplay;
    boardDisplay.onDrawMsg = [&](std::string_view text) { shown.emplace_back(text); };
    // The expected texts hold for scale type 0; the global gets its old value back when the test
    // ends.
    ScopedValue<SInt16> scale{gScaleType, SInt16(0)};
    LongPoint saved = getRealPos();
    setRealPos({1000, 2000});
    // Forgets the last mouse point, so that one left by earlier code cannot make the first reading
    // count as unmoved.
    resetPositionMeter();
    camera(0);
    EXPECT_FALSE(drawPositionMeter(Point{500, 700})) << "outside the TV picture";
    EXPECT_TRUE(drawPositionMeter(Point{200, 300})); // v 200, h 300: 20 and 40 pixels from the centre
    EXPECT_FALSE(drawPositionMeter(Point{200, 300})) << "the mouse has not moved";
    camera(1);
    // One pixel to the right makes it a new point. At zoom level 1 a pixel is 1 unit: 1000 + 19 =
    // 1019 and 2000 + 40 = 2040.
    EXPECT_TRUE(drawPositionMeter(Point{200, 301}));
    // The first text is the unzoomed reading, 1000 + 20 * 2 = 1040 and 2000 + 40 * 2 = 2080.
    // Points left of and above the centre add to the position, and trailing zeros are dropped.
    EXPECT_EQ(shown, (std::vector<std::string>{"X=10.4,Y=20.8", "X=10.19,Y=20.4"}));
    setRealPos(saved);
}

TEST_F(CoordsTest, MeterTextAreaAndPanel) {
    char text[80];
    SInt16 savedScale = gScaleType;
    gScaleType = 0;
    // The value -5 checks that the minus sign survives although the whole part is 0, and that the
    // hundredths are padded to 05.
    getXYMeterStr(12345, -5, text);
    EXPECT_STREQ(text, "X=123.45,Y=-0.05");
    gScaleType = savedScale;
    // Rect lists top, left, bottom, right, so the width is 70 - 20 and the height 40 - 10.
    EXPECT_EQ(GetRectSize(Rect{10, 20, 40, 70}), 50 * 30);
    EXPECT_EQ(GetRectSize(Rect{0, 0, 0, 0}), 0);
    // An array rather than a literal, because the function takes text it may write to.
    char input[] = "1.5";
    EXPECT_EQ(mm2DotConvert(input), 0) << "the panel answers as cancelled until it is registered";
}

} // namespace
} // namespace q7n::test
