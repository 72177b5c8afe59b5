// The flexible-PCB FFT candidate search: the tiling of images of every size (one tile up to 256 a
// side, overlapping padded tiles beyond, no limit on their number), the histogram classes of a
// transformed tile, which bright and dark spots of a tile become candidates and how neighbours
// merge, the labelling, the pairs, the search on generated wiring, and the pooled transform giving
// the same bytes as the one-thread transform.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "checks/measure/flexi_fft.h"
#include "imaging/numeric/fft2d.h"
#include "tests/support/pool_guard.h"

namespace {

using namespace q7n::measure::flexi;

// A 32-bit A, R, G, B picture with padded rows, grey throughout.
struct FfPicture {
    FfPicture(long w, long h, int grey)
        : rowBytes(std::size_t(w) * 4 + 12),
          bytes(rowBytes * std::size_t(h), 0), buffer{bytes.data(), vImagePixelCount(h), vImagePixelCount(w),
                                                      rowBytes} {
        for (long y = 0; y < h; ++y)
            for (long x = 0; x < w; ++x) set(x, y, grey);
    }
    FfPicture(const FfPicture& o) : rowBytes(o.rowBytes), bytes(o.bytes), buffer(o.buffer) {
        buffer.data = bytes.data();
    }
    FfPicture(FfPicture&& o) noexcept : rowBytes(o.rowBytes), bytes(std::move(o.bytes)), buffer(o.buffer) {
        buffer.data = bytes.data();
    }
    FfPicture& operator=(const FfPicture&) = delete;
    UInt8* at(long x, long y) { return bytes.data() + std::size_t(y) * rowBytes + std::size_t(x) * 4; }
    void set(long x, long y, int grey) {
        UInt8* p = at(x, y);
        p[0] = 255;
        p[1] = p[2] = p[3] = UInt8(std::clamp(grey, 0, 255));
    }
    void rect(long left, long top, long w, long h, int grey) {
        for (long y = top; y < top + h; ++y)
            for (long x = left; x < left + w; ++x) set(x, y, grey);
    }
    std::size_t rowBytes;
    std::vector<UInt8> bytes;
    vImage_Buffer buffer;
};

bool ffSameRect(const NSRect& a, const NSRect& b) {
    return a.origin.x == b.origin.x && a.origin.y == b.origin.y && a.size.width == b.size.width &&
           a.size.height == b.size.height;
}

std::vector<FlexiCandidate> ffOfItem(const FlexiCandidates& list, int item) {
    std::vector<FlexiCandidate> out;
    for (const auto& c : list)
        if (c.item == item) out.push_back(c);
    return out;
}

// ---- Tiling ------------------------------------------------------------------------------------

TEST(FlexiTiles, SmallImagesAreOneTileAtTheOrigin) {
    for (const auto& [w, h] : {std::pair{256, 256}, std::pair{256, 1}, std::pair{17, 200}}) {
        const FlexiTiles t = flexiTiles(w, h);
        ASSERT_EQ(t.size(), 1u) << w << " x " << h;
        const NSRect whole = NSMakeRect(0, 0, float(w), float(h));
        EXPECT_EQ(t[0].offset.x, 0);
        EXPECT_EQ(t[0].offset.y, 0);
        EXPECT_TRUE(ffSameRect(t[0].rect, whole) && ffSameRect(t[0].rect1, whole) &&
                    ffSameRect(t[0].rect2, whole));
    }
    EXPECT_TRUE(flexiTiles(0, 10).empty());
    EXPECT_TRUE(flexiTiles(10, -1).empty());
}

TEST(FlexiTiles, A256SideIsSplitWhenTheOtherSideIsLonger) {
    // 256 x 300: two rows and two columns of 128 x 150, row by row.
    const FlexiTiles t = flexiTiles(256, 300);
    ASSERT_EQ(t.size(), 4u);
    struct Expect {
        NSPoint offset;
        NSRect rect, rect1, rect2;
    };
    const Expect table[] = {
        {{0, 0}, NSMakeRect(0, 0, 136, 158), NSMakeRect(0, 0, 136, 158), NSMakeRect(0, 0, 128, 150)},
        {{120, 0}, NSMakeRect(120, 0, 136, 158), NSMakeRect(8, 0, 136, 158), NSMakeRect(128, 0, 128, 150)},
        {{0, 142}, NSMakeRect(0, 142, 136, 158), NSMakeRect(0, 8, 136, 158), NSMakeRect(0, 150, 128, 150)},
        {{120, 142},
         NSMakeRect(120, 142, 136, 158),
         NSMakeRect(8, 8, 136, 158),
         NSMakeRect(128, 150, 128, 150)},
    };
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(t[i].offset.x, table[i].offset.x);
        EXPECT_EQ(t[i].offset.y, table[i].offset.y);
        EXPECT_TRUE(ffSameRect(t[i].rect, table[i].rect));
        EXPECT_TRUE(ffSameRect(t[i].rect1, table[i].rect1));
        EXPECT_TRUE(ffSameRect(t[i].rect2, table[i].rect2));
    }
}

// Every pixel of the image lies in exactly one unpadded tile (as whole pixels, clipped), every
// padded tile lies inside the image and holds its unpadded tile at rect1, whatever the size; far
// beyond 256 tiles.
TEST(FlexiTiles, TilesCoverAnyImageOnceAndStayInside) {
    struct Case {
        int w, h;
        std::size_t tiles;
    };
    const Case table[] = {{257, 10, 2},    {1000, 1001, 16},  {1001, 767, 12},
                          {5000, 300, 40}, {4097, 4097, 289}, {9000, 700, 108}};
    for (const Case& c : table) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
        const FlexiTiles t = flexiTiles(c.w, c.h);
        ASSERT_EQ(t.size(), c.tiles);
        std::vector<UInt8> hits(std::size_t(c.w) * std::size_t(c.h), 0);
        for (const FlexiTile& tile : t) {
            EXPECT_GE(tile.rect.origin.x, 0);
            EXPECT_GE(tile.rect.origin.y, 0);
            EXPECT_LE(tile.rect.origin.x + tile.rect.size.width, float(c.w));
            EXPECT_LE(tile.rect.origin.y + tile.rect.size.height, float(c.h));
            EXPECT_EQ(tile.offset.x, tile.rect.origin.x);
            EXPECT_EQ(tile.offset.y, tile.rect.origin.y);
            // The unpadded tile starts at rect1 inside the padded one.
            EXPECT_NEAR(tile.rect.origin.x + tile.rect1.origin.x, tile.rect2.origin.x, 0.5);
            EXPECT_NEAR(tile.rect.origin.y + tile.rect1.origin.y, tile.rect2.origin.y, 0.5);
            const long x0 = std::lround(tile.rect2.origin.x), y0 = std::lround(tile.rect2.origin.y);
            const long x1 = std::min<long>(c.w, std::lround(tile.rect2.origin.x + tile.rect2.size.width));
            const long y1 = std::min<long>(c.h, std::lround(tile.rect2.origin.y + tile.rect2.size.height));
            for (long y = y0; y < y1; ++y)
                for (long x = x0; x < x1; ++x) ++hits[std::size_t(y) * std::size_t(c.w) + std::size_t(x)];
        }
        EXPECT_EQ(std::count(hits.begin(), hits.end(), 0), 0);
    }
}

// ---- Histogram classes -------------------------------------------------------------------------

TEST(FlexiClasses, EdgesComeFromTheTailsAroundTheMode) {
    struct Case {
        const char* name;
        std::vector<std::pair<int, long>> counts; // value, count
        FlexiClasses expect;
    };
    const Case table[] = {
        {"mode 0 has no lower tail", {{0, 600}, {40, 100}}, {0, 32, -2}},
        {"mode 255 has no upper tail", {{255, 600}, {200, 100}}, {255, 2, -24}},
        {"tails just above the limits", {{128, 600}, {120, 21}, {140, 31}}, {128, 12, -8}},
        {"tails at the limits are not counted", {{128, 600}, {120, 20}, {140, 30}}, {128, 2, -24}},
        {"far tails are clamped", {{100, 600}, {10, 100}, {250, 100}}, {100, 32, -24}},
        {"a tie takes the lower value", {{90, 500}, {160, 500}}, {90, 32, -24}},
    };
    for (const Case& c : table) {
        SCOPED_TRACE(c.name);
        long histogram[256] = {};
        for (const auto& [v, n] : c.counts) histogram[v] = n;
        const FlexiClasses got = flexiClassesOf(histogram);
        EXPECT_EQ(got.mode, c.expect.mode);
        EXPECT_EQ(got.upper, c.expect.upper);
        EXPECT_EQ(got.lower, c.expect.lower);
    }
}

// ---- Labelling ---------------------------------------------------------------------------------

TEST(FlexiLabeling, WhiteRegionsAreEightConnectedInRasterOrder) {
    FfPicture p(20, 12, 128);
    p.set(10, 1, 255); // a diagonal chain: one region
    p.set(11, 2, 255);
    p.set(12, 3, 255);
    p.rect(2, 5, 3, 2, 255); // a later region starting further left
    // Red 255 alone is no white pixel.
    UInt8* q = p.at(15, 0);
    q[1] = 255, q[2] = 0, q[3] = 255;
    const FlexiBlobs blobs = labeling(&p.buffer);
    ASSERT_EQ(blobs.size(), 2u);
    EXPECT_EQ(blobs[0].count, 3);
    EXPECT_TRUE(ffSameRect(blobs[0].rect, NSMakeRect(10, 1, 3, 3)));
    EXPECT_EQ(blobs[1].count, 6);
    EXPECT_TRUE(ffSameRect(blobs[1].rect, NSMakeRect(2, 5, 3, 2)));
}

// A tile full of seeds that are not white (red 255 only) starts no region and never wears out the
// label counter: the white region after them is still found.
TEST(FlexiLabeling, SeedsThatFillNothingUseNoLabel) {
    FfPicture p(300, 300, 0);
    for (long y = 0; y < 300; ++y)
        for (long x = 0; x < 300; ++x) {
            UInt8* q = p.at(x, y);
            q[1] = 255;
        }
    p.rect(290, 297, 4, 2, 255);
    const FlexiBlobs blobs = labeling(&p.buffer);
    ASSERT_EQ(blobs.size(), 1u);
    EXPECT_EQ(blobs[0].count, 8);
}

// ---- Candidates of one transformed tile --------------------------------------------------------

// A flat tile of grey 100 with spots: a bright spot 12 above the background keeps its shape through
// the 3 x 3 blur (its outside neighbours rise by 2, not above the bright limit 102); a dark spot 60
// below keeps its shape against the dark limit 76.
constexpr int kFfBackground = 100;
constexpr int kFfBrightStep = 12;
constexpr int kFfDarkStep = 60;

TEST(FlexiTileCandidates, SpotSizesDecideWhatBecomesACandidate) {
    struct Case {
        const char* name;
        int w, h;
        bool bright;
        bool kept;
    };
    const Case table[] = {
        {"bright 2 x 6", 2, 6, true, false}, {"bright 6 x 2", 6, 2, true, false},
        {"bright 3 x 3", 3, 3, true, true},  {"bright 1 x 7", 1, 7, true, true},
        {"dark 2 x 2", 2, 2, false, true},   {"dark 1 x 4", 1, 4, false, true},
        {"dark 1 x 3", 1, 3, false, false},  {"dark 3 x 1", 3, 1, false, false},
    };
    const NSPoint offset = NSMakePoint(120, 42);
    for (const Case& c : table) {
        SCOPED_TRACE(c.name);
        FfPicture p(64, 64, kFfBackground);
        p.rect(30, 25, c.w, c.h, c.bright ? kFfBackground + kFfBrightStep : kFfBackground - kFfDarkStep);
        FlexiCandidates result;
        markNGPointFromFFTImage(&p.buffer, result, offset);
        if (!c.kept) {
            EXPECT_TRUE(result.empty());
            continue;
        }
        ASSERT_EQ(result.size(), 1u);
        EXPECT_EQ(result[0].item, c.bright ? kFlexiBright : kFlexiDark);
        EXPECT_TRUE(ffSameRect(result[0].rect, NSMakeRect(150, 67, float(c.w), float(c.h))));
        EXPECT_EQ(result[0].count, 0);
    }
}

TEST(FlexiTileCandidates, ATileOfSixteenOrLessIsFlatAndYieldsNothing) {
    for (const auto& [w, h] : {std::pair{16, 64}, std::pair{64, 16}, std::pair{10, 10}}) {
        FfPicture p(w, h, kFfBackground);
        p.rect(2, 2, 5, 5, 250);
        p.rect(w - 4, h - 4, 3, 3, 0);
        FlexiCandidates result;
        markNGPointFromFFTImage(&p.buffer, result, NSMakePoint(0, 0));
        EXPECT_TRUE(result.empty()) << w << " x " << h;
    }
}

// The border (8 pixels) takes the inner mean: a spot there is wiped before it is looked at.
TEST(FlexiTileCandidates, SpotsInTheBorderAreWiped) {
    FfPicture p(64, 64, kFfBackground);
    p.rect(2, 30, 4, 4, kFfBackground + kFfBrightStep);
    p.rect(58, 20, 4, 4, kFfBackground - kFfDarkStep);
    FlexiCandidates result;
    markNGPointFromFFTImage(&p.buffer, result, NSMakePoint(0, 0));
    EXPECT_TRUE(result.empty());
}

// Neighbouring dark spots merge when their gap is within the grown rectangle (4), not beyond.
TEST(FlexiTileCandidates, NearDarkSpotsMergeIntoOneRectangle) {
    struct Case {
        int gap;
        std::size_t expect;
    };
    for (const Case c : {Case{3, 1}, Case{4, 2}, Case{6, 2}}) {
        SCOPED_TRACE(c.gap);
        FfPicture p(64, 64, kFfBackground);
        p.rect(20, 30, 2, 2, kFfBackground - kFfDarkStep);
        p.rect(22 + c.gap, 30, 2, 3, kFfBackground - kFfDarkStep);
        FlexiCandidates result;
        markNGPointFromFFTImage(&p.buffer, result, NSMakePoint(0, 0));
        ASSERT_EQ(result.size(), c.expect);
        if (c.expect == 1) {
            EXPECT_TRUE(ffSameRect(result[0].rect, NSMakeRect(20, 30, float(4 + c.gap), 3)));
        }
    }
}

// Slightly dark pixels within 3 pixels of a large bright spot count as dark (the shadow side of one
// defect); on their own they stay slightly dark and give nothing.
TEST(FlexiTileCandidates, AShadowBesideABrightSpotTurnsDark) {
    for (const bool withBright : {true, false}) {
        SCOPED_TRACE(withBright);
        FfPicture p(64, 64, kFfBackground);
        if (withBright) p.rect(30, 30, 3, 3, kFfBackground + kFfBrightStep);
        p.rect(34, 30, 2, 2, kFfBackground - 33); // after the blur 78: slightly dark (76..80)
        FlexiCandidates result;
        markNGPointFromFFTImage(&p.buffer, result, NSMakePoint(0, 0));
        const auto dark = ffOfItem(result, kFlexiDark);
        if (!withBright) {
            EXPECT_TRUE(result.empty());
            continue;
        }
        ASSERT_EQ(ffOfItem(result, kFlexiBright).size(), 1u);
        ASSERT_EQ(dark.size(), 1u);
        EXPECT_TRUE(ffSameRect(dark[0].rect, NSMakeRect(34, 30, 2, 2)));
    }
}

// A dark spot with a faint bright rim (two slightly bright pixels, no bright one) is reported both
// dark and bright, and the search makes a pair of it.
TEST(FlexiTileCandidates, ADarkSpotWithAFaintBrightRimIsAlsoBright) {
    FfPicture p(96, 96, kFfBackground);
    // A wide stripe 10 above the background sets the upper class edge to 10 (slightly bright: > 108).
    p.rect(10, 70, 76, 16, kFfBackground + 10);
    p.rect(40, 30, 3, 3, kFfBackground - kFfDarkStep);
    p.set(45, 29, kFfBackground + 28); // after the blur 109: slightly bright, not bright
    p.set(38, 35, kFfBackground + 28);
    FlexiCandidates result;
    markNGPointFromFFTImage(&p.buffer, result, NSMakePoint(0, 0));
    const auto bright = ffOfItem(result, kFlexiBright), dark = ffOfItem(result, kFlexiDark);
    ASSERT_EQ(bright.size(), 1u);
    ASSERT_EQ(dark.size(), 1u);
    EXPECT_TRUE(ffSameRect(bright[0].rect, NSMakeRect(40, 30, 3, 3)));
    EXPECT_EQ(bright[0].count, 2);
    EXPECT_TRUE(ffSameRect(dark[0].rect, NSMakeRect(40, 30, 3, 3)));
    collectionOverlap(result, nullptr);
    ASSERT_EQ(result.size(), 1u);
    EXPECT_EQ(result[0].item, kFlexiPair);
    EXPECT_TRUE(ffSameRect(result[0].rect, NSMakeRect(35, 25, 13, 13)));
}

// ---- Pairs -------------------------------------------------------------------------------------

struct FfDebugView {
    explicit FfDebugView(bool on) { gFlexiDebugView = on; }
    ~FfDebugView() { gFlexiDebugView = false; }
};

TEST(FlexiPairs, BrightAndDarkWithinFivePixelsPair) {
    const auto make = [] {
        return FlexiCandidates{
            {kFlexiBright, NSMakeRect(10, 10, 4, 4), 0, 0},   // pairs with the dark one 4 to the right
            {kFlexiBright, NSMakeRect(16, 10, 2, 2), 0, 0},   // same kind as the first: no pair with it
            {kFlexiDark, NSMakeRect(18, 12, 3, 3), 0, 0},     // in reach of both bright ones and the last
            {kFlexiDark, NSMakeRect(100, 100, 3, 3), 0, 0},   // alone
            {kFlexiBright, NSMakeRect(108, 103, 2, 2), 0, 0}, // touches its grown rectangle only
            {kFlexiBright, NSMakeRect(23, 12, 2, 2), 0, 0},   // pairs with the dark one, already paired
        };
    };
    FlexiCandidates c = make();
    collectionOverlap(c, nullptr);
    struct Expect {
        int item;
        NSRect rect;
    };
    const Expect expect[] = {
        {kFlexiDark, NSMakeRect(100, 100, 3, 3)}, {kFlexiBright, NSMakeRect(108, 103, 2, 2)},
        {kFlexiPair, NSMakeRect(5, 5, 16, 14)},   {kFlexiPair, NSMakeRect(11, 5, 12, 12)},
        {kFlexiPair, NSMakeRect(13, 7, 13, 13)},
    };
    ASSERT_EQ(c.size(), std::size(expect));
    for (std::size_t i = 0; i < c.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(c[i].item, expect[i].item);
        EXPECT_TRUE(ffSameRect(c[i].rect, expect[i].rect));
    }

    // In the debug view the absorbed candidates stay, marked, in their places.
    FfDebugView debug(true);
    FlexiCandidates d = make();
    collectionOverlap(d, nullptr);
    const int cuts[] = {1, 1, 1, 0, 0, 1, 0, 0, 0};
    ASSERT_EQ(d.size(), std::size(cuts));
    for (std::size_t i = 0; i < d.size(); ++i) EXPECT_EQ(d[i].cut, cuts[i]) << i;

    FlexiCandidates none;
    collectionOverlap(none, nullptr);
    EXPECT_TRUE(none.empty());
}

// The pairs of many candidates (found through a grid) are those of the plain pass over every later
// candidate, in the same order: candidates scattered over a wide object, with clusters, long thin
// ones across many cells and exact touching edges.
FlexiCandidates ffPlainPairs(FlexiCandidates c) {
    FlexiCandidates pairs;
    for (std::size_t i = 0; i < c.size(); ++i) {
        const NSRect g = NSInsetRect(c[i].rect, -5, -5);
        for (std::size_t j = i + 1; j < c.size(); ++j) {
            const NSRect& r = c[j].rect;
            if (c[j].item == c[i].item || !(g.origin.x < NSMaxX(r) && r.origin.x < NSMaxX(g) &&
                                            g.origin.y < NSMaxY(r) && r.origin.y < NSMaxY(g)))
                continue;
            FlexiCandidate p = c[i];
            p.item = kFlexiPair;
            const float x0 = std::min(g.origin.x, r.origin.x), y0 = std::min(g.origin.y, r.origin.y);
            p.rect =
                NSMakeRect(x0, y0, std::max(NSMaxX(g), NSMaxX(r)) - x0, std::max(NSMaxY(g), NSMaxY(r)) - y0);
            p.cut = 0;
            pairs.push_back(p);
            c[i].cut = c[j].cut = 1;
        }
    }
    c.insert(c.end(), pairs.begin(), pairs.end());
    std::erase_if(c, [](const FlexiCandidate& k) { return k.cut == 1; });
    return c;
}

TEST(FlexiPairs, ManyCandidatesPairAsInThePlainPass) {
    struct Case {
        unsigned seed;
        int count;
        float width, height;
    };
    for (const Case k : {Case{1, 40, 300, 200}, Case{2, 500, 1000, 1000}, Case{3, 3000, 5000, 300},
                         Case{4, 2000, 200, 6000}}) {
        SCOPED_TRACE(k.seed);
        std::mt19937 rng(k.seed);
        std::uniform_real_distribution<float> x(0, k.width), y(0, k.height);
        std::uniform_int_distribution<int> side(1, 8), kind(1, 2), shape(0, 9);
        FlexiCandidates c;
        for (int i = 0; i < k.count; ++i) {
            const float px = std::floor(x(rng)), py = std::floor(y(rng));
            switch (shape(rng)) {
            case 0: // a long thin one
                c.push_back({kind(rng), NSMakeRect(px, py, 2, 240), 0, 0});
                break;
            case 1: // one touching the previous one's grown rectangle edge to edge
                if (!c.empty()) {
                    const NSRect& p = c.back().rect;
                    c.push_back({3 - c.back().item, NSMakeRect(NSMaxX(p) + 5, p.origin.y, 3, 3), 0, 0});
                    break;
                }
                [[fallthrough]];
            default:
                c.push_back({kind(rng), NSMakeRect(px, py, float(side(rng)), float(side(rng))), 0, 0});
            }
        }
        const FlexiCandidates expect = ffPlainPairs(c);
        collectionOverlap(c, nullptr);
        ASSERT_EQ(c.size(), expect.size());
        for (std::size_t i = 0; i < c.size(); ++i) {
            ASSERT_EQ(c[i].item, expect[i].item) << i;
            ASSERT_TRUE(ffSameRect(c[i].rect, expect[i].rect)) << i;
        }
    }
}

// ---- The search on generated wiring ------------------------------------------------------------

// Flexible wiring as the camera sees it: conductors 6 pixels wide every 12 pixels (170 on a base of
// 70), vertical or horizontal, their edges softened by the optics, with sensor noise that the
// camera's colour interpolation spreads over neighbouring pixels.
FfPicture ffWiring(long w, long h, bool vertical, unsigned seed, double sigma = 1.5) {
    FfPicture p(w, h, 0);
    std::mt19937 rng(seed);
    std::normal_distribution<double> noise(0.0, 1.0);
    std::vector<double> n(std::size_t(w) * std::size_t(h));
    for (double& v : n) v = sigma * noise(rng);
    for (long y = 0; y < h; ++y)
        for (long x = 0; x < w; ++x) {
            const double along = double(vertical ? x : y) + 0.5;
            // Distance into the conductor (positive inside), edges a ramp 2 pixels wide.
            const double phase = std::fmod(along, 12.0);
            const double inside = std::min(phase, 6.0 - phase);
            const double level = 70.0 + 100.0 * std::clamp(0.5 + inside / 2.0, 0.0, 1.0);
            double sum = 0;
            int k = 0;
            for (long dy = -1; dy <= 1; ++dy)
                for (long dx = -1; dx <= 1; ++dx) {
                    const long xx = std::clamp(x + dx, 0L, w - 1), yy = std::clamp(y + dy, 0L, h - 1);
                    sum += n[std::size_t(yy) * std::size_t(w) + std::size_t(xx)];
                    ++k;
                }
            p.set(x, y, int(std::lround(level + sum / std::sqrt(double(k)))));
        }
    return p;
}

bool ffMeets(const FlexiCandidate& c, long x, long y, long side) {
    const NSRect near = NSMakeRect(float(x - 3), float(y - 3), float(side + 6), float(side + 6));
    return c.rect.origin.x < NSMaxX(near) && near.origin.x < NSMaxX(c.rect) &&
           c.rect.origin.y < NSMaxY(near) && near.origin.y < NSMaxY(c.rect);
}

// A spot of 4 x 4 on the wiring brings candidates within 3 pixels of it, where the same wiring
// without the spot has none, at two noise levels; the picture is left alone.
TEST(FlexiSearch, DefectsOnWiringStandOut) {
    struct Case {
        const char* name;
        bool vertical;
        int grey; // the spot's grey
        long x, y;
    };
    const Case table[] = {
        {"bright spot on the base, 0 degrees", true, 250, 140, 150},
        {"dark spot on a conductor, 0 degrees", true, 5, 121, 60},
        {"bright spot on the base, 90 degrees", false, 250, 60, 139},
        {"dark spot on a conductor, 90 degrees", false, 5, 200, 241},
    };
    for (const double sigma : {1.5, 3.0})
        for (const Case& c : table) {
            SCOPED_TRACE(testing::Message() << c.name << ", noise " << sigma);
            FfPicture clean = ffWiring(300, 280, c.vertical, 7, sigma);
            FfPicture p = clean;
            p.rect(c.x, c.y, 4, 4, c.grey);
            const std::vector<UInt8> before = p.bytes;
            const FlexiCandidates without = checkByFFT(&clean.buffer, false);
            const FlexiCandidates found = checkByFFT(&p.buffer, false);
            EXPECT_EQ(p.bytes, before); // without the debug view the picture is left alone
            EXPECT_FALSE(std::any_of(without.begin(), without.end(),
                                     [&](const FlexiCandidate& f) { return ffMeets(f, c.x, c.y, 4); }));
            EXPECT_TRUE(std::any_of(found.begin(), found.end(),
                                    [&](const FlexiCandidate& f) { return ffMeets(f, c.x, c.y, 4); }));
        }
}

TEST(FlexiSearch, TheDebugViewShowsTheTransformedPicture) {
    FfPicture p = ffWiring(300, 280, true, 3);
    const std::vector<UInt8> before = p.bytes;
    checkByFFT(&p.buffer, true);
    EXPECT_NE(p.bytes, before);
    // Every pixel was written by a tile: nothing stays as the blank output's zero.
    long zeros = 0;
    for (long y = 0; y < 280; ++y)
        for (long x = 0; x < 300; ++x) zeros += p.at(x, y)[0] == 0;
    EXPECT_EQ(zeros, 0);
}

// A long strip of 40 tiles is searched whole: the debug picture is written up to its far end.
TEST(FlexiSearch, ALongStripIsSearchedWhole) {
    FfPicture p = ffWiring(5000, 300, true, 11);
    p.rect(4940, 240, 4, 4, 250);
    const std::vector<UInt8> before = p.bytes;
    checkByFFT(&p.buffer, true);
    long untouched = 0;
    for (long y = 0; y < 300; ++y)
        for (long x = 4750; x < 5000; ++x)
            untouched += p.at(x, y)[0] == 0 ||
                         std::memcmp(p.at(x, y), before.data() + (p.at(x, y) - p.bytes.data()), 4) == 0;
    EXPECT_LT(untouched, 250 * 300 / 20);
}

// ---- The pooled transform ----------------------------------------------------------------------

TEST(FlexiPool, PooledTransformsEqualOneThreadByteForByte) {
    // Tiles of the sizes the search makes, and one of each odd shape.
    const std::pair<long, long> sizes[] = {{136, 158}, {266, 266}, {250, 266}, {400, 120}, {17, 300},
                                           {300, 31},  {266, 158}, {512, 384}, {90, 90}};
    std::vector<FfPicture> reference;
    for (std::size_t i = 0; i < std::size(sizes); ++i) {
        reference.push_back(ffWiring(sizes[i].first, sizes[i].second, i % 2 == 0, unsigned(i)));
        reference.back().rect(sizes[i].first / 2, sizes[i].second / 2, 3, 3, 250);
    }
    std::vector<FfPicture> single = reference;
    for (FfPicture& p : single) vDSP_FFT2D_Invert(&p.buffer);
    for (const int tasks : {1, 2, 4, 8}) {
        SCOPED_TRACE(tasks);
        q7n::test::PoolOf pool(tasks);
        std::vector<FfPicture> pooled = reference;
        std::vector<vImage_Buffer> headers;
        for (FfPicture& p : pooled) headers.push_back(p.buffer);
        MP_vDSP_FFT2D_Invert(headers.data(), long(headers.size()));
        for (std::size_t i = 0; i < pooled.size(); ++i) EXPECT_EQ(pooled[i].bytes, single[i].bytes) << i;
    }
}

TEST(FlexiPool, TheSearchGivesTheSameCandidatesOnAnyPool) {
    FfPicture p = ffWiring(1100, 560, false, 5);
    p.rect(500, 300, 5, 5, 250);
    p.rect(900, 100, 3, 6, 0);
    FlexiCandidates alone;
    {
        q7n::test::PoolOf none(1);
        FfPicture copy = p;
        alone = checkByFFT(&copy.buffer, false);
    }
    for (const int tasks : {2, 4, 8}) {
        SCOPED_TRACE(tasks);
        q7n::test::PoolOf pool(tasks);
        FfPicture copy = p;
        const FlexiCandidates got = checkByFFT(&copy.buffer, false);
        ASSERT_EQ(got.size(), alone.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].item, alone[i].item);
            EXPECT_TRUE(ffSameRect(got[i].rect, alone[i].rect));
            EXPECT_EQ(got[i].count, alone[i].count);
        }
    }
}

} // namespace
