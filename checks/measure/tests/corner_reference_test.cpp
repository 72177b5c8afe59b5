// The corner reference on generated board edges: a textured board and the dark space beside it,
// with camera noise, in a world laid out as the live view; the measurement is run on an object's
// rectangle as the run's judgement runs it. Also the placement rule and the lighting menu.
#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include <cstdlib>
#include <string>
#include <vector>

#include "checks/measure/corner_reference.h"
#include "imaging/pixels/pixel_area.h"
#include "inspection/run_results.h"
#include "machine/lighting_state.h"
#include "machine/stage_moves.h"
#include "model/objects/obj_lists.h"
#include "model/program_state.h"
#include "platform/cocoa/small_controls.h"
#include "platform/resources/resources.h"
#include "platform/system/tests/scripted_presenter.h"
#include "platform/toolbox/tests/qd_test_world.h"
#include "platform/ui/keyboard_mouse.h"
#include "tests/support/scoped_value.h"

namespace q7n::test {
namespace {

// The world is laid out as the live view: its centre is the centre of the camera field.
constexpr Rect kCornerLiveView{20, 20, 260, 340};
// With the view's top, left, bottom and right at 20, 20, 260 and 340, the centre is column 180 and
// row 140. Expected offsets are counted from here, so an edge at column 199 gives 180 - 199 = -19.
constexpr int kCornerCentreH = (kCornerLiveView.left + kCornerLiveView.right) / 2;
constexpr int kCornerCentreV = (kCornerLiveView.top + kCornerLiveView.bottom) / 2;

// A stretch of the scene along the search axis: from `from` (world column, or row for a vertical
// scene) on, the level of the board (a bright solder mask) or of the space beside it.
struct CornerStretch {
    // First world column or row of the stretch, counted from the world's origin and not from the
    // image's, so the view's own first column is 20.
    int from;
    int level;
};
// These are the green levels. Blue is painted at 0.8 of them, so the board is 170 in green and 136
// in blue.
constexpr int kCornerBoard = 170, kCornerSpace = 35;

// The scene across the world: levels by stretches along the axis, the same across it, a slight
// green tint of the solder mask and Gaussian camera noise of `noise` levels per channel.
cv::Mat cornerEdgeScene(const std::vector<CornerStretch>& stretches, bool vertical, double noise,
                        unsigned seed) {
    const int w = kCornerLiveView.right - kCornerLiveView.left,
              h = kCornerLiveView.bottom - kCornerLiveView.top;
    // Signed 16-bit channels hold the sum of level and noise even below 0 or above 255. Clipping
    // happens once, in the conversion to 8 bits at the end.
    cv::Mat img(h, w, CV_16SC3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Image indices start at 0 but stretches are given in world coordinates, so the view's
            // corner is added: image column 180 is world column 200.
            const int along = vertical ? y + kCornerLiveView.top : x + kCornerLiveView.left;
            int level = stretches.front().level;
            // The last stretch that has begun wins, so stretches must be listed in ascending order
            // of their start. A pixel before the first start takes the first stretch's level.
            for (const CornerStretch& s : stretches)
                if (along >= s.from) level = s.level;
            img.at<cv::Vec3s>(y, x) = cv::Vec3s(short(level * 0.8), short(level), short(level * 0.7));
        }
    // With zero noise the picture is exactly even. Otherwise the fixed seed makes the same noise
    // on every run.
    if (noise > 0) {
        cv::RNG rng(seed);
        cv::Mat n(img.size(), CV_16SC3);
        rng.fill(n, cv::RNG::NORMAL, 0, noise);
        img += n;
    }
    cv::Mat out;
    // The conversion saturates, so a sum below 0 becomes 0 and one above 255 becomes 255 instead
    // of wrapping round.
    img.convertTo(out, CV_8UC3);
    return out;
}

// The scene written into the world (BGR levels), at 32 or 16 bits.
void paintCornerScene(TestWorld& world, const cv::Mat& bgr) {
    px::PixelArea a;
    ASSERT_TRUE(px::mapOf(GetGWorldPixMap(world.world()), a));
    for (int y = 0; y < bgr.rows; ++y)
        for (int x = 0; x < bgr.cols; ++x) {
            const cv::Vec3b c = bgr.at<cv::Vec3b>(y, x);
            // At 32 bits the pixel is a full alpha byte, then red, green and blue. At 16 bits each
            // colour keeps its top five bits, so the green levels 170 and 35 become 21 and 4,
            // still far apart.
            const UInt32 v = a.depth() == 32 ? 0xFF000000u | UInt32(c[2]) << 16 | UInt32(c[1]) << 8 | c[0]
                                             : UInt32((c[2] >> 3) << 10 | (c[1] >> 3) << 5 | (c[0] >> 3));
            a.set(x + kCornerLiveView.left, y + kCornerLiveView.top, v);
        }
}

class CornerReferenceTest : public ::testing::Test {
protected:
    // The live view must be the same rectangle the worlds are built on, since the expected offsets
    // are taken from its centre.
    void SetUp() override {
        ::tvRect = kCornerLiveView;
        model::resetProgramState();
    }
    void TearDown() override { model::resetProgramState(); }

    // The score and the found field start with non-zero marks. A measurement that fails without
    // clearing them is then caught, because 77 and 0x1234 differ from the expected 0.
    OBJ** corner(Rect r) {
        OBJ** o = newObj();
        (**o).kind = kKindKADO;
        (**o).rect = r;
        (**o).score = 77;
        obj::set<SInt16>(o, kObjCornerFound, 0x1234);
        return o;
    }

    // Declared before the operator, which is constructed from it; members are built in the order
    // of declaration.
    FakeClock clock;
    ScriptedOperator op{clock};
    ScopedValue<SInt16> analysis{Analysis, 0};
    // Constructed with the current value, so nothing changes here. Members are built before SetUp
    // runs, so this is the value from before the test's own rectangle is assigned.
    q7n::test::ScopedValue<Rect> liveView{::tvRect, ::tvRect};
};

// One scene, one rectangle and the expected outcome, which is an edge, a silent "none", or "none"
// with an alert.
struct CornerEdgeCase {
    const char* name;
    short depth;
    Rect rect;
    // Serves twice: it turns the painted scene and it is the axis the measurement must report.
    bool vertical;                        // the scene's stretches run down the rows
    std::vector<CornerStretch> stretches; // along the search axis
    // With both 0 the longer side of the rectangle decides. Otherwise the larger byte does: 1 and
    // 2 turn a rectangle 200 wide and 140 high to the vertical axis.
    UInt8 axisH, axisV;                   // bytes 78 and 79
    double noise;
    // Expected: the last column (or row) before the edge taken, 0 when none is found; the alert
    // (list, item), 0 for none.
    int edge;
    // An edge of 0 with no alert means the measurement fails silently, which is a different
    // outcome from the alerted cases.
    short alertList, alertItem;
};

TEST_F(CornerReferenceTest, EdgeTable) {
    // A 200 x 100 rectangle from column 60: its inset work area holds world columns 61 .. 258,
    // N = 198 profile columns, N div 32 = 6 flat columns needed beyond an edge.
    const Rect wide{100, 60, 200, 260};
    const Rect tall{30, 130, 230, 230};
    // An edge is the last position before a level change, so a stretch starting at 200 gives 199.
    // The fallback cases stay under the 6 flat columns: a change at 255 leaves only 255 .. 258,
    // four columns, and one at 64 leaves only 61 .. 63 before it, three columns. In the column 0
    // case the change at 62 leaves the single column 61.
    const std::vector<CornerEdgeCase> cases = {
        {"board left, space right: the board's edge",
         32,
         wide,
         false,
         {{0, kCornerBoard}, {200, kCornerSpace}},
         0,
         0,
         5.0,
         199,
         0,
         0},
        {"the same at 16 bits",
         16,
         wide,
         false,
         {{0, kCornerBoard}, {200, kCornerSpace}},
         0,
         0,
         5.0,
         199,
         0,
         0},
        {"space left, board right: the first edge",
         32,
         wide,
         false,
         {{0, kCornerSpace}, {150, kCornerBoard}},
         0,
         0,
         5.0,
         149,
         0,
         0},
        {"a groove on the brighter left: the rightmost edge",
         32,
         wide,
         false,
         {{0, kCornerBoard}, {120, kCornerSpace}, {122, kCornerBoard}, {200, kCornerSpace}},
         0,
         0,
         5.0,
         199,
         0,
         0},
        {"too few flat columns after the rightmost: the leftmost",
         32,
         wide,
         false,
         {{0, kCornerBoard}, {120, kCornerSpace}, {122, kCornerBoard}, {255, kCornerSpace}},
         0,
         0,
         5.0,
         119,
         0,
         0},
        {"too few flat columns before the first on the brighter right: the last",
         32,
         wide,
         false,
         {{0, kCornerSpace}, {64, kCornerBoard}, {180, kCornerSpace}, {182, kCornerBoard}},
         0,
         0,
         5.0,
         181,
         0,
         0},
        {"an edge only at column 0 is none",
         32,
         wide,
         false,
         {{0, kCornerBoard}, {62, kCornerSpace}},
         0,
         0,
         5.0,
         0,
         0,
         0},
        {"a flat board: no usable edge", 32, wide, false, {{0, kCornerBoard}}, 0, 0, 1.0, 0, 129, 87},
        {"no picture at all: no usable edge", 32, wide, false, {{0, kCornerSpace}}, 0, 0, 0.0, 0, 129, 87},
        {"taller than wide: the vertical axis",
         32,
         tall,
         true,
         {{0, kCornerBoard}, {150, kCornerSpace}},
         0,
         0,
         5.0,
         149,
         0,
         0},
        {"byte 79 above byte 78 turns a wide rectangle",
         32,
         Rect{60, 60, 200, 260},
         true,
         {{0, kCornerBoard}, {140, kCornerSpace}},
         1,
         2,
         5.0,
         139,
         0,
         0},
        {"byte 78 above byte 79 keeps a tall one horizontal",
         32,
         Rect{20, 40, 258, 210},
         false,
         {{0, kCornerBoard}, {190, kCornerSpace}},
         2,
         1,
         5.0,
         189,
         0,
         0},
        {"129 x 64 is too small",
         32,
         Rect{100, 60, 164, 189},
         false,
         {{0, kCornerBoard}, {120, kCornerSpace}},
         0,
         0,
         5.0,
         0,
         128,
         20},
        {"130 x 66 is just large enough",
         32,
         Rect{100, 60, 166, 190},
         false,
         {{0, kCornerBoard}, {120, kCornerSpace}},
         0,
         0,
         5.0,
         119,
         0,
         0},
    };
    // Counts up with the table, so each scene has its own noise yet the same noise on every run.
    unsigned seed = 1;
    for (const CornerEdgeCase& c : cases) {
        SCOPED_TRACE(c.name);
        TestWorld world(c.depth, kCornerLiveView);
        ASSERT_TRUE(world.ok());
        paintCornerScene(world, cornerEdgeScene(c.stretches, c.vertical, c.noise, seed++));
        OBJ** o = corner(c.rect);
        obj::set<UInt8>(o, kObjCornerAxisH, c.axisH);
        obj::set<UInt8>(o, kObjCornerAxisV, c.axisV);
        // The operator is shared by the whole table, so alerts of earlier cases must go before
        // this case's are counted.
        op.shown.clear();
        // 9 is neither answer, so a flag the call leaves unwritten fails the comparisons with 0
        // and 1.
        unsigned char good = 9, vertical = 9;
        const long offset = RazuRuv_By_edge(o, world.world(), c.rect, &good, &vertical);

        // A rectangle too small is refused before its axis is chosen.
        if (c.alertList != 128) {
            EXPECT_EQ(vertical, c.vertical ? 1 : 0);
        }
        if (c.alertList != 0) {
            // Stops the test when no alert came, since the next line reads the first entry.
            ASSERT_EQ(op.shown.size(), 1u);
            EXPECT_EQ(op.shown[0].message, res::indString(c.alertList, c.alertItem).value_or("?"));
            EXPECT_EQ(good, 0);
            EXPECT_EQ(offset, 0);
            EXPECT_EQ((**o).score, 0);
            EXPECT_EQ(obj::get<SInt16>(o, kObjCornerFound), 0);
            continue;
        }
        // The streamed text is evaluated only when the expectation fails, and then the list has a
        // first entry.
        EXPECT_TRUE(op.shown.empty()) << op.shown.front().message;
        if (c.edge == 0) {
            EXPECT_EQ(good, 0);
            EXPECT_EQ(offset, 0);
            EXPECT_EQ(obj::get<SInt16>(o, kObjCornerFound), 0);
            continue;
        }
        EXPECT_EQ(good, 1);
        const int centre = c.vertical ? kCornerCentreV : kCornerCentreH;
        // The offset runs from the edge to the centre of the view, negative when the edge lies
        // right of it or below it. Column 149 gives 180 - 149 = 31 and row 149 gives 140 - 149 =
        // -9; one position either way is allowed.
        EXPECT_LE(std::abs(offset - (centre - c.edge)), 1) << "offset " << offset;
        EXPECT_GT((**o).score, 0);
        EXPECT_LE((**o).score, 100);
        const obj::MeasureOffset m = obj::measureOffsetOf(o);
        // The offset is stored as a signed byte on the search axis and the other axis stays 0. The
        // table's expected offsets run from -19 to 61, so the narrowing loses nothing.
        EXPECT_EQ(m.v, c.vertical ? SInt8(offset) : 0);
        EXPECT_EQ(m.h, c.vertical ? 0 : SInt8(offset));
    }
}

TEST_F(CornerReferenceTest, TheCallersPictureIsLeftAsItWas) {
    TestWorld world(32, kCornerLiveView);
    ASSERT_TRUE(world.ok());
    paintCornerScene(world, cornerEdgeScene({{0, kCornerBoard}, {200, kCornerSpace}}, false, 5.0, 7));
    // Pixels are kept in the order forEach visits them, and the comparison below walks the world
    // the same way, so equal indices mean equal positions.
    std::vector<std::uint32_t> before;
    world.forEach([&](int h, int v) { before.push_back(world.px(h, v)); });
    // Both rectangles are measured on the same world before it is compared, so the one count
    // covers both calls.
    for (const Rect r : {Rect{100, 60, 200, 260}, Rect{30, 130, 230, 230}}) {
        unsigned char good = 0, vertical = 0;
        RazuRuv_By_edge(corner(r), world.world(), r, &good, &vertical);
        EXPECT_EQ(good, 1);
    }
    std::size_t i = 0, changed = 0;
    // The comparison adds 1 for each pixel that differs, and the index moves on whether or not it
    // does.
    world.forEach([&](int h, int v) { changed += world.px(h, v) != before[i++]; });
    EXPECT_EQ(changed, 0u);
}

TEST_F(CornerReferenceTest, OnlyOneVisibleCornerReferencePerSide) {
    OBJ** plain = newObj();
    (**plain).kind = kKindRECT;
    OBJ** placing = newObj();
    (**placing).kind = kKindKADO;
    // The object being placed is itself a visible corner reference by now, so this also shows that
    // it does not stand in its own way.
    EXPECT_EQ(BookingRazuRuv(placing), 1) << "the first one may be placed";
    EXPECT_EQ(BookingRazuRuv(plain), 1) << "other kinds are not concerned";
    EXPECT_EQ(BookingRazuRuv(nullptr), 1);

    OBJ** hidden = newObj();
    (**hidden).kind = kKindKADO;
    (**hidden).flags |= kObjFlagHidden;
    EXPECT_EQ(BookingRazuRuv(placing), 1) << "a hidden one does not count";
    // No alert so far, so the single one counted further down can only come from the refusal.
    EXPECT_TRUE(op.shown.empty());

    // Creating it is enough to make it count; nothing else links it to the one being placed.
    OBJ** visible = newObj();
    (**visible).kind = kKindKADO;
    EXPECT_EQ(BookingRazuRuv(placing), 0);
    ASSERT_EQ(op.shown.size(), 1u);
    EXPECT_EQ(op.shown[0].message, measure::kCornerExistsKey);
    EXPECT_EQ(BookingRazuRuv(plain), 1);
}

TEST_F(CornerReferenceTest, LightingMenu) {
    ScopedValue<SInt32> doal{gHasDOAL, 1};
    ScopedValue<long> offsetX{gRazuRuvOffsetX, 0};
    ScopedValue<long> offsetY{gRazuRuvOffsetY, 0};
    hooks::Hooks<ui::UiInputHooks>::Scoped input;
    std::vector<std::string> items;
    // -1 matches no expected item, so a menu that never opened cannot pass for one that did. An
    // answer of 0 stands for leaving the menu without a choice.
    short current = -1, answer = 0;
    bool checked = false;
    hooks::Hooks<ui::UiInputHooks>::get().popUpTextMenu = [&](const std::vector<std::string>& i, Point,
                                                              short c, bool check) {
        items = i;
        current = c;
        checked = check;
        return answer;
    };
    OBJ** o = newObj();
    (**o).kind = kKindKADO;
    const std::vector<std::string> lights = {"MAIN Light", "MAIN+DOAL", "DOAL", "SIDE"};

    struct CornerMenuCase {
        UInt8 light;
        long x, y;
        short choose;
        short current;
        const char* extra; // the offset item, or null
        UInt8 after;
    };
    // Items count from 1. Light 0 and light 1 both mark item 1, and choosing item 1 stores 0;
    // items 2 to 4 store their own number. Choice 0 leaves the light as it was. Offsets are in
    // hundredths of a millimetre, so 2050 reads 20.500mm and 5 reads 0.050mm. The separator is
    // item 5, which makes the offset item 6.
    const CornerMenuCase cases[] = {
        {0, 0, 0, 3, 1, nullptr, 3},
        {1, 0, 0, 0, 1, nullptr, 1},
        {3, 0, 0, 4, 3, nullptr, 4},
        {4, 0, 0, 2, 4, nullptr, 2},
        {2, 2050, 0, 1, 2, "Offset X:20.500mm", 0},
        {2, -1234, 5, 6, 2, "Offset Y:0.050mm", 2}, // the offset item itself does nothing
    };
    for (const CornerMenuCase& c : cases) {
        // Light and choice make one number that differs for each case, such as 26 for light 2 with
        // choice 6.
        SCOPED_TRACE(int(c.light) * 10 + c.choose);
        obj::set<UInt8>(o, kObjKindOfWorld, c.light);
        gRazuRuvOffsetX = c.x;
        gRazuRuvOffsetY = c.y;
        answer = c.choose;
        MenuRazuRuv(o);
        std::vector<std::string> expected = lights;
        // With both offsets 0 the menu ends after the four lights, without a separator.
        if (c.extra) {
            expected.push_back("-");
            expected.push_back(c.extra);
        }
        EXPECT_EQ(items, expected);
        EXPECT_EQ(current, c.current);
        EXPECT_TRUE(checked);
        EXPECT_EQ(obj::get<UInt8>(o, kObjKindOfWorld), c.after);
    }

    // Without DOAL lighting the note comes instead of the menu.
    gHasDOAL = 0;
    // The list still holds the last case's items, so it is emptied first; staying empty then
    // proves that the menu was not opened.
    items.clear();
    MenuRazuRuv(o);
    EXPECT_TRUE(items.empty());
    // Exactly one alert also shows that none of the menu cases above raised any.
    ASSERT_EQ(op.shown.size(), 1u);
    EXPECT_EQ(op.shown[0].message, res::indString(129, 58).value_or("?"));
}

TEST_F(CornerReferenceTest, ClearingAndOtherKinds) {
    // Both start away from 0, one on each side, so the zeros below must come from the call.
    ScopedValue<long> offsetX{gRazuRuvOffsetX, 12};
    ScopedValue<long> offsetY{gRazuRuvOffsetY, -7};
    Razuruv_ClearOffset();
    EXPECT_EQ(gRazuRuvOffsetX, 0);
    EXPECT_EQ(gRazuRuvOffsetY, 0);
    OBJ** o = newObj();
    (**o).kind = kKindRECT;
    // Null for the other two arguments is accepted here because the kind alone settles the answer.
    EXPECT_EQ(CheckRazuRuv(o, nullptr, nullptr), 1) << "any other kind goes on at once";
    EXPECT_EQ(CheckRazuRuv(nullptr, nullptr, nullptr), 1);
}

} // namespace
} // namespace q7n::test
