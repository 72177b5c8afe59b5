/*
 * Checks the smoothing filters against means computed directly from their windows, at 16 and 32
 * bits. GradeBig gets the closest look: boxMean recomputes its result from an untouched twin
 * world, and a last test demands equal bytes with the vector flag off and on. The other filters
 * run on small pictures whose results can be worked out by hand. Levels are often multiplied by k,
 * 1 at 16 bits and 8 at 32 bits, so that one set of numbers serves both depths.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "imaging/filters/grade.h"
#include "imaging/pixels/tests/noise_world.h"
#include "platform/system/system_globals.h"
#include "tests/support/scoped_value.h"

using q7n::test::NoiseWorld;

namespace {

struct RGB {
    int r, g, b;
};

RGB readAt(const NoiseWorld& w, int h, int v) {
    const UInt8* p = w.at(h, v);
    if (GetPixDepth(w.pm()) == 32) return RGB{p[1], p[2], p[3]};
    UInt16 x = load16(p);
    return RGB{(x >> 10) & 31, (x >> 5) & 31, x & 31};
}

// Alpha keeps its old value at 32 bits, whereas at 16 bits the whole word is replaced and bit 15
// ends up clear.
void writeAt(const NoiseWorld& w, int h, int v, RGB c) {
    UInt8* p = w.at(h, v);
    if (GetPixDepth(w.pm()) == 32) {
        p[1] = UInt8(c.r);
        p[2] = UInt8(c.g);
        p[3] = UInt8(c.b);
    } else {
        store16(p, UInt16(c.r << 10 | c.g << 5 | c.b));
    }
}

// The box mean by its definition: rounded mean over the window clipped to the rectangle.
RGB boxMean(const NoiseWorld& src, const Rect& r, int h, int v, int rh, int rv) {
    // Near a border n shrinks with the clipped window, so pixels outside r have no weight. Adding
    // n / 2 before dividing rounds to the nearest level: a sum of 20 over 8 pixels gives 24 / 8 =
    // 3, not 2. The pixel's own position must lie in r, or n could stay 0.
    long s[3] = {0, 0, 0}, n = 0;
    for (int y = std::max<int>(r.top, v - rv); y <= std::min<int>(r.bottom - 1, v + rv); ++y)
        for (int x = std::max<int>(r.left, h - rh); x <= std::min<int>(r.right - 1, h + rh); ++x) {
            RGB c = readAt(src, x, y);
            s[0] += c.r;
            s[1] += c.g;
            s[2] += c.b;
            ++n;
        }
    return RGB{int((s[0] + n / 2) / n), int((s[1] + n / 2) / n), int((s[2] + n / 2) / n)};
}

TEST(GradeBig, MatchesTheWindowMeanInsideTheRectangle) {
    for (short depth : {16, 32})
        for (short mode : {0, 1, 2, 3})
            for (short size : {0, 1, 2, 5, 40}) {
                NoiseWorld w(depth, Rect{0, 0, 23, 31}, unsigned(size + mode)),
                    ref(depth, Rect{0, 0, 23, 31}, unsigned(size + mode));
                Rect r{2, 3, 21, 27};
                GradeBig(w.pm(), &r, size, mode);
                // Mode 1 fixes the vertical reach at one row and mode 2 the horizontal reach at
                // one column, so with size 0 these two still average three pixels. With size 40
                // and mode 0 or 3 the window covers the whole rectangle from any pixel.
                int rv = mode == 1 ? 1 : size, rh = mode == 2 ? 1 : size;
                for (int v = 0; v < 23; ++v)
                    for (int h = 0; h < 31; ++h) {
                        bool in = v >= r.top && v < r.bottom && h >= r.left && h < r.right;
                        RGB want = in ? boxMean(ref, r, h, v, rh, rv) : readAt(ref, h, v);
                        RGB got = readAt(w, h, v);
                        ASSERT_TRUE(got.r == want.r && got.g == want.g && got.b == want.b)
                            << depth << " mode " << mode << " size " << size << " at " << h << "," << v;
                    }
            }
}

TEST(GradeBig, SizeZeroIsTheIdentityAndACornerIsItsTwoByTwo) {
    for (short depth : {16, 32}) {
        NoiseWorld w(depth, Rect{0, 0, 8, 8}, 3);
        auto before = w.bytes();
        Rect r = w.bounds();
        GradeBig(w.pm(), &r, 0, 3);
        EXPECT_EQ(w.bytes(), before);
        int k = depth == 16 ? 1 : 8;
        // The corner's window is clipped to these four pixels. For k = 1 red is (4 + 8 + 4 + 8 +
        // 2) / 4 = 6 and green (0 + 4 + 8 + 8 + 2) / 4 = 5, each rounded down after the 2 is added
        // for rounding.
        writeAt(w, 0, 0, RGB{4 * k, 0, 8 * k});
        writeAt(w, 1, 0, RGB{8 * k, 4 * k, 8 * k});
        writeAt(w, 0, 1, RGB{4 * k, 8 * k, 8 * k});
        writeAt(w, 1, 1, RGB{8 * k, 8 * k, 8 * k});
        GradeBig(w.pm(), &r, 1, 3);
        RGB c = readAt(w, 0, 0);
        EXPECT_EQ(c.r, 6 * k);
        EXPECT_EQ(c.g, 5 * k);
        EXPECT_EQ(c.b, 8 * k);
    }
}

TEST(GradeBig, GreyModeSmoothsOnlyGrey) {
    NoiseWorld w(32, Rect{0, 0, 3, 3});
    for (int v = 0; v < 3; ++v)
        for (int h = 0; h < 3; ++h) writeAt(w, h, v, RGB{128, 128, 128});
    // The coloured pixel must come through mode 4 as it is, while the darker grey corner has to
    // move towards its lighter neighbours.
    writeAt(w, 1, 1, RGB{255, 0, 0});
    writeAt(w, 0, 0, RGB{100, 100, 100});
    Rect r = w.bounds();
    GradeBig(w.pm(), &r, 1, 4);
    RGB red = readAt(w, 1, 1), grey = readAt(w, 0, 0);
    EXPECT_EQ(red.r, 255);
    EXPECT_EQ(red.g, 0);
    EXPECT_NE(grey.r, 100);
    NoiseWorld s(16, Rect{0, 0, 3, 3});
    for (int v = 0; v < 3; ++v)
        for (int h = 0; h < 3; ++h) writeAt(s, h, v, RGB{20, 20, 20});
    writeAt(s, 1, 1, RGB{10, 10, 10}); // sum 30: too dark to count as grey at 16 bits
    Rect rs = s.bounds();
    GradeBig(s.pm(), &rs, 1, 4);
    EXPECT_EQ(readAt(s, 1, 1).r, 10);
}

TEST(GradeBig, EndStripsOfTheLongerSide) {
    NoiseWorld w(32, Rect{0, 0, 40, 100}, 5), ref(32, Rect{0, 0, 40, 100}, 5);
    Rect r = w.bounds();
    GradeBigUD(w.pm(), &r, 2);
    for (int v = 0; v < 40; ++v) {
        // The picture is wider than high, so the strips lie at the left and right, a quarter of
        // the width each: columns 25 to 74 stay, 50 pixels of 4 bytes.
        EXPECT_EQ(std::memcmp(w.at(25, v), ref.at(25, v), 50 * 4), 0) << v; // the middle half is kept
        EXPECT_NE(std::memcmp(w.at(0, v), ref.at(0, v), 25 * 4), 0) << v;
    }
}

TEST(GradeFilters, WhiteCut) {
    NoiseWorld w(16, Rect{0, 0, 1, 3});
    writeAt(w, 0, 0, RGB{31, 31, 31});
    writeAt(w, 1, 0, RGB{31, 16, 31});
    store16(w.at(2, 0), 0x8000 | 5);
    WhiteCut(w.pm(), w.bounds(), 16);
    // Multiplying by 0x421 puts the same level in all three five-bit fields. The next pixel keeps
    // its two channels of 31 because its green is not above the limit.
    EXPECT_EQ(load16(w.at(0, 0)), 16 * 0x421);
    EXPECT_EQ(load16(w.at(1, 0)), 31 << 10 | 16 << 5 | 31);
    EXPECT_EQ(load16(w.at(2, 0)), 5); // rewritten with the top bit clear
}

TEST(GradeFilters, ThreeByThreeKeepsTheOuterRing) {
    // The flag is off so that the plain form is the one measured; its mean is rounded down and its
    // alpha becomes 255.
    q7n::test::ScopedValue sseOff(gHasSSE, UInt8(0));
    NoiseWorld w(32, Rect{0, 0, 6, 7}, 2), ref(32, Rect{0, 0, 6, 7}, 2);
    Rect r = w.bounds();
    Grade(w.pm(), &r);
    for (int h = 0; h < 7; ++h) {
        EXPECT_EQ(load32(w.at(h, 0)), load32(ref.at(h, 0)));
        EXPECT_EQ(load32(w.at(h, 5)), load32(ref.at(h, 5)));
    }
    RGB c = readAt(w, 3, 2);
    long s = 0;
    for (int dv = -1; dv <= 1; ++dv)
        for (int dh = -1; dh <= 1; ++dh) s += readAt(ref, 3 + dh, 2 + dv).g;
    EXPECT_EQ(c.g, s / 9);
    EXPECT_EQ(w.at(3, 2)[0], 255);
}

// The line mean reads the map's own layout, whatever the display depth.
TEST(GradeFilters, LineMeanUsesThePixelMapsLayout) {
    for (short depth : {16, 32}) {
        NoiseWorld w(depth, Rect{0, 0, 4, 12});
        int k = depth == 16 ? 1 : 8;
        for (int v = 0; v < 4; ++v)
            for (int h = 0; h < 12; ++h) writeAt(w, h, v, RGB{(h < 6 ? 2 : 10) * k, 3 * k, 4 * k});
        Rect r = w.bounds();
        // The expected values fit a window from four columns left to three columns right of the
        // pixel, clipped at the picture's sides.
        GradeH(w.pm(), &r, 0);
        EXPECT_EQ(readAt(w, 0, 1).r, 2 * k); // window columns 0..3 are all 2
        EXPECT_EQ(readAt(w, 11, 1).r, 10 * k);
        EXPECT_EQ(readAt(w, 6, 2).g, 3 * k);
        RGB mid = readAt(w, 6, 0); // columns 2..9: four of 2 and four of 10
        EXPECT_EQ(mid.r, 6 * k);
        // After the horizontal pass each column holds one level from top to bottom, so a vertical
        // mean must return it unchanged.
        GradeV(w.pm(), &r, 0);
        EXPECT_EQ(readAt(w, 6, 3).r, 6 * k);
    }
}

TEST(GradeFilters, BlurKernelSizes) {
    struct Case {
        float radius;
        int size;
    } cases[] = {{0, 3}, {1, 5}, {2, 7}, {2.9f, 7}, {3, 7}, {4, 7}, {5, 9}, {6, 9}, {-1, 3}};
    for (const auto& c : cases) EXPECT_EQ(GaussianBlurKernelSize(c.radius), c.size) << c.radius;
}

TEST(GradeFilters, FilletGradeHorizontalDoesNotMixRows) {
    NoiseWorld w(32, Rect{0, 0, 5, 6});
    // Red is constant along a row and differs between rows, so the horizontal form can change it
    // only by reading another row.
    for (int v = 0; v < 5; ++v)
        for (int h = 0; h < 6; ++h) writeAt(w, h, v, RGB{v * 40, 10, 200});
    Rect r = w.bounds();
    EXPECT_EQ(GradeForFillet(w.pm(), &r, nullptr, 1), 1);
    for (int v = 0; v < 5; ++v)
        for (int h = 0; h < 6; ++h) ASSERT_EQ(readAt(w, h, v).r, v * 40);
    GradeForFillet(w.pm(), &r, nullptr, 0);
    // The pixel weighs 3 and its four neighbours 1 each, with 3 added to round: (560 + 3) / 7 =
    // 80.
    EXPECT_EQ(readAt(w, 2, 2).r, (40 + 120 + 3 * 80 + 2 * 80 + 3) / 7);
}

} // namespace

TEST(GradeBig, VectorAndPlainTwinsGiveTheSameBytes) {
    // Widths around the four-pixel step, windows from none to wider than the rectangle, and a
    // window too large for the vector path (it then takes the plain one).
    const Rect rects[] = {{0, 0, 37, 41}, {3, 1, 20, 6}, {5, 5, 6, 12}, {2, 7, 40, 47}};
    for (short mode : {0, 1, 2, 3, 4})
        for (short size : {0, 1, 3, 7, 25, 200})
            for (const Rect& r : rects) {
                // Both worlds share a seed, so a difference in the bytes can come only from the
                // path taken. The inner blocks below end each guard before the next one sets the
                // flag.
                NoiseWorld plain(32, Rect{0, 0, 41, 49}, unsigned(size * 7 + mode)),
                    vec(32, Rect{0, 0, 41, 49}, unsigned(size * 7 + mode));
                {
                    q7n::test::ScopedValue guard(gHasSSE, UInt8(0));
                    GradeBig(plain.pm(), &r, size, mode);
                }
                {
                    q7n::test::ScopedValue guard(gHasSSE, detectSSE());
                    GradeBig(vec.pm(), &r, size, mode);
                }
                ASSERT_EQ(plain.bytes(), vec.bytes())
                    << "mode " << mode << " size " << size << " rect " << r.top << "," << r.left << ","
                    << r.bottom << "," << r.right;
            }
}
