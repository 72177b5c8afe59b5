// The horizontal-LED bubble check on generated pictures of a package turned upright (a body with
// camera noise, the side's average of it, the LED area marked red), and the terminal edge cleaning
// on generated terminal pictures with dust specks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "checks/chip/lead_gap.h"
#include "checks/led/led_check.h"
#include "checks/led/led_horizontal.h"
#include "checks/led/led_reference.h"
#include "checks/led/led_settings.h"
#include "checks/led/tests/led_scene.h"
#include "checks/matching/buffer_bridge.h"
#include "inspection/fillet/short_points.h"
#include "model/objects/dup_hooks.h"
#include "model/objects/obj_lists.h"
#include "model/objects/tests/store_fixture.h"
#include "model/settings/tests/cleared_preferences.h"
#include "platform/qd/gport.h"
#include "platform/system/hooks.h"
#include "tests/support/test_pictures.h"

// Named: the test program compiles several files as one.
namespace q7n::test::led_horizontal_test {
namespace {

using q7n::inspection::fillet::LegShortInfo;

constexpr int kW = 120, kH = 90;
constexpr int kBodyGrey = 120;        // the resin over the lit body, as a grey
constexpr Rect kLed{10, 15, 80, 105}; // the LED area in the mask
constexpr long kUnitsPerPixel = 2;    // board units of one pixel
constexpr SInt16 kInnerUnits = 20;    // 10 pixels
constexpr SInt16 kOuterUnits = 60;    // 30 pixels
constexpr SInt16 kBubbleKind = 16;

// A 32-bit buffer the test owns.
struct Picture {
    OwnedVimageBuffer own;
    Picture(int w, int h) { makeVimage_Buffer(w, h, &own.b); }
    vImage_Buffer* b() { return &own.b; }
    UInt8* at(int x, int y) {
        return static_cast<UInt8*>(own.b.data) + std::size_t(y) * own.b.rowBytes + 4 * x;
    }
    void put(int x, int y, int r, int g, int bl) {
        UInt8* p = at(x, y);
        p[0] = 255, p[1] = UInt8(std::clamp(r, 0, 255)), p[2] = UInt8(std::clamp(g, 0, 255)),
        p[3] = UInt8(std::clamp(bl, 0, 255));
    }
    void grey(int x, int y, int v) { put(x, y, v, v, v); }
    void copyFrom(Picture& o) {
        for (int y = 0; y < int(own.b.height); ++y) std::memcpy(at(0, y), o.at(0, y), 4 * own.b.width);
    }
};

class LedHorizontalTest : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        led::resetLedSettings();
        _bubbleCheckThreshold = 168;
        // The average: the resin body with noise in the LED area, the dark board round it.
        std::mt19937 rng(11);
        std::normal_distribution<double> noise(0.0, 3.0);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                bool inLed = y >= kLed.top && y < kLed.bottom && x >= kLed.left && x < kLed.right;
                int base = inLed ? kBodyGrey : 45;
                average.put(x, y, base + int(noise(rng)), base + int(noise(rng)), base + int(noise(rng)));
                if (inLed)
                    area.put(x, y, 255, 0, 0);
                else
                    area.put(x, y, 0, 0, 0);
            }
        picture.copyFrom(average);
    }
    void TearDown() override {
        _bubbleCheckThreshold = 168;
        StoreTest::TearDown();
    }

    OBJ** ledObj() {
        OBJ** o = ledscene::ledObject(kLed, 4);
        obj::set<SInt16>(o, kObjLedCandidateSize, kInnerUnits);
        obj::set<SInt16>(o, kObjLedBubbleLimit, kOuterUnits);
        return o;
    }
    // A bright ring (the outline of an air bubble) of the given outer radius and thickness.
    static void ring(Picture& p, double cx, double cy, double radius, double thickness, int v) {
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                double d = std::hypot(x - cx, y - cy);
                if (d <= radius && d > radius - thickness) p.grey(x, y, v);
            }
    }
    static void disc(Picture& p, double cx, double cy, double radius, int v) {
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                if (std::hypot(x - cx, y - cy) <= radius) p.grey(x, y, v);
    }
    // The one-pixel outline of a w x h box at (x, y).
    static void outline(Picture& p, int x, int y, int w, int h, int v) {
        for (int i = 0; i < w; ++i) p.grey(x + i, y, v), p.grey(x + i, y + h - 1, v);
        for (int j = 0; j < h; ++j) p.grey(x, y + j, v), p.grey(x + w - 1, y + j, v);
    }
    static std::vector<LegShortInfo> points(OBJ** o) {
        std::vector<LegShortInfo> out;
        Handle h = obj::pointMem(o);
        if (!h) return out;
        out.resize(std::size_t(GetHandleSize(h)) / sizeof(LegShortInfo));
        std::memcpy(out.data(), *h, out.size() * sizeof(LegShortInfo));
        return out;
    }
    static void addOldPoint(OBJ** o) {
        LegShortInfo old;
        old.type = kBubbleKind;
        old.rect = Rect{1, 2, 3, 4};
        addShortPoint(o, old);
    }
    int32_t check(OBJ** o) { return bubbleCheck_for_horizontal_LED(o, picture.b(), average.b(), area.b()); }

    Picture average{kW, kH}, area{kW, kH}, picture{kW, kH};
    hooks::Hooks<model::DupHooks>::Scoped restoreDup;
    // 500 pixels a centimetre: two board units a pixel.
    q7n::test::ScopedResolution resolution{500};
};

TEST_F(LedHorizontalTest, PictureLikeTheAverageStopsAtTheGateAndKeepsTheOldPoints) {
    OBJ** o = ledObj();
    addOldPoint(o);
    EXPECT_EQ(check(o), 0);
    ASSERT_EQ(points(o).size(), 1u);
    EXPECT_EQ(points(o)[0].rect.right, 4);
}

// The ring is in the average too: only the raised patch decides whether the check goes on.
TEST_F(LedHorizontalTest, LargestDifferenceOf30StopsAnd31GoesOn) {
    ring(average, 50, 40, 10, 3, 230);
    picture.copyFrom(average);
    for (int step : {30, 31}) {
        SCOPED_TRACE(step);
        OBJ** o = ledObj();
        addOldPoint(o);
        picture.copyFrom(average);
        const UInt8* a = average.at(80, 60);
        picture.put(80, 60, a[1] + step, a[2] + step, a[3] + step);
        EXPECT_EQ(check(o), step == 30 ? 0 : 1);
        EXPECT_EQ(points(o).size(), 1u); // the old point, or the one bubble that replaced it
        EXPECT_EQ(points(o)[0].rect.right == 4, step == 30);
        disposeObj(o);
    }
}

TEST_F(LedHorizontalTest, RingIsABubbleAndAFilledDiscIsNot) {
    struct Case {
        bool filled;
        int expected;
    };
    for (Case c : {Case{false, 1}, Case{true, 0}}) {
        SCOPED_TRACE(c.filled);
        picture.copyFrom(average);
        if (c.filled)
            disc(picture, 50, 40, 10, 230);
        else
            ring(picture, 50, 40, 10, 3, 230);
        OBJ** o = ledObj();
        EXPECT_EQ(check(o), c.expected);
        const auto found = points(o);
        ASSERT_EQ(found.size(), std::size_t(c.expected));
        if (c.expected) {
            EXPECT_EQ(found[0].type, kBubbleKind);
            // The ring's box (x 40..60, y 30..50) grown by one pixel.
            EXPECT_EQ(found[0].rect.left, 40 - 1);
            EXPECT_EQ(found[0].rect.top, 30 - 1);
            EXPECT_EQ(found[0].rect.right, 61 + 1);
            EXPECT_EQ(found[0].rect.bottom, 51 + 1);
        }
        disposeObj(o);
    }
}

// Outlines near the threshold (no size correction by the mean) at the size limits: 10 and 30
// pixels, the candidate range beginning one below the inner limit.
TEST_F(LedHorizontalTest, SizeLimitsOfTheObject) {
    struct Case {
        int size;
        int expected;
    };
    const int grey = 168 + 5;
    for (Case c : {Case{9, 0}, Case{10, 1}, Case{29, 1}, Case{30, 0}}) {
        SCOPED_TRACE(c.size);
        picture.copyFrom(average);
        outline(picture, 30, 20, c.size, c.size, grey);
        outline(picture, 31, 21, c.size - 2, c.size - 2, grey); // two pixels thick
        OBJ** o = ledObj();
        EXPECT_EQ(check(o), c.expected);
        disposeObj(o);
    }
}

TEST_F(LedHorizontalTest, WithoutObjectTheDefaultLimitsApplyAndNothingIsRecorded) {
    ring(picture, 50, 40, 5, 2, 230); // 11 pixels: within 8 / 2 .. 24 / 2
    EXPECT_EQ(bubbleCheck_for_horizontal_LED(nullptr, picture.b(), average.b(), area.b()), 1);
    picture.copyFrom(average);
    ring(picture, 50, 40, 10, 3, 230); // 21 pixels: beyond 12
    EXPECT_EQ(bubbleCheck_for_horizontal_LED(nullptr, picture.b(), average.b(), area.b()), 0);
}

// Buffers of different sizes are read over their common part only.
TEST_F(LedHorizontalTest, SmallerAverageOrMaskIsNotReadPast) {
    ring(picture, 50, 40, 10, 3, 230);
    Picture small(70, 60);
    for (int y = 0; y < 60; ++y) std::memcpy(small.at(0, y), average.at(0, y), 4 * 70);
    OBJ** o = ledObj();
    EXPECT_EQ(bubbleCheck_for_horizontal_LED(o, picture.b(), small.b(), area.b()), 1);
    for (int y = 0; y < 60; ++y) std::memcpy(small.at(0, y), area.at(0, y), 4 * 70);
    EXPECT_EQ(bubbleCheck_for_horizontal_LED(o, picture.b(), average.b(), small.b()), 1);
}

TEST_F(LedHorizontalTest, OverlappingBoxesAreRecordedOnceWithTheFirstFound) {
    ring(picture, 50, 40, 10, 3, 230); // box x 40..61, y 30..51
    ring(picture, 64, 54, 6, 2, 230);  // box x 58..71, y 48..61: overlaps, rings apart
    OBJ** o = ledObj();
    addOldPoint(o);
    EXPECT_EQ(check(o), 2);
    const auto found = points(o);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].rect.left, 39);
    EXPECT_EQ(found[0].rect.top, 29);
}

TEST_F(LedHorizontalTest, RecordedBoxIsSquaredWithHalvesToEvenThenGrownByOne) {
    struct Case {
        int w, h;
        int recordedW, recordedH;
    };
    const Case cases[] = {{10, 6, 12, 12}, {10, 7, 12, 13}, {10, 9, 12, 11}, {6, 10, 12, 12}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
        picture.copyFrom(average);
        outline(picture, 40, 30, c.w, c.h, 230);
        OBJ** o = ledObj();
        obj::set<SInt16>(o, kObjLedCandidateSize, SInt16(4 * kUnitsPerPixel));
        ASSERT_EQ(check(o), 1);
        const auto found = points(o);
        ASSERT_EQ(found.size(), 1u);
        const Rect& r = found[0].rect;
        EXPECT_EQ(r.right - r.left, c.recordedW);
        EXPECT_EQ(r.bottom - r.top, c.recordedH);
        // Grown evenly about the drawn box where the difference allows.
        EXPECT_EQ(r.left + r.right, 40 + 40 + c.w);
        disposeObj(o);
    }
}

// The whole chain as the batch evaluation meets it: five stored pictures of generated upright
// packages (PNG bytes in the objects) make the average, the LED area and the threshold; a sixth
// package is judged against them.
class LedHorizontalSideTest : public StoreTest {
protected:
    static constexpr Rect kBody{14, 20, 76, 100};

    void TearDown() override {
        for (OBJ** o = getHeadObj(); o; o = obj::next(o))
            if (Handle h = obj::field(o, kObjLedPicture)) {
                DisposeHandle(h);
                obj::setField(o, kObjLedPicture, nullptr);
            }
        _bubbleCheckThreshold = 168;
        led::resetLedSettings();
        StoreTest::TearDown();
    }
    // The package with a quiet phosphor: grey noise well under the threshold's steps.
    static void package(ledscene::LedWorld& w) {
        w.fill(Rect{short(kBody.top - 3), short(kBody.left - 3), short(kBody.bottom + 3),
                    short(kBody.right + 3)},
               ledscene::kRing, 3.0);
        w.fill(kBody, ledscene::kBody, 1.0);
    }
    static std::vector<uchar> pngOf(const ledscene::LedWorld& w) {
        cv::Mat m(w.bounds.bottom, w.bounds.right, CV_8UC3);
        for (int y = 0; y < m.rows; ++y)
            for (int x = 0; x < m.cols; ++x) {
                const UInt8* p = w.at(x, y);
                m.at<cv::Vec3b>(y, x) = cv::Vec3b(p[3], p[2], p[1]);
            }
        return q7n::test::encodePicture(m);
    }
    static void store(const ledscene::LedWorld& w) {
        OBJ** o = ledscene::ledObject(kBody, 4);
        const auto bytes = pngOf(w);
        Handle h = NewHandle(Size(bytes.size()));
        std::memcpy(*h, bytes.data(), bytes.size());
        setLedStoredPicture(o, h, 0, 0);
    }
    // A bright outline in the resin, as an air bubble's rim shows under the low-angle light.
    static void rim(ledscene::LedWorld& w, int cx, int cy, double radius) {
        for (int y = 0; y < w.bounds.bottom; ++y)
            for (int x = 0; x < w.bounds.right; ++x) {
                const double d = std::hypot(x - cx, y - cy);
                if (d <= radius && d > radius - 2.5) w.put(x, y, 255, 250, 205);
            }
    }
};

TEST_F(LedHorizontalSideTest, BubbleRimInAStoredPackageIsFoundAgainstTheSidesAverage) {
    led::resetLedSettings();
    gBubbleCheckItem = 0;
    q7n::test::ScopedResolution resolution{500}; // two board units a pixel
    for (unsigned seed = 1; seed <= 5; ++seed) {
        ledscene::LedWorld w(kW, kH, seed);
        package(w);
        store(w);
    }
    OwnedVimageBuffer average, edge, area, base;
    ASSERT_EQ(makeAverageVim(&average.b, &edge.b, nullptr), 5);
    const Rect led = makeLedAreaVim(&average.b, &area.b, &base.b);
    EXPECT_EQ(led.left, kBody.left);
    EXPECT_EQ(led.bottom, kBody.bottom);
    _bubbleCheckThreshold = getBubbleCheckThreshold(&average.b, &area.b);
    EXPECT_GT(_bubbleCheckThreshold, 160);
    EXPECT_LT(_bubbleCheckThreshold, 185);

    struct Case {
        const char* what;
        double radius; // 0: no rim
        int expected;
    };
    const Case cases[] = {{"clean package", 0, 0}, {"rim of 16 pixels", 8, 1}, {"rim of 40 pixels", 20, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ledscene::LedWorld w(kW, kH, 77);
        package(w);
        if (c.radius > 0) rim(w, 60, 45, c.radius);
        OwnedVimageBuffer picture;
        ASSERT_EQ(CopyWorld2Vimage(w.world, w.bounds, &picture.b), noErr);
        OBJ** o = ledscene::ledObject(kBody, 4);
        obj::set<SInt16>(o, kObjLedCandidateSize, kInnerUnits);
        obj::set<SInt16>(o, kObjLedBubbleLimit, kOuterUnits);
        EXPECT_EQ(bubbleCheck_for_horizontal_LED(o, &picture.b, &average.b, &area.b), c.expected);
        disposeObj(o);
    }
}

// Terminal pictures: bright bars on a dark terminal with noise. The upper terminal's edge filter
// marks each bar's top edge (the lower one's its bottom edge), two rows over the bar's width, so a
// bar of width w leaves an edge blob of 2 w pixels.
class LedEraseDustTest : public ::testing::Test {
protected:
    static void terminal(Picture& p, unsigned seed) {
        std::mt19937 rng(seed);
        std::normal_distribution<double> noise(0.0, 2.0);
        for (int y = 0; y < kTH; ++y)
            for (int x = 0; x < kTW; ++x) {
                int v = 30 + int(noise(rng));
                p.put(x, y, v, v, v);
            }
    }
    static void bar(Picture& p, int x, int y, int w, int h) {
        for (int j = y; j < y + h; ++j)
            for (int i = x; i < x + w; ++i) p.put(i, j, 220, 215, 200);
    }
    static bool white(Picture& p, int x, int y) {
        const UInt8* q = p.at(x, y);
        return q[0] == 255 && q[1] == 255 && q[2] == 255 && q[3] == 255;
    }
    static bool binary(Picture& p) {
        for (int y = 0; y < kTH; ++y)
            for (int x = 0; x < kTW; ++x) {
                const UInt8* q = p.at(x, y);
                if (q[0] != 255 || q[1] != q[2] || q[2] != q[3] || (q[1] != 0 && q[1] != 255)) return false;
            }
        return true;
    }
    static constexpr int kTW = 120, kTH = 40;
};

TEST_F(LedEraseDustTest, BlobsUnderHalfTheLargestAreErasedOnBothTerminals) {
    // Blobs of 100, 40 and 50 pixels: bars of width 50, 20 and 25.
    for (int side : {5, 6}) {
        SCOPED_TRACE(side);
        Picture p(kTW, kTH);
        terminal(p, unsigned(side));
        bar(p, 5, 5, 50, 5);
        bar(p, 10, 22, 20, 5);
        bar(p, 62, 22, 25, 5);
        eraseDust(p.b(), side);
        EXPECT_TRUE(binary(p));
        // The upper terminal's filter marks the bars' top edges, the lower one's their bottom edges.
        const int largeRow = side == 5 ? 5 : 9, smallRow = side == 5 ? 22 : 26;
        EXPECT_TRUE(white(p, 30, largeRow));
        EXPECT_FALSE(white(p, 20, smallRow)) << "40 beside 100 is dust";
        EXPECT_TRUE(white(p, 70, smallRow)) << "50 beside 100 stays";
        EXPECT_FALSE(white(p, 30, 7)) << "the inside of a bar has no edge";
    }
}

TEST_F(LedEraseDustTest, EdgesLeftOfTheTerminalsSideEdgeAreDropped) {
    // The terminal's lit face from column 80 over the whole height: its left edge qualifies as the
    // start column, and the large bar's edge left of it goes whatever its size.
    Picture p(kTW, kTH);
    terminal(p, 3);
    for (int y = 0; y < kTH; ++y)
        for (int x = 80; x < kTW; ++x) p.put(x, y, 150, 150, 150);
    bar(p, 5, 20, 50, 5);
    bar(p, 90, 10, 20, 4); // a brighter patch on the face
    eraseDust(p.b(), 5);
    EXPECT_FALSE(white(p, 30, 20));
    EXPECT_TRUE(white(p, 100, 10)) << "a single blob right of the start stays";
}

TEST_F(LedEraseDustTest, EmptyBufferIsLeftAlone) {
    vImage_Buffer none{nullptr, 0, 0, 0};
    eraseDust(&none, 5);
    EXPECT_EQ(none.data, nullptr);
}

} // namespace
} // namespace q7n::test::led_horizontal_test
