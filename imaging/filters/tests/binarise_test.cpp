// Histogram and character binarisation: thresholds, the offset along the kept list, flat lines
// and the diagonal passes, at both depths; the channel stretch and the sort comparators.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "imaging/filters/binarise.h"
#include "imaging/filters/noise.h"
#include "imaging/pixels/pixels.h"
#include "platform/system/system_globals.h"
#include "platform/toolbox/input_state.h"

namespace {

class World {
public:
    World(short depth, short width, short height) : r{0, 0, height, width} {
        EXPECT_EQ(MyNewGWorld(&w, depth, &r), noErr);
        newSetPixBaseParam(GetGWorldPixMap(w), &pb);
    }
    ~World() { MyDisposeGWorld(w); }
    World(const World&) = delete;
    World& operator=(const World&) = delete;
    PixMapHandle pm() const { return GetGWorldPixMap(w); }
    // A grey of level (0..31 on the 5-bit scale).
    void grey(int h, int v, int level) {
        Ptr p = pixAddr(&pb, h, v);
        if (pb.depth == 16) {
            store16(p, UInt16(level << 10 | level << 5 | level));
        } else {
            const UInt32 b = _16to32Table[level];
            store32(p, 0xFF000000u | b << 16 | b << 8 | b);
        }
    }
    bool white(int h, int v) const {
        Ptr p = pixAddr(&pb, h, v);
        return pb.depth == 16 ? load16(p) == 0x7FFF : load32(p) == 0xFFFFFFFFu;
    }
    bool black(int h, int v) const {
        Ptr p = pixAddr(&pb, h, v);
        return pb.depth == 16 ? load16(p) == 0 : load32(p) == 0xFF000000u;
    }
    GWorldPtr w = nullptr;
    PixBases pb{};
    Rect r;
};

class Binarise : public testing::TestWithParam<short> {};
INSTANTIATE_TEST_SUITE_P(Depths, Binarise, testing::Values(short(16), short(32)));

TEST_P(Binarise, FlatPatchTurnsAllBlack) {
    World w(GetParam(), 6, 4);
    for (int v = 0; v < 4; ++v)
        for (int h = 0; h < 6; ++h) w.grey(h, v, 20);
    Rect r = w.r;
    autoBW(w.pm(), &r, 0);
    for (int v = 0; v < 4; ++v)
        for (int h = 0; h < 6; ++h) EXPECT_TRUE(w.black(h, v)) << h << "," << v;
}

struct OffsetCase {
    long offset;
    int litColumns; // of the five grey columns 4, 8, 12, 16, 20 (six rows each)
};

TEST_P(Binarise, OffsetMovesTheThresholdAlongTheKeptList) {
    // Five equal bins: half is passed at the third (level 12), so the two brighter columns stay
    // lit; each step of the offset moves one bin, and past either end the list's end is taken.
    // (Lone-pixel removal greys the ends of a lit column, so lit means not black.)
    const OffsetCase cases[] = {{0, 2}, {1, 1}, {2, 0}, {50, 0}, {-1, 3}, {-50, 4}};
    for (const OffsetCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "offset " << c.offset);
        World w(GetParam(), 5, 6);
        for (int v = 0; v < 6; ++v)
            for (int h = 0; h < 5; ++h) w.grey(h, v, 4 + 4 * h);
        Rect r = w.r;
        autoBW(w.pm(), &r, c.offset);
        int lit = 0;
        for (int h = 0; h < 5; ++h) {
            bool columnLit = true;
            for (int v = 0; v < 6; ++v) columnLit = columnLit && !w.black(h, v);
            lit += columnLit;
        }
        EXPECT_EQ(lit, c.litColumns);
    }
}

TEST_P(Binarise, OneLonePixelValueIsKeptAsTheSmallest) {
    // Bins 10 (eight pixels), 20 (eight) and lone pixels of 2 and 30: only the lone 2 is kept, so
    // the list reads 2, 10, 20 (smoothed 5, 5, 5) and half is passed at 10; the lone 30 is above it.
    World w(GetParam(), 6, 3);
    for (int v = 0; v < 3; ++v)
        for (int h = 0; h < 6; ++h) w.grey(h, v, h < 3 ? 10 : 20);
    w.grey(0, 0, 2);
    w.grey(5, 2, 30);
    Rect r = w.r;
    autoBW(w.pm(), &r, 0);
    EXPECT_TRUE(w.black(1, 1));
    EXPECT_TRUE(w.white(4, 1));
}

TEST_P(Binarise, FlatMojiLineGoesWhiteOrBlackTogetherByItsMiddle) {
    // Alternating levels 15/16 (sums 45/48, or 369/396 at 32 bits) and 17/18 (51/54, or 420/444):
    // each row's range is within the contrast, so the row follows its middle level as a whole.
    for (bool bright : {false, true}) {
        SCOPED_TRACE(bright ? "bright" : "dark");
        World w(GetParam(), 8, 3);
        const int lo = bright ? 17 : 15;
        for (int v = 0; v < 3; ++v)
            for (int h = 0; h < 8; ++h) w.grey(h, v, lo + (h & 1));
        moji(w.pm(), w.r, 4);
        for (int v = 0; v < 3; ++v)
            for (int h = 0; h < 8; ++h) {
                EXPECT_EQ(w.white(h, v), bright) << h << "," << v;
                EXPECT_EQ(w.black(h, v), !bright) << h << "," << v;
            }
    }
}

TEST_P(Binarise, MojiKeepsWhiteOnlyWhereEveryDirectionAgrees) {
    // A bright square on dark ground: its inner pixels are above the middle along every line.
    World w(GetParam(), 9, 9);
    for (int v = 0; v < 9; ++v)
        for (int h = 0; h < 9; ++h) w.grey(h, v, (h >= 3 && h < 6 && v >= 3 && v < 6) ? 28 : 2);
    moji(w.pm(), w.r, 1);
    EXPECT_TRUE(w.white(4, 4));
    EXPECT_TRUE(w.black(0, 0));
    EXPECT_TRUE(w.black(4, 0));
    EXPECT_TRUE(w.black(8, 8));
}

TEST_P(Binarise, DiagonalPassesCoverEveryPixelOnce) {
    // A bright anti-diagonal: each down-left line holds a single level, so with a high contrast
    // every line is flat and follows its own middle.
    for (short direction : {short(1), short(-1)}) {
        SCOPED_TRACE(testing::Message() << "direction " << direction);
        World w(GetParam(), 5, 4);
        for (int v = 0; v < 4; ++v)
            for (int h = 0; h < 5; ++h) w.grey(h, v, (direction > 0 ? h + v : h - v + 3) == 4 ? 30 : 2);
        searchMoji45(w.w, w.r, 1000, direction);
        for (int v = 0; v < 4; ++v)
            for (int h = 0; h < 5; ++h) {
                const bool onLine = (direction > 0 ? h + v : h - v + 3) == 4;
                EXPECT_EQ(w.white(h, v), onLine) << h << "," << v;
                EXPECT_EQ(w.black(h, v), !onLine) << h << "," << v;
            }
    }
}

struct ForMLCase {
    UInt32 pixel; // 32 bits
    long type;
    UInt32 after;
};

TEST(BinariseForML, DominantChannelDecidesTheTone) {
    const ForMLCase cases[] = {
        {0xFF808080u, 2, 0xFF000000u}, // grey: nothing smaller than blue, black
        {0xFF808080u, 1, 0xFF000000u},
        {0x40C83232u, 2, 0x40FFFFFFu}, // red dominates: blue smaller, white for type 2 (alpha kept)
        {0xFFC83232u, 1, 0xFF000000u}, // ... and black for type 1
        {0xFF3232C8u, 1, 0xFFFFFFFFu},
        {0xFF3232C8u, 2, 0xFF000000u},
        // Other types keep the stretch: mid 125, scale 255 / 150 = 1.7.
        {0xFFC83232u, 0, 0xFFFE0000u},
    };
    for (const ForMLCase& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.pixel << " type " << c.type);
        World w(32, 3, 3);
        for (int v = 0; v < 3; ++v)
            for (int h = 0; h < 3; ++h) store32(pixAddr(&w.pb, h, v), c.pixel);
        Rect r = w.r;
        autoBW_forML(w.w, &r, c.type);
        EXPECT_EQ(load32(pixAddr(&w.pb, 1, 1)), c.after);
    }
}

TEST(BinariseForML, SixteenBitPortsComeBackNarrowed) {
    World w(16, 2, 2);
    for (int v = 0; v < 2; ++v)
        for (int h = 0; h < 2; ++h) w.grey(h, v, 12);
    Rect r = w.r;
    autoBW_forML(w.w, &r, 2);
    EXPECT_TRUE(w.black(0, 0));
    EXPECT_TRUE(w.black(1, 1));
}

TEST(BinariseCompare, AnswersTheSignEvenForValuesFarApart) {
    const SInt32 big[2] = {INT_MAX, -5};
    const SInt32 small[2] = {INT_MIN, 7};
    EXPECT_GT(compareLong(&big[0], &small[0]), 0);
    EXPECT_LT(compareLong(&small[0], &big[0]), 0);
    EXPECT_EQ(compareLong(&big[0], &big[0]), 0);
    EXPECT_GT(compareLongPointH(big, small), 0);
    EXPECT_LT(compareLongPointV(big, small), 0);
    EXPECT_GT(compareLongPointVBA(big, small), 0);
    std::vector<SInt32> v{5, INT_MIN, INT_MAX, -3};
    std::qsort(v.data(), v.size(), sizeof(SInt32), compareLong);
    EXPECT_EQ(v, (std::vector<SInt32>{INT_MIN, -3, 5, INT_MAX}));
}

TEST(BinariseStretch, KeepsOnlyTheChosenChannel) {
    World w(32, 1, 1);
    store32(pixAddr(&w.pb, 0, 0), 0x80C86432u); // alpha 128, red 200, green 100, blue 50
    RGB_AverageImage(w.pm(), w.r, 1);
    // mid 125, k = 255 / 150 = 1.7: red 75 * 1.7 + 127 = 254 (truncated), green and blue held at 0.
    EXPECT_EQ(load32(pixAddr(&w.pb, 0, 0)), 0x80FE0000u);
}

// The straightforward forms that the fast ones must equal: autoBW step by step over every
// pixel's brightness, and moji as its four directional passes on copies, combined by copyAnd and
// followed by CutAloneWhite.
int brightnessAt(const PixBases& pb, int h, int v) {
    Ptr p = pixAddr(&pb, h, v);
    if (pb.depth == 16) {
        const UInt16 c = load16(p);
        return ((c >> 10) & 31) + ((c >> 5) & 31) + (c & 31);
    }
    const UInt8* b = reinterpret_cast<const UInt8*>(p);
    return b[1] + b[2] + b[3];
}

void referenceAutoBW(World& w, Rect r, long offset) {
    std::vector<SInt32> values;
    for (int v = r.top; v < r.bottom; ++v)
        for (int h = r.left; h < r.right; ++h) values.push_back(brightnessAt(w.pb, h, v));
    std::qsort(values.data(), values.size(), sizeof(SInt32), compareLong);
    std::vector<std::pair<SInt32, SInt32>> pairs; // value, count
    for (SInt32 x : values) {
        if (pairs.empty() || pairs.back().first != x) pairs.push_back({x, 0});
        ++pairs.back().second;
    }
    std::stable_sort(pairs.begin(), pairs.end(), [](auto& a, auto& b) { return a.second > b.second; });
    size_t k = 0;
    while (k < pairs.size() && pairs[k].second >= 2) ++k;
    if (k < pairs.size()) ++k;
    pairs.resize(k);
    std::sort(pairs.begin(), pairs.end());
    std::vector<long> smooth;
    long total = 0;
    for (long j = 0; j < long(k); ++j) {
        long sum = 0, n = 0;
        for (long i = j - 2; i <= j + 2; ++i)
            if (i >= 0 && i < long(k)) sum += pairs[size_t(i)].second, ++n;
        smooth.push_back(sum / n);
        total += sum / n;
    }
    long j = 0, running = 0;
    for (; j < long(k); ++j)
        if ((running += smooth[size_t(j)]) > total / 2) break;
    const SInt32 t = pairs[size_t(std::clamp(j + offset, 0L, long(k) - 1))].first;
    for (int v = r.top; v < r.bottom; ++v)
        for (int h = r.left; h < r.right; ++h) {
            const bool white = brightnessAt(w.pb, h, v) > t;
            Ptr p = pixAddr(&w.pb, h, v);
            if (w.pb.depth == 16)
                store16(p, white ? 0x7FFF : 0);
            else
                store32(p, white ? 0xFFFFFFFFu : 0xFF000000u);
        }
    CutAloneWhite(w.pm(), r);
}

void referenceMoji(World& w, Rect r, long contrast) {
    const long c = contrast <= 0 ? 1 : contrast;
    World copies[3] = {World(w.pb.depth, w.r.right, w.r.bottom), World(w.pb.depth, w.r.right, w.r.bottom),
                       World(w.pb.depth, w.r.right, w.r.bottom)};
    for (World& copy : copies)
        std::memcpy(pixAddr(&copy.pb, 0, 0), pixAddr(&w.pb, 0, 0),
                    size_t(w.pb.rowBytes) * size_t(w.r.bottom));
    mojiV(w.pm(), r, c);
    mojiH(copies[0].pm(), r, c);
    searchMoji45(copies[1].w, r, c, 1);
    searchMoji45(copies[2].w, r, c, -1);
    for (World& copy : copies) copyAnd(copy.pm(), r, w.pm());
    CutAloneWhite(w.pm(), r);
}

// Pictures with plateaus, lone values and flat stretches, so that every branch of the threshold
// choice and of the line rules is taken; bit 15 and alpha carry noise that brightness ignores.
void fillMixed(World& w, std::mt19937& rng) {
    std::uniform_int_distribution<int> any(0, 1 << 30);
    const int plateau = any(rng) % 4;
    for (int v = 0; v < w.r.bottom; ++v)
        for (int h = 0; h < w.r.right; ++h) {
            Ptr p = pixAddr(&w.pb, h, v);
            const int n = any(rng);
            int level = (n % 3 == 0) ? 4 + 6 * (n / 3 % 4) : n / 7 % 32;
            if (plateau == 0 && v % 3 == 0) level = 12; // flat rows
            if (plateau == 1 && (h + v) % 4 == 0) level = 25 + (h & 1);
            if (w.pb.depth == 16) {
                const int r = level, g = std::clamp(level + n % 3 - 1, 0, 31), b = (n >> 5) % 32;
                store16(p, UInt16((n & 0x4000) << 1 | r << 10 | g << 5 | b));
            } else {
                const UInt32 r = UInt32(level) * 8 + UInt32(n >> 8) % 8, g = UInt32(n >> 12) % 256,
                             b = UInt32(level) * 8;
                store32(p, UInt32(n & 0xFF) << 24 | r << 16 | g << 8 | b);
            }
        }
}

class SSEGuard {
public:
    explicit SSEGuard(UInt8 v) : saved(gHasSSE) { gHasSSE = v; }
    ~SSEGuard() { gHasSSE = saved; }
    SSEGuard(const SSEGuard&) = delete;
    SSEGuard& operator=(const SSEGuard&) = delete;

private:
    UInt8 saved;
};

struct SizeCase {
    short width, height;
    Rect rect; // within the world; may reach past it (clipped)
};

const SizeCase kSizes[] = {
    {1, 1, {0, 0, 1, 1}},       {17, 1, {0, 0, 1, 17}},    {1, 19, {0, 0, 19, 1}},   {5, 3, {0, 0, 3, 5}},
    {16, 16, {0, 0, 16, 16}},   {33, 7, {0, 0, 7, 33}},    {40, 31, {3, 5, 29, 38}}, {47, 20, {1, 1, 20, 46}},
    {24, 24, {-4, -4, 40, 40}}, {31, 33, {2, 17, 30, 18}},
};

bool sameBytes(const World& a, const World& b) {
    return std::memcmp(pixAddr(&a.pb, 0, 0), pixAddr(&b.pb, 0, 0),
                       size_t(a.pb.rowBytes) * size_t(a.r.bottom)) == 0;
}

TEST_P(Binarise, ContrastBeyondEveryRangeActsAlike) {
    // Every line is flat for any contrast above the largest range (765), however large.
    std::mt19937 rng(7);
    World a(GetParam(), 9, 7);
    World b(GetParam(), 9, 7);
    fillMixed(a, rng);
    std::memcpy(pixAddr(&b.pb, 0, 0), pixAddr(&a.pb, 0, 0), size_t(a.pb.rowBytes) * 7);
    World c(GetParam(), 9, 7);
    World d(GetParam(), 9, 7);
    std::memcpy(pixAddr(&c.pb, 0, 0), pixAddr(&a.pb, 0, 0), size_t(a.pb.rowBytes) * 7);
    std::memcpy(pixAddr(&d.pb, 0, 0), pixAddr(&a.pb, 0, 0), size_t(a.pb.rowBytes) * 7);
    moji(a.pm(), a.r, 1000);
    moji(b.pm(), b.r, LONG_MAX);
    mojiH(c.pm(), c.r, 1000);
    mojiH(d.pm(), d.r, LONG_MAX);
    EXPECT_EQ(std::memcmp(pixAddr(&a.pb, 0, 0), pixAddr(&b.pb, 0, 0), size_t(a.pb.rowBytes) * 7), 0);
    EXPECT_EQ(std::memcmp(pixAddr(&c.pb, 0, 0), pixAddr(&d.pb, 0, 0), size_t(c.pb.rowBytes) * 7), 0);
}

TEST_P(Binarise, FastFormsEqualTheStepByStepForms) {
    // Every size of the table, both processor paths, a few pictures each: the whole world must be
    // the same bytes, so pixels outside the rectangle are untouched too.
    std::mt19937 rng(49);
    for (UInt8 sse : {UInt8(0), UInt8(1)}) {
        SSEGuard guard(sse);
        for (const SizeCase& c : kSizes)
            for (int picture = 0; picture < 4; ++picture) {
                SCOPED_TRACE(testing::Message() << "sse " << int(sse) << " size " << c.width << "x"
                                                << c.height << " picture " << picture);
                World fast(GetParam(), c.width, c.height);
                World slow(GetParam(), c.width, c.height);
                fillMixed(fast, rng);
                std::memcpy(pixAddr(&slow.pb, 0, 0), pixAddr(&fast.pb, 0, 0),
                            size_t(fast.pb.rowBytes) * size_t(c.height));
                World fastMoji(GetParam(), c.width, c.height);
                World slowMoji(GetParam(), c.width, c.height);
                std::memcpy(pixAddr(&fastMoji.pb, 0, 0), pixAddr(&fast.pb, 0, 0),
                            size_t(fast.pb.rowBytes) * size_t(c.height));
                std::memcpy(pixAddr(&slowMoji.pb, 0, 0), pixAddr(&fast.pb, 0, 0),
                            size_t(fast.pb.rowBytes) * size_t(c.height));

                const long offset = picture - 1;
                Rect r = c.rect;
                autoBW(fast.pm(), &r, offset);
                Rect clipped{};
                SectRect(&c.rect, &slow.r, &clipped);
                if (!EmptyRect(&clipped)) referenceAutoBW(slow, clipped, offset);
                EXPECT_TRUE(sameBytes(fast, slow)) << "autoBW";

                const long contrast = picture == 3 ? 0 : 2 + 3 * picture;
                moji(fastMoji.pm(), c.rect, contrast);
                referenceMoji(slowMoji, c.rect, contrast);
                EXPECT_TRUE(sameBytes(fastMoji, slowMoji)) << "moji";
            }
    }
}

struct DeepCase {
    Point a, b, c; // v, h
    double distance;
};

TEST(BinariseDiagnostics, PerpendicularDistanceFromTheLineThroughTwoPoints) {
    const DeepCase cases[] = {
        {{0, 0}, {0, 10}, {3, 5}, 3.0},   // flat line
        {{0, 0}, {0, 10}, {-3, 50}, 3.0}, // beyond the segment: the line, not the segment
        {{0, 0}, {10, 10}, {0, 10}, std::sqrt(50.0)},
        {{4, 4}, {4, 4}, {7, 8}, 5.0}, // one point: the distance from it
        {{0, 0}, {10, 0}, {5, 0}, 0.0},
    };
    for (const DeepCase& c : cases) EXPECT_NEAR(getVecortDeep(c.a, c.b, c.c), c.distance, 1e-9);
}

TEST(BinariseDiagnostics, CornerPointsOfAHistogramSortedByPosition) {
    // Ends at 2 and 8, peak at 5; between each end and the peak the entry farthest from the chord
    // (drawn 3 pixels a count: 3 lies 64 below its chord, 4 only 50; 6 lies 104 below, 7 only 34).
    long histogram[11] = {0, 0, 10, 12, 40, 80, 20, 18, 4, 0, 0};
    ASSERT_EQ(darwVector(histogram, 11, 80, 240), 5);
    const short hs[5] = {2, 3, 5, 6, 8};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(vecC[i].h, hs[i]) << i;
        EXPECT_EQ(vecC[i].v, 240 - histogram[hs[i]] * 240 / 80) << i;
    }
    long empty[4] = {0, 0, 0, 0};
    EXPECT_EQ(darwVector(empty, 4, 1, 240), 0);
    EXPECT_EQ(darwVector(nullptr, 4, 1, 240), 0);
}

TEST(BinariseDiagnostics, PointsSortByTheirHorizontalPosition) {
    Point p[4] = {{1, 9}, {5, -3}, {0, 4}, {7, 0}};
    std::qsort(p, 4, sizeof(Point), sortPointH);
    EXPECT_EQ(p[0].h, -3);
    EXPECT_EQ(p[1].h, 0);
    EXPECT_EQ(p[2].h, 4);
    EXPECT_EQ(p[3].h, 9);
}

struct HmlCase {
    int key; // held key code, -1 none
    UInt32 after;
};

TEST(BinariseDiagnostics, HeldKeysChooseTheChannelShownAsGrey) {
    // Red 200, green 100, blue 50: mid 125, scale 1.7; red stretches to 254, green to 84 and blue
    // to 0 (-0.5 truncated).
    const HmlCase cases[] = {{-1, 0x80FEFEFEu}, {56, 0x80545454u}, {58, 0x80000000u}};
    for (const HmlCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "key " << c.key);
        q7n::input::inputState().reset();
        if (c.key >= 0) q7n::input::inputState().keyPressed(c.key);
        World w(32, 1, 1);
        store32(pixAddr(&w.pb, 0, 0), 0x80C86432u);
        autoBW_HML(w.pm(), w.r);
        EXPECT_EQ(load32(pixAddr(&w.pb, 0, 0)), c.after);
    }
    q7n::input::inputState().reset();
}

TEST(BinariseDiagnostics, CrossContrastMarksPixelsBrighterThanTheirNeighbours) {
    // With a = -4 the limit is 0: a pixel is white when its four neighbours sum below four times
    // itself. The frame of the picture is left as it was.
    World w(16, 5, 5);
    for (int v = 0; v < 5; ++v)
        for (int h = 0; h < 5; ++h) w.grey(h, v, 10);
    w.grey(2, 2, 31);
    moji4(w.pm(), -4);
    for (int v = 0; v < 5; ++v)
        for (int h = 0; h < 5; ++h) {
            const bool frame = h == 0 || v == 0 || h == 4 || v == 4;
            if (frame)
                EXPECT_EQ(load16(pixAddr(&w.pb, h, v)), 10 << 10 | 10 << 5 | 10) << h << "," << v;
            else
                EXPECT_EQ(w.white(h, v), h == 2 && v == 2) << h << "," << v;
        }
    World deep(32, 5, 5); // 16-bit pictures only
    deep.grey(2, 2, 31);
    moji4(deep.pm(), -4);
    EXPECT_FALSE(deep.white(1, 1));
    EXPECT_TRUE(deep.white(2, 2));
}

TEST(BinariseDiagnostics, HistogramIsDrawnIntoTheDebugRectangleOnly) {
    using Bag = q7n::hooks::Hooks<q7n::imaging::BinariseHooks>;
    Bag::Scoped scoped;
    World w(16, 12, 260);
    for (int v = 0; v < 260; ++v)
        for (int h = 0; h < 12; ++h) w.grey(h, v, 16);
    CGrafPtr savedPort = nullptr;
    GDHandle savedDevice = nullptr;
    GetGWorld(&savedPort, &savedDevice);
    SetGWorld(w.w, nullptr);
    long histogram[7] = {0, 10, 20, 40, 20, 10, 0};
    autoBWDebug(histogram, 7, 3, 1); // no debug rectangle: nothing drawn
    EXPECT_EQ(load16(pixAddr(&w.pb, 3, 200)), 16 << 10 | 16 << 5 | 16);
    Bag::get().debugRect = [] { return Rect{0, 0, 250, 10}; };
    autoBWDebug(histogram, 7, 3, 1);
    SetGWorld(savedPort, savedDevice);
    EXPECT_EQ(load16(pixAddr(&w.pb, 3, 200)), 0x7C00);                   // the marked entry in red
    EXPECT_TRUE(w.black(1, 245));                                        // a bar, 60 high
    EXPECT_EQ(load16(pixAddr(&w.pb, 1, 150)), 0x7FFF);                   // above it: erased
    EXPECT_EQ(load16(pixAddr(&w.pb, 11, 100)), 16 << 10 | 16 << 5 | 16); // outside the rectangle
}

} // namespace
