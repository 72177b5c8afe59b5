// The marker record's defaults and load rules, the size limits, the retry windows and searches
// of drawn markers.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "inspection/markers/centre_finders.h"
#include "inspection/markers/marker_search.h"
#include "model/settings/prefers.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/tests/qd_test_world.h"

namespace {

using q7n::markers::field;
using q7n::markers::kMarkerDefaultFlags;
using q7n::markers::kMarkerFlagSizeCheck;
using q7n::markers::kMarkerFlagVirtualCentre;
using q7n::markers::retryWindow;
using q7n::markers::setField;
using q7n::test::TestWorld;

// Builds a record with iniMarker's defaults and the given taught size. Point holds v before h, so
// the height goes first. The search window stays empty here; a test that calls markerSeek sets its
// own.
MarkerRec taught(short width, short height) {
    MarkerRec m{};
    iniMarker(&m);
    setField(m, kMarkerNominalSize, Point{height, width});
    return m;
}

TEST(MarkerRecord, DefaultsKeepWindowAndSize) {
    MarkerRec m{};
    // The non-zero fill makes a field that iniMarker skips show up as garbage. On a zeroed record
    // the checks for a type of 0 and a virtual centre of 0.0 would pass even if nothing were
    // written.
    std::memset(&m, 0x5A, sizeof m);
    setField(m, kMarkerSearchRect, Rect{10, 20, 50, 60});
    setField(m, kMarkerNominalSize, Point{12, 14});
    iniMarker(&m);
    EXPECT_EQ(field<UInt32>(m, kMarkerFlags), 0x20000011u);
    EXPECT_EQ(field<SInt16>(m, kMarkerType), 0);
    EXPECT_EQ(field<SInt32>(m, kMarkerBWLevel), 40);
    EXPECT_EQ(field<SInt16>(m, kMarkerBWType), 3);
    EXPECT_EQ(field<SInt16>(m, kMarkerColor), 0x7FFF);
    EXPECT_EQ(field<SInt16>(m, kMarkerMaxWidth), 20);
    EXPECT_EQ(field<SInt32>(m, kMarkerCountTolerance), 5);
    EXPECT_EQ(field<SInt32>(m, kMarkerShapeParam), 20);
    EXPECT_EQ(field<double>(m, kMarkerVirtualCenterX), 0.0);
    EXPECT_EQ(field<Rect>(m, kMarkerSearchRect).right, 60);
    EXPECT_EQ(field<Point>(m, kMarkerNominalSize).h, 14);
}

TEST(MarkerRecord, LoadedColourMinusOneIsBright) {
    struct Case {
        SInt16 stored, loaded;
    } cases[] = {{-1, 0x7FFF}, {0, 0}, {0x7FFF, 0x7FFF}};
    for (const Case& c : cases) {
        MarkerRec m = taught(20, 20);
        setField<SInt16>(m, kMarkerColor, c.stored);
        // The conversion is its own inverse, so two calls give back the host order that
        // markerAfterLoad expects.
        MarkerConvertToHost(&m); // to the stored byte order
        MarkerConvertToHost(&m); // and back, as a load does
        // Set after both conversions, so that the zero checked below can only come from
        // markerAfterLoad clearing the field.
        setField<UInt32>(m, kMarkerFilterObj, 0xDEADBEEF);
        markerAfterLoad(&m);
        EXPECT_EQ(field<SInt16>(m, kMarkerColor), c.loaded) << c.stored;
        EXPECT_EQ(field<UInt32>(m, kMarkerFilterObj), 0u);
    }
}

// Each side owns two neighbouring records, so side 2 starts at index 2 x 2 = 4. mkp is a global,
// and the last call leaves it on side 0's pair.
TEST(MarkerRecord, SwitchMarkerSelectsTheSidePair) {
    switchMarker(2);
    EXPECT_EQ(mkp, &marker[4]);
    switchMarker(6); // no such side: the pair stays
    EXPECT_EQ(mkp, &marker[4]);
    switchMarker(0);
    EXPECT_EQ(mkp, &marker[0]);
}

// Result 9 means too large and 10 too small, in either direction, with the limits themselves
// allowed. Relative: 20 percent of the taught 50 is 10, so 40 to 60 passes, 61 gives 9 and 39
// gives 10. Absolute: the taught 50 x 50 plays no part, and a height of 9 under a minimum of 10
// gives 10.
TEST(MarkerSize, RelativeAndAbsoluteLimits) {
    struct Case {
        short maxH, maxW, minH, minW; // maxH 0: relative, maxW the tolerance
        short width, height, expect;
    } cases[] = {
        {0, 20, 0, 0, 40, 50, 0},     {0, 20, 0, 0, 60, 50, 0},    {0, 20, 0, 0, 61, 50, 9},
        {0, 20, 0, 0, 39, 50, 10},    {0, 20, 0, 0, 50, 61, 9},    {0, 20, 0, 0, 50, 39, 10},
        {30, 40, 10, 20, 40, 30, 0},  {30, 40, 10, 20, 41, 30, 9}, {30, 40, 10, 20, 40, 31, 9},
        {30, 40, 10, 20, 19, 30, 10}, {30, 40, 10, 20, 25, 9, 10},
    };
    for (const Case& c : cases) {
        MarkerRec m = taught(50, 50);
        setField(m, kMarkerMaxHeight, c.maxH);
        setField(m, kMarkerMaxWidth, c.maxW);
        setField(m, kMarkerMinHeight, c.minH);
        setField(m, kMarkerMinWidth, c.minW);
        const Rect found{100, 100, short(100 + c.height), short(100 + c.width)};
        EXPECT_EQ(markerSize(&m, &found), c.expect) << c.width << "x" << c.height << " maxH " << c.maxH;
    }
    // Without the size check every size passes.
    MarkerRec m = taught(50, 50);
    setField<UInt32>(m, kMarkerFlags, kMarkerDefaultFlags & ~kMarkerFlagSizeCheck);
    const Rect huge{0, 0, 500, 500};
    EXPECT_EQ(markerSize(&m, &huge), 0);
}

TEST(MarkerSearch, RetryWindowsDoubleEachPass) {
    const Rect w{100, 200, 140, 240}; // 40 x 40
    // Offsets in steps, horizontal then vertical: the window itself first, then its eight
    // neighbours clockwise from straight up. Negative vertical is up.
    const int expect[9][2] = {{0, 0}, {0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}};
    for (int pass = 0; pass < 2; ++pass)
        for (int k = 0; k < 9; ++k) {
            const Rect r = retryWindow(w, pass, k);
            const int step = pass == 0 ? 10 : 20;
            EXPECT_EQ(r.left, 200 + step * expect[k][0]) << pass << "/" << k;
            EXPECT_EQ(r.top, 100 + step * expect[k][1]) << pass << "/" << k;
            EXPECT_EQ(r.right - r.left, 40);
            EXPECT_EQ(r.bottom - r.top, 40);
        }
}

TEST(MarkerSearch, VirtualCentreSnapsToHalfPixelsFromIt) {
    MarkerRec m = taught(20, 20);
    Point c{40, 10};
    ovSubx = 3;
    EXPECT_EQ(aidVirtualCenter(&m, &c), 0); // the flag is off
    EXPECT_EQ(c.h, 10);
    setField<UInt32>(m, kMarkerFlags, kMarkerDefaultFlags | kMarkerFlagVirtualCentre);
    setField(m, kMarkerVirtualCenterX, 0.6);
    // The sub-pixel globals feed the result in tenths, so they are set before the call. A 3 left
    // in ovSubx would make x 10.3, which snaps to 9.5 + 0.6 = 10.1 and gives 10 instead of 9.
    ovSubx = 0;
    ovSuby = 4;
    EXPECT_EQ(aidVirtualCenter(&m, &c), 1);
    EXPECT_EQ(c.h, 9);  // trunc((10 - 0.6) x 2) x 0.5 + 0.6 = 9.6
    EXPECT_EQ(c.v, 40); // no virtual centre in y: 40.4 truncated
    EXPECT_EQ(ovSuby, 0);
}

// The parameter is the pixel depth of the 200 x 200 test world.
class DrawnSearch : public ::testing::TestWithParam<short> {
protected:
    void SetUp() override {
        // Cleared memory means each test starts with no retry passes set.
        gPreH = NewHandleClear(long(sizeof(Prefers)));
        ASSERT_TRUE(w.ok());
    }
    void TearDown() override {
        DisposeHandle(gPreH);
        gPreH = nullptr;
    }
    // A bright disc of radius 8 on a dark green ground.
    void drawDisc(int ch, int cv) {
        // Both depths give about the same dark green: 4 of 31 in a five-bit channel, 0x20 of 255
        // in an eight-bit one.
        const std::uint32_t ground = GetParam() == 16 ? (4u << 5) : 0xFF002000u;
        // Every pixel is written, so a new call also wipes the disc drawn before.
        w.forEach([&](int h, int v) { w.setPx(h, v, std::hypot(h - ch, v - cv) <= 8 ? w.white() : ground); });
    }
    TestWorld w{GetParam(), Rect{0, 0, 200, 200}};
};

TEST_P(DrawnSearch, UntaughtSizeOrWindowOffTheViewFailsUntouched) {
    drawDisc(100, 100);
    const std::uint32_t before = w.px(100, 100);
    // In turn: no taught width, no taught height, a window running past the world's edge at 200,
    // and a window of zero height.
    struct Case {
        short width, height;
        Rect window;
    } cases[] = {{0, 20, Rect{80, 80, 120, 120}},
                 {20, 0, Rect{80, 80, 120, 120}},
                 {20, 20, Rect{180, 180, 220, 220}},
                 {20, 20, Rect{90, 90, 90, 120}}};
    for (const Case& c : cases) {
        MarkerRec m = taught(c.width, c.height);
        Rect r = c.window;
        Point centre{0, 0};
        EXPECT_EQ(autoBWLevel(&m, w.world(), &r, 3, 40, 0x7FFF, &centre), 28);
        EXPECT_EQ(r.right, c.window.right);
    }
    int changed = 0;
    w.forEach([&](int h, int v) {
        // Repeats drawDisc's radius test: a pixel inside must still be white, one outside must
        // match the corner's ground.
        changed += w.px(h, v) != (std::hypot(h - 100, v - 100) <= 8 ? w.white() : w.px(0, 0));
    });
    EXPECT_EQ(changed, 0);
    EXPECT_EQ(w.px(100, 100), before);
}

TEST_P(DrawnSearch, FindsADiscByColourMatchAndBrightness) {
    for (short method : {3, 4}) {
        drawDisc(97, 103);
        // The disc is 2 x 8 + 1 = 17 pixels across, so the taught size fits it exactly.
        MarkerRec m = taught(17, 17);
        setField<SInt16>(m, kMarkerBWType, method);
        // On entry r is the window to search; on success it holds the bounds of what was found.
        // The disc covers 89 to 105 across and 95 to 111 down, well inside but off the window's
        // middle.
        Rect r{80, 80, 125, 125};
        Point centre{0, 0};
        ASSERT_EQ(autoBWLevel(&m, w.world(), &r, method, 40, 0x7FFF, &centre), 0) << method;
        EXPECT_NEAR(centre.h, 97, 1) << method;
        EXPECT_NEAR(centre.v, 103, 1) << method;
        // The colour match's noise cut takes the disc's lone tip pixels.
        EXPECT_EQ(r.right - r.left, method == 3 ? 15 : 17) << method;
    }
}

TEST_P(DrawnSearch, SeekRetriesAtShiftedWindows) {
    // The disc lies beyond the taught window's right edge: the first pass's windows cut it, the
    // second pass's window shifted right by 20 holds it whole.
    drawDisc(128, 100);
    MarkerRec m = taught(17, 17);
    setField<SInt16>(m, kMarkerBWType, 4);
    // The disc covers 120 to 136 across, just outside this window. Shifted right by 10 it ends at
    // 130 and cuts the disc; shifted by 20 it spans 100 to 140 and holds it.
    setField(m, kMarkerSearchRect, Rect{80, 80, 120, 120});
    Rect found{0, 0, 0, 0};
    Point centre{0, 0};
    EXPECT_NE(markerSeek(w.world(), &m, &found, &centre), 0); // no retry passes set
    // This setting is the number of retry passes. One pass shifts by 10 at most, so the search
    // must still fail.
    q7n::prefs::write<SInt16>(1122, 1);
    EXPECT_NE(markerSeek(w.world(), &m, &found, &centre), 0);
    q7n::prefs::write<SInt16>(1122, 2);
    ASSERT_EQ(markerSeek(w.world(), &m, &found, &centre), 0);
    EXPECT_NEAR(centre.h, 128, 1);
    EXPECT_NEAR(centre.v, 100, 1);
}

// Runs every DrawnSearch test once per depth. drawDisc treats any depth other than 16 as 32-bit
// colour, so a new depth needs its own ground value there.
INSTANTIATE_TEST_SUITE_P(Depths, DrawnSearch, ::testing::Values(short(16), short(32)));

} // namespace
