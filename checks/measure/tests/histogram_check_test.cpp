// The histogram check on generated camera fields: grey pixels with camera noise, a chosen number
// of them outside the brightness window, judged through the object's shape.
#include "checks/measure/histogram_check.h"

#include <algorithm>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "imaging/pixels/pixel_area.h"
#include "inspection/diff_cell_grid.h"
#include "model/objects/obj_lists.h"
#include "model/objects/tests/store_fixture.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/regions.h"

namespace q7n::test {
namespace {

constexpr Rect kHistField{0, 0, 60, 80};
// 40 x 25 = 1,000 pixels.
constexpr Rect kHistObject{10, 20, 35, 60};

class HistogramCheck : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        // The result-message table, as the run makes it.
        iniDiffCell();
        setUniInspectionResultMessage(0, "");
    }
    void TearDown() override {
        if (world) DisposeGWorld(world);
        disposeDCell();
        StoreTest::TearDown();
    }

    // A field of the depth whose object pixels are mid-grey with noise (inside a 20-80 % window),
    // `outside` of them, scattered, dark or bright beyond it; the surround is white.
    void makeField(short depth, int outside, unsigned seed = 3) {
        ASSERT_EQ(NewGWorld(&world, depth, &kHistField, nullptr, nullptr, 0), noErr);
        px::PixelArea a;
        ASSERT_TRUE(px::mapOf(GetGWorldPixMap(world), a));
        for (int v = kHistField.top; v < kHistField.bottom; ++v)
            for (int h = kHistField.left; h < kHistField.right; ++h) a.set(h, v, a.white());
        const int n = (kHistObject.bottom - kHistObject.top) * (kHistObject.right - kHistObject.left);
        std::vector<int> order(std::size_t(n), 0);
        std::iota(order.begin(), order.end(), 0);
        std::mt19937 rng(seed);
        std::shuffle(order.begin(), order.end(), rng);
        std::uniform_int_distribution<int> mid(70, 190), noise(-6, 6), coin(0, 1);
        for (int k = 0; k < n; ++k) {
            const int i = order[std::size_t(k)];
            const int h = kHistObject.left + i % (kHistObject.right - kHistObject.left);
            const int v = kHistObject.top + i / (kHistObject.right - kHistObject.left);
            const int base = k < outside ? (coin(rng) ? 20 : 235) : mid(rng);
            setGrey(a, h, v, base, noise(rng));
        }
    }
    static void setGrey(const px::PixelArea& a, int h, int v, int grey, int jitter) {
        auto c = [](int x) { return std::clamp(x, 0, 255); };
        const int r = c(grey + jitter), g = c(grey - jitter), b = c(grey);
        if (a.depth() == 16)
            a.set(h, v, UInt32((r >> 3) << 10 | (g >> 3) << 5 | (b >> 3)));
        else
            a.set(h, v, 0xFF000000u | UInt32(r) << 16 | UInt32(g) << 8 | UInt32(b));
    }
    // A histogram object as the histogram panel leaves it.
    OBJ** histogramObject(SInt16 kind, int required, int upper, int lower) {
        SideScope side(kSideA);
        OBJ** o = newObj();
        (**o).kind = kind;
        (**o).rect = kHistObject;
        obj::set<UInt8>(o, kObjVolumeBits, kObjVolumeHistogramStamp);
        obj::set<UInt8>(o, kObjHistogramRequired, UInt8(required));
        obj::set<SInt8>(o, kObjHistogramUpper, SInt8(upper));
        obj::set<SInt8>(o, kObjHistogramLower, SInt8(lower));
        return o;
    }
    static bool ng(OBJ** o) { return ((**o).flags & kObjFlagNG) != 0; }

    GWorldPtr world = nullptr;
};

struct ShareCase {
    short depth;
    int outside; // of 1,000 pixels
    int lower, upper, required;
    bool ng;
    int score;
    const char* message;
};

TEST_F(HistogramCheck, TheShareInsideTheWindowAgainstTheRequiredShare) {
    const ShareCase cases[] = {
        {32, 50, 20, 80, 90, false, 95, ""},
        {32, 101, 20, 80, 90, true, 89, "Histogram NG 89%"},
        {16, 50, 20, 80, 90, false, 95, ""},
        {16, 101, 20, 80, 90, true, 89, "Histogram NG 89%"},
        {32, 0, 20, 80, 100, false, 100, ""},
        // 290 of 1,000 inside is 29 %, exactly.
        {32, 710, 20, 80, 30, true, 29, "Histogram NG 29%"},
        // A window with its lower end above its upper end takes no bin.
        {32, 0, 80, 20, 1, true, 0, "Histogram NG 0%"},
        {32, 0, 80, 20, 0, false, 0, ""},
    };
    for (const ShareCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.depth << "-bit, " << c.outside << " outside, window "
                                          << c.lower << ".." << c.upper << ", required " << c.required);
        makeField(c.depth, c.outside);
        OBJ** o = histogramObject(kKindRECT, c.required, c.upper, c.lower);
        setUniInspectionResultMessage(0, "");
        EXPECT_TRUE(HistogramCheckObj(world, o));
        EXPECT_EQ(ng(o), c.ng);
        EXPECT_EQ((**o).ngCode, c.ng ? 100 : 0);
        EXPECT_EQ((**o).score, c.score);
        EXPECT_EQ(std::string(getUniInspectionResultMessage(0)), c.message);
        DisposeGWorld(world);
        world = nullptr;
    }
}

// Only the pixels of the object's shape count; a shape of no pixel is NG with score 0.
TEST_F(HistogramCheck, TheShapeDecidesWhichPixelsCount) {
    makeField(32, 0);
    px::PixelArea a;
    ASSERT_TRUE(px::mapOf(GetGWorldPixMap(world), a));
    // Corners outside the inscribed oval and the left half's region made black (outside the window).
    RgnHandle right = NewRgn();
    const Rect rightHalf{kHistObject.top, 40, kHistObject.bottom, kHistObject.right};
    RectRgn(right, &rightHalf);
    for (int v = kHistObject.top; v < kHistObject.bottom; ++v)
        for (int h = kHistObject.left; h < kHistObject.right; ++h) {
            const double dx = (h + 0.5 - 40.0) / 20.0, dy = (v + 0.5 - 22.5) / 12.5;
            if (dx * dx + dy * dy > 1.15 && h >= 40) setGrey(a, h, v, 0, 0);
        }

    OBJ** rect = histogramObject(kKindRECT, 100, 80, 20);
    HistogramCheckObj(world, rect);
    EXPECT_TRUE(ng(rect)) << "the rectangle holds the dark corners";

    OBJ** oval = histogramObject(kKindOVAL, 100, 80, 20);
    HistogramCheckObj(world, oval);
    EXPECT_FALSE(ng(oval)) << "the oval leaves the corners out: " << (**oval).score;

    OBJ** region = histogramObject(kKindRGN, 100, 80, 20);
    const Rect leftHalf{kHistObject.top, kHistObject.left, kHistObject.bottom, 40};
    RgnHandle left = NewRgn();
    RectRgn(left, &leftHalf);
    (**region).maskRgn = HandleToId(reinterpret_cast<Handle>(left));
    HistogramCheckObj(world, region);
    EXPECT_FALSE(ng(region)) << "the left half has no dark pixel";
    const Ptr table = getHistogramTable32(world, region, 0);
    ASSERT_NE(table, nullptr);
    const auto* counts = reinterpret_cast<const std::uint32_t*>(table);
    EXPECT_EQ(std::accumulate(counts, counts + 32, 0u), 500u) << "the left half: 20 x 25 pixels";
    DisposePtr(table);

    // An empty region and a rectangle outside the world cover no pixel.
    SetEmptyRgn(left);
    HistogramCheckObj(world, region);
    EXPECT_TRUE(ng(region));
    EXPECT_EQ((**region).ngCode, 100);
    EXPECT_EQ((**region).score, 0);
    OBJ** away = histogramObject(kKindRECT, 0, 80, 20);
    (**away).rect = Rect{100, 100, 120, 140};
    HistogramCheckObj(world, away);
    EXPECT_TRUE(ng(away)) << "even with a required share of 0";
    DisposeRgn(right);
}

// Bin b holds the grey levels 8b .. 8b + 7 of the mean of R, G and B, truncated.
TEST_F(HistogramCheck, GreyLevelsFallIntoTheirBins) {
    ASSERT_EQ(NewGWorld(&world, 32, &kHistField, nullptr, nullptr, 0), noErr);
    px::PixelArea a;
    ASSERT_TRUE(px::mapOf(GetGWorldPixMap(world), a));
    struct Pixel {
        UInt32 argb;
        int bin;
    };
    const Pixel pixels[] = {{0xFF080807, 0},  {0xFF080808, 1},  {0xFFFFFFFF, 31}, {0xFF000000, 0},
                            {0xFFFF0000, 10}, {0xFF0000F8, 10}, {0xFFF8F8F7, 30}, {0xFFF8F8F8, 31}};
    OBJ** o = histogramObject(kKindRECT, 0, 100, 0);
    for (const Pixel& p : pixels) {
        a.set(kHistObject.left, kHistObject.top, p.argb);
        (**o).rect =
            Rect{kHistObject.top, kHistObject.left, short(kHistObject.top + 1), short(kHistObject.left + 1)};
        const auto table = measure::histogramOf(world, o, 0);
        EXPECT_EQ(table[std::size_t(p.bin)], 1u) << std::hex << p.argb;
    }
    // The channels count their own level on the same scale and leave out a pixel whose level is 0;
    // grey counts such a pixel (bin 0 above).
    const struct {
        UInt32 argb;
        int kind;
        int bin; // -1: not counted
    } channels[] = {{0xFFF80000, 1, 31}, {0xFFF80000, 2, -1}, {0xFF001000, 2, 2},
                    {0xFF000007, 3, -1}, {0xFF000008, 3, 1},  {0xFF000000, 1, -1}};
    for (const auto& c : channels) {
        a.set(kHistObject.left, kHistObject.top, c.argb);
        const auto table = measure::histogramOf(world, o, c.kind);
        if (c.bin < 0)
            EXPECT_EQ(table, measure::Histogram32{}) << std::hex << c.argb << " kind " << c.kind;
        else
            EXPECT_EQ(table[std::size_t(c.bin)], 1u) << std::hex << c.argb << " kind " << c.kind;
    }
    EXPECT_EQ(measure::histogramOf(world, o, 4), measure::Histogram32{}) << "no kind above blue";
}

} // namespace
} // namespace q7n::test
