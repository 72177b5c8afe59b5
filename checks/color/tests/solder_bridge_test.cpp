// The solder-bridge check's parts and the pipette's colour arithmetic: conversions, swatches,
// strips on every pool size, the detect image and the paint pass, quadrilaterals, the colour list
// from a decoded payload and the lighting kinds the capture planner is told.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "checks/color/color.h"
#include "checks/matching/filters.h"
#include "imaging/tasks/mp_tasks.h"
#include "model/objects/obj_lists.h"
#include "model/objects/universal_handle.h"
#include "platform/system/keyed_archive.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/quickdraw.h"
#include "tests/support/pool_guard.h"

namespace {

using q7n::color::ColourList;
using q7n::color::SpuitEntry;
using q7n::test::PoolOf;

// A 32-bit buffer the test owns.
struct Image {
    Image(long w, long h)
        : pixels(std::size_t(w * h), 0), b{pixels.data(), vImagePixelCount(h), vImagePixelCount(w),
                                           std::size_t(w) * 4} {}
    std::vector<UInt32> pixels;
    vImage_Buffer b;
    UInt32& at(long x, long y) { return pixels[std::size_t(y) * b.width + std::size_t(x)]; }
    void set(long x, long y, int r, int g, int bl) {
        at(x, y) = 0xFFu | UInt32(r) << 8 | UInt32(g) << 16 | UInt32(bl) << 24;
    }
    void fill(UInt32 w) { std::fill(pixels.begin(), pixels.end(), w); }
};

constexpr UInt32 kWhite = 0xFFFFFFFFu;

TEST(SpuitColour, HsvConversionsMeetTheirFixedPoints) {
    struct Case {
        float r, g, b, h, s, v;
    };
    const Case cases[] = {{1, 1, 1, 0, 0, 1},
                          {0, 0, 0, 0, 0, 0},
                          {1, 0, 0, 0, 1, 1},
                          {0, 1, 0, 120, 1, 1},
                          {0, 0, 1, 240, 1, 1},
                          {1, 0, 1, 300, 1, 1},
                          {0.5f, 0.25f, 0.25f, 0, 0.5f, 0.5f}};
    for (const Case& c : cases) {
        float h, s, v;
        rgb2hsv(c.r, c.g, c.b, &h, &s, &v);
        EXPECT_FLOAT_EQ(h, c.h) << c.r << " " << c.g << " " << c.b;
        EXPECT_FLOAT_EQ(s, c.s);
        EXPECT_FLOAT_EQ(v, c.v);
        float r, g, b;
        hsv2rgb(h, s, v, &r, &g, &b);
        EXPECT_NEAR(r, c.r, 1e-6) << h;
        EXPECT_NEAR(g, c.g, 1e-6);
        EXPECT_NEAR(b, c.b, 1e-6);
    }
    // Any hue is taken modulo a turn, negative ones too.
    float r, g, b;
    hsv2rgb(-60, 1, 1, &r, &g, &b);
    EXPECT_FLOAT_EQ(r, 1);
    EXPECT_FLOAT_EQ(g, 0);
    EXPECT_FLOAT_EQ(b, 1);
    hsv2rgb(480, 1, 1, &r, &g, &b);
    EXPECT_FLOAT_EQ(r, 0);
    EXPECT_FLOAT_EQ(g, 1);
    EXPECT_FLOAT_EQ(b, 0);
}

TEST(SpuitColour, ScratchConversionReportsGreysWithoutHue) {
    float h, s, l;
    EXPECT_TRUE(scratch_rgb2hsl(0.5f, 0.5f, 0.5f, &h, &s, &l));
    EXPECT_EQ(h, 0);
    EXPECT_FLOAT_EQ(l, 0.5f);
    // A slightly tinted grey (saturation 0.05 or less) has no usable hue either.
    EXPECT_TRUE(scratch_rgb2hsl(0.52f, 0.5f, 0.5f, &h, &s, &l));
    EXPECT_EQ(h, 0);
    EXPECT_FALSE(scratch_rgb2hsl(1, 0, 0, &h, &s, &l));
    EXPECT_NEAR(l, 0.3, 1e-6);
    EXPECT_NEAR(s, std::hypot(0.7, -0.3), 1e-6);
    EXPECT_NEAR(h, std::atan2(0.7, -0.3) * 180 / M_PI, 1e-4);
}

TEST(SpuitColour, SwatchesAreFramedBlackThenWhite) {
    const SpuitSwatch s = makeSpuitColorImage(255, 0, 0);
    EXPECT_EQ(s.at(0, 0), 0x000000FFu);
    EXPECT_EQ(s.at(31, 17), 0x000000FFu);
    EXPECT_EQ(s.at(1, 1), kWhite);
    EXPECT_EQ(s.at(30, 16), kWhite);
    EXPECT_EQ(s.at(16, 9), 0x0000FFFFu); // opaque red
    // Hue, saturation, brightness: a third of a turn is green.
    EXPECT_EQ(makeSpuitColorImage2(1.0f / 3, 1, 1, 1).at(5, 5), 0x00FF00FFu);
    // Other kinds bring no colour of their own.
    EXPECT_EQ(makeSpuitColorImage2(1, 1, 1, 2).at(5, 5), 0u);
}

TEST(SpuitColour, TheSingleDotPipetteReadsFiveBitChannelsWithoutReplication) {
    Rect bounds{0, 0, 8, 8};
    GWorldPtr w16 = nullptr, w32 = nullptr;
    ASSERT_EQ(NewGWorld(&w16, 16, &bounds, nullptr, nullptr, 0), noErr);
    ASSERT_EQ(NewGWorld(&w32, 32, &bounds, nullptr, nullptr, 0), noErr);
    PixMapHandle pm = GetGWorldPixMap(w16);
    UInt8* p = pixelAddress(pm, 3, 4);
    p[0] = 0x7F, p[1] = 0xFF; // 0-11111-11111-11111, stored big-endian
    int r = 0, g = 0, b = 0;
    ASSERT_TRUE(spuitPixelColor(w16, Point{4, 3}, &r, &g, &b));
    EXPECT_EQ(r, 248);
    EXPECT_EQ(g, 248);
    EXPECT_EQ(b, 248);
    UInt8* q = pixelAddress(GetGWorldPixMap(w32), 3, 4);
    q[0] = 255, q[1] = 10, q[2] = 20, q[3] = 30;
    SpuitPointSample s;
    EXPECT_FALSE(spuitAtPoint(w32, Rect{2, 1, 6, 6}, bounds, Point{4, 3}, 0, &s));
    EXPECT_EQ((std::array{s.red, s.green, s.blue, s.point_x, s.point_y, s.range}),
              (std::array{10, 20, 30, 2, 2, 0}));
    // A click outside the visible area samples nothing.
    EXPECT_FALSE(spuitAtPoint(w32, Rect{2, 1, 6, 6}, Rect{0, 0, 4, 4}, Point{4, 5}, 0, &s));
    EXPECT_EQ((std::array{s.red, s.green, s.blue}), (std::array{0, 0, 0}));
    // With option 1 the area is the object's rectangle as well.
    EXPECT_FALSE(spuitAtPoint(w32, Rect{0, 0, 2, 2}, bounds, Point{4, 3}, 1, &s));
    EXPECT_EQ(s.red, 0);
    // The blurred copy leaves the world alone.
    EXPECT_FALSE(spuitAtPoint(w32, Rect{2, 1, 6, 6}, bounds, Point{4, 3}, 4, &s));
    EXPECT_LT(s.red, 10);
    EXPECT_EQ(q[1], 10);
    DisposeGWorld(w16);
    DisposeGWorld(w32);
}

TEST(SpuitColour, DragsBecomeSampleSquaresAndRanges) {
    const struct {
        int dist, side;
    } squares[] = {{0, 1}, {9, 1}, {10, 1}, {25, 2}, {35, 3}, {59, 5}, {60, 6}, {400, 6}};
    for (auto c : squares) {
        Rect r = spuitSampleSquare(Point{100, 50}, c.dist);
        EXPECT_EQ(r.right - r.left, c.side) << c.dist;
        EXPECT_EQ(r.bottom - r.top, c.side) << c.dist;
        EXPECT_EQ(r.left, 50 - c.side / 2) << c.dist;
        EXPECT_EQ(r.top, 100 - c.side / 2) << c.dist;
    }
    EXPECT_EQ(spuitRangeOf(20, 20, 1.0), 20);
    EXPECT_EQ(spuitRangeOf(20, 20, 2.0), 40);
    EXPECT_EQ(spuitRangeOf(1, 1, 0.5), 1);
    Image img(4, 4);
    img.set(1, 1, 10, 20, 30);
    img.set(2, 1, 20, 40, 60);
    int r, g, b;
    ASSERT_TRUE(spuitAverage(&img.b, 1, 1, 2, 1, &r, &g, &b));
    EXPECT_EQ((std::array{r, g, b}), (std::array{15, 30, 45}));
    EXPECT_FALSE(spuitAverage(&img.b, 10, 10, 2, 2, &r, &g, &b));
}

// Every strip is as high as the rule says and the strips cover each row exactly once.
TEST(SolderBridgeStrips, StripHeightsFollowTheProcessorsAndCoverEveryRowOnce) {
    q7n::color::registerPoolJobs();
    for (int processors : {1, 2, 4, 8}) {
        PoolOf pool(processors);
        for (long rows : {1L, 3L, 4L, 5L, 1087L}) {
            const long n = std::min(processors, 4);
            const int expected = int((rows + n - 1) / n);
            EXPECT_EQ(stripHeightFor(rows, processors), expected) << rows << " on " << processors;
            Image img(3, rows);
            EXPECT_EQ(SolderBridge_GetStripHeight(&img.b), expected) << rows << " on " << processors;
            std::vector<std::atomic<int>> seen(static_cast<std::size_t>(rows));
            q7n::color::runStrips(rows, expected, [&](long top, long bottom) {
                for (long y = top; y < bottom; ++y) ++seen[std::size_t(y)];
            });
            for (long y = 0; y < rows; ++y) EXPECT_EQ(seen[std::size_t(y)].load(), 1) << y;
        }
    }
    EXPECT_EQ(stripHeightFor(100, 3), 34);
}

ColourList someColours() {
    return ColourList{
        {200, 40, 40, 20.0}, {40, 180, 60, 30.0}, {128, 128, 128, 10.0}, {30, 30, 220, std::nullopt}};
}

Image noise(long w, long h, unsigned seed) {
    Image img(w, h);
    std::mt19937 rng(seed);
    for (auto& p : img.pixels) p = UInt32(rng()) | 0xFFu;
    return img;
}

// The detect image is the same bytes on every pool size and with one band.
TEST(SolderBridgeStrips, TheDetectImageIsTheSameOnEveryPoolSize) {
    q7n::color::registerPoolJobs();
    const long w = 61, h = 1087;
    Image mask(w, h);
    Point corners[4] = {{0, 5}, {100, 60}, {1000, 50}, {1086, 0}};
    fillQuadrilateral(&mask.b, corners, kWhite);
    std::vector<UInt32> first;
    for (int processors : {1, 2, 4, 8}) {
        PoolOf pool(processors);
        Image src = noise(w, h, 7), dst(w, h);
        SolderBridge_makeDetectkImage(&src.b, &dst.b, &mask.b, someColours(), kWhite);
        if (first.empty())
            first = dst.pixels;
        else
            EXPECT_EQ(dst.pixels, first) << processors;
    }
    long marked = 0;
    for (UInt32 p : first) marked += p == kWhite;
    EXPECT_GT(marked, 0);
}

// The detect image against a plain loop: every colour, every pixel converted as the colour model
// says, after the same blur.
TEST(SolderBridgeDetect, MatchesThePlainLoopOverEveryColour) {
    const long w = 97, h = 53;
    Image src = noise(w, h, 11), dst(w, h), mask(w, h);
    for (long y = 0; y < h; ++y)
        for (long x = 0; x < w; ++x) mask.at(x, y) = (x + y) % 7 ? kWhite : 0;
    Image blurred = src;
    blurred.b.data = blurred.pixels.data();
    vImageBlur(&blurred.b, 7);
    const ColourList list = someColours();
    SolderBridge_makeDetectkImage(&src.b, &dst.b, &mask.b, list, 0xFF0000FFu);
    long marked = 0;
    for (long y = 0; y < h; ++y)
        for (long x = 0; x < w; ++x) {
            const UInt32 p = blurred.at(x, y);
            float hp, sp, lp;
            scratch_rgb2hsl(float((p >> 8) & 0xFF) / 255, float((p >> 16) & 0xFF) / 255, float(p >> 24) / 255,
                            &hp, &sp, &lp);
            bool any = false;
            for (const SpuitEntry& e : list) {
                float hr, sr, lr;
                bool grey = scratch_rgb2hsl(float(e.red) / 255, float(e.green) / 255, float(e.blue) / 255,
                                            &hr, &sr, &lr);
                float t = float(e.group.value_or(0) / 200);
                float d = std::fabs(hr - hp);
                if (d > 180) d = 360 - d;
                any = any || ((grey || d / 180 <= t) && std::fabs(sr - sp) <= t && std::fabs(lr - lp) <= t);
            }
            any = any && mask.at(x, y) == kWhite;
            marked += any;
            ASSERT_EQ(dst.at(x, y), any ? 0xFF0000FFu : 0u) << x << "," << y;
        }
    EXPECT_GT(marked, 0);
}

TEST(SolderBridgeDetect, PicksColoursInsideTheMaskByTheirTolerance) {
    Image src(40, 1), dst(40, 1), mask(40, 1);
    mask.fill(kWhite);
    mask.at(39, 0) = 0;
    // A flat row: the blur keeps each run's middle.
    for (long x = 0; x < 40; ++x) x < 20 ? src.set(x, 0, 200, 40, 40) : src.set(x, 0, 40, 40, 200);
    SolderBridge_makeDetectkImage(&src.b, &dst.b, &mask.b, ColourList{{200, 40, 40, 10.0}}, 0xFF0000FFu);
    EXPECT_EQ(dst.at(5, 0), 0xFF0000FFu);
    EXPECT_EQ(dst.at(30, 0), 0u);
    // No group: nothing but the very colour.
    Image src2(40, 1), dst2(40, 1);
    for (long x = 0; x < 40; ++x) src2.set(x, 0, 201, 40, 40);
    SolderBridge_makeDetectkImage(&src2.b, &dst2.b, &mask.b, ColourList{{200, 40, 40, std::nullopt}}, kWhite);
    EXPECT_EQ(dst2.at(5, 0), 0u);
    // A grey picked colour ignores hue: a red and a blue of the same saturation and lightness as
    // the grey are not alike, but two tints of one lightness close to the grey are taken.
    Image src3(40, 1), dst3(40, 1);
    for (long x = 0; x < 40; ++x) x < 20 ? src3.set(x, 0, 130, 128, 126) : src3.set(x, 0, 126, 128, 130);
    SolderBridge_makeDetectkImage(&src3.b, &dst3.b, &mask.b, ColourList{{128, 128, 128, 4.0}}, kWhite);
    EXPECT_EQ(dst3.at(5, 0), kWhite);
    EXPECT_EQ(dst3.at(30, 0), kWhite);
    EXPECT_EQ(dst3.at(39, 0), 0u); // outside the mask
}

// The paint pass of the pipette: modes, the hue fold, the mask and the colour without hue.
TEST(SpuitPaint, ModesToleranceAndMask) {
    q7n::color::registerPoolJobs();
    PoolOf pool(4);
    Image src(4, 3), mask(4, 3), overlay(4, 3);
    mask.fill(kWhite);
    mask.at(3, 2) = 0;
    src.set(0, 0, 255, 0, 0);  // red, hue 0
    src.set(1, 0, 0, 0, 255);  // blue, same brightness
    src.set(2, 0, 0, 0, 128);  // dark blue
    src.set(0, 1, 255, 0, 43); // hue about 350
    src.set(1, 1, 255, 43, 0); // hue about 10
    src.set(3, 2, 255, 0, 0);  // red outside the mask
    const UInt32 paint = 0x00FFFFFFu;
    auto painted = [&](int range, const SpuitProc* proc, int r, int g, int b) {
        overlay.fill(0);
        spuitPaintPass(&src.b, &mask.b, &overlay.b, spuitReferenceOf(r, g, b, proc), range, proc, paint);
        std::vector<bool> out;
        for (UInt32 p : overlay.pixels) out.push_back(p == paint);
        return out;
    };
    auto at = [](const std::vector<bool>& v, int x, int y) { return bool(v[std::size_t(y * 4 + x)]); };
    // Mode 0: only red itself at a small tolerance.
    auto m0 = painted(10, nullptr, 255, 0, 0);
    EXPECT_TRUE(at(m0, 0, 0));
    EXPECT_FALSE(at(m0, 1, 0));
    EXPECT_FALSE(at(m0, 3, 2));
    // Mode 2: brightness alone, whatever the hue.
    SpuitProc brightness{nullptr, nullptr, 2, nullptr};
    auto m2 = painted(10, &brightness, 255, 0, 0);
    EXPECT_TRUE(at(m2, 0, 0));
    EXPECT_TRUE(at(m2, 1, 0));
    EXPECT_FALSE(at(m2, 2, 0));
    // Mode 1: brightness left out, the dark blue is blue.
    SpuitProc hueOnly{nullptr, nullptr, 1, nullptr};
    auto m1 = painted(10, &hueOnly, 0, 0, 255);
    EXPECT_TRUE(at(m1, 1, 0));
    EXPECT_TRUE(at(m1, 2, 0));
    // Hue 350 against 10 lies 20 degrees apart across 0: tolerance 0.115 takes both, 0.1 neither.
    auto wide = painted(23, &hueOnly, 255, 0, 43);
    EXPECT_TRUE(at(wide, 1, 1));
    auto narrow = painted(20, &hueOnly, 255, 0, 43);
    EXPECT_FALSE(at(narrow, 1, 1));
    EXPECT_TRUE(at(narrow, 0, 1));
    // A converter that says the reference has no hue disables the hue test.
    SpuitProc scratch{[](float r, float g, float b, float* h, float* s, float* v) -> UInt8 {
                          return scratch_rgb2hsl(r, g, b, h, s, v);
                      },
                      nullptr, 0, nullptr};
    EXPECT_TRUE(spuitReferenceOf(128, 128, 128, &scratch).skipHue);
    EXPECT_FALSE(spuitReferenceOf(255, 0, 0, &scratch).skipHue);
}

// The paint pass's own rgb2hsv path gives the bytes of the same conversion through a converter.
TEST(SpuitPaint, TheDefaultConverterPathMatchesTheConverterPath) {
    Image src = noise(64, 40, 5), mask(64, 40), a(64, 40), b(64, 40);
    mask.fill(kWhite);
    SpuitProc through{[](float r, float g, float bl, float* h, float* s, float* v) -> UInt8 {
                          rgb2hsv(r, g, bl, h, s, v);
                          return 0;
                      },
                      nullptr, 0, nullptr};
    for (int mode : {0, 1, 2}) {
        SpuitProc plain{nullptr, nullptr, mode, nullptr};
        through.mode = mode;
        for (int range : {10, 40, 90}) {
            a.fill(0);
            b.fill(0);
            spuitPaintPass(&src.b, &mask.b, &a.b, spuitReferenceOf(150, 90, 60, &plain), range, &plain,
                           kWhite);
            spuitPaintPass(&src.b, &mask.b, &b.b, spuitReferenceOf(150, 90, 60, &through), range, &through,
                           kWhite);
            EXPECT_EQ(a.pixels, b.pixels) << mode << " " << range;
            long painted = 0;
            for (UInt32 p : a.pixels) painted += p == kWhite;
            EXPECT_GT(painted, 0) << mode << " " << range;
        }
    }
}

TEST(SpuitQuadrilaterals, TurnedRectanglesMaskOnlyTheirInside) {
    Rect work;
    Point c[4];
    spuitQuadrilateral(Rect{10, 20, 30, 80}, 0, &work, c);
    EXPECT_EQ(work.top, 10);
    EXPECT_EQ(work.right, 80);
    EXPECT_EQ(c[2].h, 80);
    EXPECT_EQ(c[2].v, 30);
    Point in[4];
    quadrilateralInBuffer(c, work, 60, 20, in);
    Image all(60, 20);
    fillQuadrilateral(&all.b, in, kWhite);
    for (UInt32 p : all.pixels) ASSERT_EQ(p, kWhite);
    // Turned by 30 degrees: the work rectangle grows; its corners lie outside the quadrilateral,
    // its centre and the turned corners inside.
    spuitQuadrilateral(Rect{100, 100, 140, 200}, 30, &work, c);
    const long w = work.right - work.left, h = work.bottom - work.top;
    EXPECT_GT(w, 100);
    EXPECT_GT(h, 40);
    quadrilateralInBuffer(c, work, w, h, in);
    Image turned(w, h);
    fillQuadrilateral(&turned.b, in, kWhite);
    EXPECT_EQ(turned.at(0, 0), 0u);
    EXPECT_EQ(turned.at(w - 1, h - 1), 0u);
    EXPECT_EQ(turned.at(w / 2, h / 2), kWhite);
    for (const Point& p : in) EXPECT_EQ(turned.at(p.h, p.v), kWhite);
}

TEST(SolderBridgeList, ColourListsFromADecodedPayload) {
    using q7n::plist::Array;
    using q7n::plist::Dict;
    using q7n::plist::Value;
    const Value good(Array{Value(Dict{{"red", 255}, {"green", 10}, {"blue", 0}, {"group", 20}}),
                           Value(Dict{{"red", 1}, {"green", 2}, {"blue", 3}, {"group", "wide"}}),
                           Value(Dict{{"red", 4}, {"green", 5}, {"blue", 6}, {"group", 7.5}})});
    auto list = q7n::color::colourListFromValue(good);
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 3u);
    EXPECT_EQ((*list)[0].red, 255);
    EXPECT_EQ((*list)[0].group, 20.0);
    EXPECT_FALSE((*list)[1].group); // a group that is no number gives no tolerance
    EXPECT_EQ((*list)[2].group, 7.5);
    EXPECT_TRUE(q7n::color::colourListFromValue(Value(Array{}))->empty());
    // Not a list of colours: unreadable.
    EXPECT_FALSE(q7n::color::colourListFromValue(Value(Dict{})));
    EXPECT_FALSE(q7n::color::colourListFromValue(Value(Array{Value(3)})));
    EXPECT_FALSE(q7n::color::colourListFromValue(Value(Array{Value(Dict{{"red", 1}, {"green", 2}})})));
}

// Two separate bright columns across a 20 x 10 gap: one bridge is enough without analysis, in
// analysis both are counted and both regions show red; a region touching one side shows blue.
TEST(SolderBridgeSearch, TwoBridgesCountOnceOrInAnalysisTwice) {
    const long w = 20, h = 10;
    for (bool analysis : {false, true}) {
        Image detect(w, h), mask(w, h), sides(w, h), source(w, h);
        mask.fill(kWhite);
        for (long x = 0; x < w; ++x) sides.at(x, 0) = 0x00FF00FFu, sides.at(x, h - 1) = 0x0000FFFFu;
        for (long y = 0; y < h; ++y) source.set(4, y, 200, 0, 0), source.set(12, y, 200, 0, 0);
        for (long y = 0; y < 5; ++y) source.set(17, y, 200, 0, 0);
        EXPECT_EQ(SolderBridge_findBridges(&detect.b, &mask.b, &sides.b, &source.b, 40, 0, analysis),
                  analysis ? 2 : 1);
        EXPECT_EQ(detect.at(17, 2), 0xFF0000FFu);
        if (analysis) {
            EXPECT_EQ(detect.at(4, 5), 0x0000FFFFu);
            EXPECT_EQ(detect.at(12, 5), 0x0000FFFFu);
        }
    }
}

// An object over the gap between two lead feet, its long sides along the feet, framed 0, 1 and 3
// pixels into the IC's black body under the side lamp (channels nearly equal, brighter than the
// level overall): the body's rows reach from side to side but are no bridge; a tin bridge lit red
// across the gap is one in each frame.
TEST(SolderBridgeSearch, ABlackBodyInTheFrameIsNoBridgeAndTinAcrossTheGapIs) {
    const long w = 9, gapRows = 24;
    for (long intoBody : {0L, 1L, 3L}) {
        for (bool bridged : {false, true}) {
            const long h = gapRows + intoBody;
            Image detect(w, h), mask(w, h), sides(w, h), source(w, h);
            mask.fill(kWhite);
            for (long y = 0; y < h; ++y) sides.at(0, y) = 0x00FF00FFu, sides.at(w - 1, y) = 0x0000FFFFu;
            for (long y = 0; y < h; ++y)
                for (long x = 0; x < w; ++x) {
                    if (y < intoBody)
                        source.set(x, y, 44, 40, 40); // the body
                    else if (x == 0 || x == w - 1)
                        source.set(x, y, 96, 92, 90); // the feet's flat tin, dim under the side lamp
                    else
                        source.set(x, y, 24, 104, 32); // the mask between them
                }
            if (bridged)
                for (long y = h - 10; y < h - 6; ++y)
                    for (long x = 0; x < w; ++x) source.set(x, y, 188, 64, 56);
            EXPECT_EQ(SolderBridge_findBridges(&detect.b, &mask.b, &sides.b, &source.b, 40, 0, false),
                      bridged ? 1 : 0)
                << intoBody << " px into the body, bridged " << bridged;
        }
    }
}

class SolderBridgeObject : public ::testing::Test {
protected:
    void SetUp() override { obj = newObj(); }
    void TearDown() override { disposeObj(obj); }
    OBJ** obj = nullptr;
};

TEST_F(SolderBridgeObject, AidKindsReadAStoredZeroAsTheMainLight) {
    const struct {
        UInt8 kd, kr;
        long bits;
    } cases[] = {{0, 0, 0x2}, {4, 1, 0x12}, {4, 0, 0x12}, {0, 3, 0xA}, {5, 5, 0x20}};
    for (auto c : cases) {
        q7n::obj::set<UInt8>(obj, q7n::color::kSBKindOfWorld, c.kd);
        q7n::obj::set<UInt8>(obj, q7n::color::kSBKindOfWorld2, c.kr);
        EXPECT_EQ(SolderBridge_getAidKind(obj), c.bits) << int(c.kd) << " " << int(c.kr);
    }
    EXPECT_EQ(SolderBridge_getAidKind(nullptr), 0);
}

TEST_F(SolderBridgeObject, AStoredListThatCannotBeReadIsToldApartFromNone) {
    bool unreadable = true;
    EXPECT_FALSE(SolderBridge_paramFromObj(obj, kSolderBridgeTypeUniversal, &unreadable));
    EXPECT_FALSE(unreadable);
    // Bytes that are no keyed archive.
    Handle h = NewHandleClear(kUniHeaderSize + 12);
    ASSERT_NE(h, nullptr);
    auto** uni = reinterpret_cast<UniObj**>(h);
    (**uni).type = kSolderBridgeTypeUniversal;
    std::memcpy(reinterpret_cast<char*>(*uni) + kUniHeaderSize, "not an archive", 12);
    addUniversalHandleTypes(obj, uni);
    EXPECT_FALSE(SolderBridge_paramFromObj(obj, kSolderBridgeTypeUniversal, &unreadable));
    EXPECT_TRUE(unreadable);
}

TEST_F(SolderBridgeObject, AKeyedArchiveOfColoursStoredInTheObjectReadsBack) {
    using q7n::plist::Array;
    using q7n::plist::Dict;
    using q7n::plist::Value;
    Array colours;
    for (int i = 0; i < 100; ++i)
        colours.push_back(
            Value(Dict{{"red", i}, {"green", 255 - i}, {"blue", i / 2}, {"group", 10 + i % 7}}));
    const std::vector<std::uint8_t> bytes = q7n::keyed::archive(Value(colours));
    ASSERT_FALSE(bytes.empty());
    Handle h = NewHandleClear(long(kUniHeaderSize + bytes.size()));
    ASSERT_NE(h, nullptr);
    auto** uni = reinterpret_cast<UniObj**>(h);
    (**uni).type = kSolderBridgeTypeUniversal;
    std::memcpy(reinterpret_cast<char*>(*uni) + kUniHeaderSize, bytes.data(), bytes.size());
    addUniversalHandleTypes(obj, uni);
    bool unreadable = true;
    const auto list = SolderBridge_paramFromObj(obj, kSolderBridgeTypeUniversal, &unreadable);
    ASSERT_TRUE(list);
    EXPECT_FALSE(unreadable);
    ASSERT_EQ(list->size(), 100u);
    EXPECT_EQ((*list)[99].red, 99);
    EXPECT_EQ((*list)[99].green, 156);
    EXPECT_EQ((*list)[99].blue, 49);
    EXPECT_EQ((*list)[99].group, 10.0 + 99 % 7);
}

} // namespace
