// Noise level, posterising, lone-pixel removal and the one-colour dilate and erode, at both
// depths where the operator has both.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "imaging/filters/noise.h"
#include "platform/cocoa/bitmap_image.h"
#include "platform/system/folders.h"
#include "platform/system/system_globals.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/tests/qd_test_world.h"
#include "tests/support/scoped_value.h"

namespace {

using q7n::test::TestWorld;

// Builds a grey from a 5-bit value: 16 gives 0x4210 at 16 bits and 0xFF808080 at 32. The 32-bit
// form only shifts by 3, so 31 becomes 248 and not 255.
std::uint32_t noiseGrey(short depth, int c5) {
    if (depth == 16) return std::uint32_t(c5 << 10 | c5 << 5 | c5);
    const std::uint32_t b = std::uint32_t(c5 << 3);
    return 0xFF000000u | b << 16 | b << 8 | b;
}

// Runs each test at both depths on a world of 12 rows by 16 columns. The expected counts below
// depend on that size.
class NoiseLevel : public ::testing::TestWithParam<short> {
protected:
    void paint(const std::function<std::uint32_t(int, int)>& f) {
        w.forEach([&](int h, int v) { w.setPx(h, v, f(h, v)); });
    }
    GrafPtr port() const { return w.world(); }
    TestWorld w{GetParam(), Rect{0, 0, 12, 16}};
};

TEST_P(NoiseLevel, EdgeCountRawAndPercentOfItsRectangle) {
    ASSERT_TRUE(w.ok());
    const short d = GetParam();
    const std::uint32_t white = w.white(), black = w.black();
    const std::uint32_t red8 = d == 16 ? 0x0400u : 0xFF080000u; // one step on the 5-bit scale
    struct Case {
        const char* what;
        std::function<std::uint32_t(int, int)> image;
        Rect rect;
        // Sum of the differences on the 5-bit scale, the same at both depths.
        long count;
        long raw32; // raw at 32 bits; 16 bits always 0
        // The count as a percentage-like figure: full-scale differences at every position, 31
        // each, give 200.
        float level;
    };
    // A position needs a right and a lower neighbour, so a rectangle of 12 by 16 has 11 × 15 of
    // them, and a single row or column has none. The diagonal pair has one position, whose small
    // difference shows only in the raw sum.
    const Case cases[] = {
        {"uniform", [&](int, int) { return white; }, Rect{0, 0, 12, 16}, 0, 0, 0.0f},
        {"one row of stripes", [&](int h, int) { return h % 2 ? white : black; }, Rect{3, 0, 4, 16}, 0, 0,
         0.0f},
        {"diagonal pair one step apart", [&](int h, int v) { return h == 0 && v == 0 ? red8 : black; },
         Rect{0, 0, 2, 2}, 0, 3, 0.0f},
        // Every position sees full-scale differences both ways: 31 each, the level 200.
        {"column stripes", [&](int h, int) { return h % 2 ? white : black; }, Rect{0, 0, 12, 16},
         31 * 11 * 15, 31 * 11 * 15, 200.0f},
        {"one column", [&](int, int v) { return v % 2 ? white : black; }, Rect{0, 5, 12, 6}, 0, 0, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        paint(c.image);
        // Starts at a value no result can have, so the check also proves that the output is
        // written when it is 0.
        long raw = -1;
        EXPECT_EQ(getNoiseLevel(port(), c.rect, &raw), c.count);
        EXPECT_EQ(raw, d == 32 ? c.raw32 : 0);
        // The raw output is optional, and leaving it out must not change the count.
        EXPECT_EQ(getNoiseLevel(port(), c.rect), c.count);
        float rawLevel = -1;
        EXPECT_FLOAT_EQ(getNoiseLevel_100(port(), c.rect, &rawLevel), c.level);
        // Number of positions, which is 0 for one row or one column; the level is then 0 instead
        // of a division by zero.
        const long n = long(c.rect.bottom - 1 - c.rect.top) * long(c.rect.right - 1 - c.rect.left);
        // The raw level divides by 255 where the other uses 31. For the stripes 5115 / 165 = 31,
        // and 200 × 31 / 255 is about 24.3.
        EXPECT_FLOAT_EQ(rawLevel,
                        n > 0 && d == 32 ? float(200.0 * double(c.raw32) / (255.0 * double(n))) : 0.0f);
    }
}

TEST_P(NoiseLevel, PictureGoesToTheDocumentsFolder) {
    ASSERT_TRUE(w.ok());
    // The process number keeps test runs going on at the same time out of each other's folder.
    const auto root = std::filesystem::temp_directory_path() / ("q7n-noise-" + std::to_string(::getpid()));
    const char* old = std::getenv("Q7N_ROOT");
    // The text is copied because changing the variable may invalidate the pointer from getenv;
    // afterwards old only tells whether the variable was set.
    const std::string saved = old ? old : "";
    ::setenv("Q7N_ROOT", root.c_str(), 1);
    // Comes after each change of Q7N_ROOT, here and at the end, so that folder lookups go by the
    // current root.
    q7n::folders::reset();
    paint([&](int h, int) { return h % 2 ? w.white() : w.black(); });
    const long level = getNoiseLevelAndPict(port(), Rect{0, 0, 12, 16});
    const auto file = q7n::folders::path(q7n::folders::Folder::Documents) / "noiseworld.tiff";
    if (GetParam() == 32) {
        EXPECT_EQ(level, 31 * 11 * 15); // the raw scale
        std::ifstream in(file, std::ios::binary);
        const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
        auto picture = q7n::cocoa::decodeTiff(bytes, nullptr);
        ASSERT_NE(picture, nullptr);
        // Red at 8 times the pixel's value inside the range, white in the last row and column.
        const int samples = picture->samplesPerPixel();
        // Each position of the stripes has the value 31, and 8 × 31 = 248.
        EXPECT_EQ(picture->row(0)[0], 248);
        EXPECT_EQ(picture->row(0)[1], 0);
        EXPECT_EQ(picture->row(11)[0], 255);
        EXPECT_EQ(picture->row(11)[1], 255);
        // Green of the last pixel in row 0. Green is what tells white from red here, since red has
        // 0 in it.
        EXPECT_EQ(picture->row(0)[samples * 15 + 1], 255);
    } else {
        EXPECT_EQ(level, 31 * 11 * 15); // the edge count
        // At 16 bits the function still returns a level but leaves no picture behind.
        EXPECT_FALSE(std::filesystem::exists(file));
    }
    // A variable that was not set before is removed again, as an empty value is not the same as
    // none.
    if (old)
        ::setenv("Q7N_ROOT", saved.c_str(), 1);
    else
        ::unsetenv("Q7N_ROOT");
    q7n::folders::reset();
    std::filesystem::remove_all(root);
}

TEST_P(NoiseLevel, PosterisingBandsAreTheSameOnEveryPathAndDepth) {
    ASSERT_TRUE(w.ok());
    const short d = GetParam();
    for (UInt8 sse : {UInt8(0), UInt8(1)}) {
        q7n::test::ScopedValue<UInt8> vector(gHasSSE, sse);
        struct Case {
            short shift, level;
            int lowTop, midTop; // 5-bit values up to lowTop become 0, up to midTop 16, above 31
        };
        // In the first four cases the limits are 11 + shift + level and 22 - shift + level, held
        // to 31 at the top. Shift 2 gives 13 and 20; level 12 gives 23 and 34, which becomes 31.
        for (const Case& c :
             {Case{0, 0, 11, 22}, Case{2, 0, 13, 20}, Case{0, -3, 8, 19}, Case{0, 12, 23, 31},
              // Limits crossed, and limits beyond the scale on either side.
              Case{6, 0, 16, 16}, Case{-12, 0, -1, 31}, Case{0, -20, 0, 2}, Case{40, 0, -1, -1}}) {
            SCOPED_TRACE(testing::Message()
                         << "sse " << int(sse) << " shift " << c.shift << " level " << c.level);
            // Rows 0 and 1 together hold each value from 0 to 31 once, so value c5 sits at column
            // c5 % 16 of row c5 / 16. Row 2 starts again at 0.
            paint([&](int h, int v) { return noiseGrey(d, (v * 16 + h) % 32); });
            Rect r{0, 0, 2, 16};
            postering(GetGWorldPixMap(w.world()), &r, c.shift, c.level);
            for (int c5 = 0; c5 < 32; ++c5) {
                // With the limits 13 and 20, value 13 becomes 0, 14 becomes 16 and 21 becomes 31.
                const int band = c5 <= c.lowTop ? 0 : c5 <= c.midTop ? 16 : 31;
                // The middle band at 32 bits is 0x84 = 132, which equals 16 << 3 | 16 >> 2, so it
                // differs from the plain shift used by noiseGrey.
                const std::uint32_t want = d == 16 ? std::uint32_t(band << 10 | band << 5 | band)
                                                   : 0xFF000000u | (band == 0    ? 0u
                                                                    : band == 16 ? 0x848484u
                                                                                 : 0xFFFFFFu);
                EXPECT_EQ(w.px(c5 % 16, c5 / 16), want) << "value " << c5;
            }
            // Outside the rectangle nothing changes.
            EXPECT_EQ(w.px(5, 2), noiseGrey(d, (2 * 16 + 5) % 32));
        }
    }
}

TEST_P(NoiseLevel, MiddleBandCountPaintsWhatItCounts) {
    ASSERT_TRUE(w.ok());
    const short d = GetParam();
    // Four columns of 16, four of 5 and eight of 28. With the limits 11 and 22 only the first
    // group is in the middle band: 4 columns of 12 rows.
    paint([&](int h, int) { return noiseGrey(d, h < 4 ? 16 : h < 8 ? 5 : 28); });
    const Rect all{0, 0, 12, 16};
    EXPECT_EQ(GetPosteringGrayCount(port(), all, 0, 0, nullptr), 4 * 12);
    long fill = d == 16 ? 0x001F : long(0xFF0000FFu);
    // Gets the same count again, which shows that the call with a null fill changed nothing.
    EXPECT_EQ(GetPosteringGrayCount(port(), all, 0, 0, &fill), 4 * 12);
    EXPECT_EQ(w.count(std::uint32_t(fill)), 4 * 12);
    // The blue fill is no longer a middle grey, so a second count finds nothing.
    EXPECT_EQ(GetPosteringGrayCount(port(), all, 0, 0, nullptr), 0);
}

TEST_P(NoiseLevel, LonePixelsGoBlackAndDominoesGrey) {
    ASSERT_TRUE(w.ok());
    const short d = GetParam();
    paint([&](int h, int v) {
        const bool lone = h == 2 && v == 2;
        const bool domino = v == 6 && (h == 6 || h == 7);
        // Three pixels of a 2 by 2 block, with the lower right one missing.
        const bool corner = (h == 10 || h == 11) && (v == 9 || v == 10) && !(h == 11 && v == 10);
        return lone || domino || corner ? w.white() : w.black();
    });
    CutAloneWhite(GetGWorldPixMap(w.world()), Rect{0, 0, 12, 16});
    const std::uint32_t g = d == 16 ? 0x5AD6u : 0xFFB0B0B0u; // 22 in each field; 176 at 32 bits
    EXPECT_EQ(w.px(2, 2), w.black());
    EXPECT_EQ(w.px(6, 6), g);
    EXPECT_EQ(w.px(7, 6), g);
    EXPECT_EQ(w.px(10, 9), w.white()); // two neighbours: kept
    // This pixel touches one white pixel at its side and the other only at a corner. It is kept
    // like the others, so diagonal neighbours count.
    EXPECT_EQ(w.px(11, 9), w.white());
    EXPECT_EQ(w.px(10, 10), w.white());
    // Neighbours outside the rectangle do not count: the domino cut in half is two lone pixels.
    paint([&](int h, int v) { return v == 6 && (h == 6 || h == 7) ? w.white() : w.black(); });
    // The right edge is 7, so column 6 is the last one inside. The left half of the domino loses
    // its only neighbour and goes black, while the right half is outside and stays white.
    CutAloneWhite(GetGWorldPixMap(w.world()), Rect{0, 0, 12, 7});
    EXPECT_EQ(w.px(6, 6), w.black());
    EXPECT_EQ(w.px(7, 6), w.white());
}

INSTANTIATE_TEST_SUITE_P(Depths, NoiseLevel, ::testing::Values(short(16), short(32)),
                         [](const auto& p) { return "Depth" + std::to_string(p.param); });

TEST(NoiseLevelEdges, TooSmallRectanglesHaveLevelZero) {
    TestWorld w(32, Rect{0, 0, 4, 4});
    ASSERT_TRUE(w.ok());
    w.forEach([&](int h, int) { w.setPx(h, 0, h % 2 ? w.white() : w.black()); });
    // One row, one column and an empty rectangle. None has a position to measure, and a division
    // by that zero would give a value that fails the comparison with 0.
    for (const Rect r : {Rect{0, 0, 1, 4}, Rect{0, 0, 4, 1}, Rect{2, 2, 2, 2}}) {
        float raw = -1;
        EXPECT_EQ(getNoiseLevel_100(w.world(), r, &raw), 0.0f);
        EXPECT_EQ(raw, 0.0f);
        EXPECT_EQ(getNoiseLevel_100(w.world(), r), 0.0f);
    }
}

// The vector paths of the edge measure and the channel posterising against their plain twins, on
// noisy pixels (alpha too) for rectangles 1..33 pixels wide starting at column 1: the same counts
// and the same pixels, and nothing outside the rectangle read or written.
class VectorTwins : public ::testing::TestWithParam<short> {
protected:
    // The same seed gives the same picture, so several worlds can start out equal. At 16 bits the
    // spare top bit is random too.
    void fillNoise(TestWorld& w, unsigned seed) {
        std::mt19937 rng(seed);
        w.forEach([&](int h, int v) { w.setPx(h, v, GetParam() == 16 ? rng() & 0xFFFF : rng()); });
    }
    // Wide enough for column 1 plus 33 pixels, with columns 34 to 39 still left over on the right.
    static constexpr Rect kBounds{0, 0, 4, 40};
};

TEST_P(VectorTwins, EdgeMeasureIsTheSameAtEveryWidth) {
    for (int width = 1; width <= 33; ++width) {
        SCOPED_TRACE(testing::Message() << GetParam() << " bits, width " << width);
        TestWorld w(GetParam(), kBounds);
        ASSERT_TRUE(w.ok());
        fillNoise(w, unsigned(width));
        const Rect r{0, 1, 3, short(1 + width)};
        // Indexed by the vector flag: 0 is the plain path, 1 the vector path.
        long count[2], raw[2];
        float level[2], rawLevel[2];
        for (UInt8 sse : {UInt8(0), UInt8(1)}) {
            q7n::test::ScopedValue<UInt8> vector(gHasSSE, sse);
            count[sse] = getNoiseLevel(w.world(), r, &raw[sse]);
            level[sse] = getNoiseLevel_100(w.world(), r, &rawLevel[sse]);
        }
        EXPECT_EQ(count[1], count[0]);
        EXPECT_EQ(raw[1], raw[0]);
        // The levels are compared exactly, without a tolerance, because both paths must arrive at
        // the same sums.
        EXPECT_EQ(level[1], level[0]);
        EXPECT_EQ(rawLevel[1], rawLevel[0]);
        // Wider than one column: noise gives edges, so the comparison is not between zeros.
        if (width > 1) {
            EXPECT_GT(count[0], 0);
        }
    }
}

TEST_P(VectorTwins, ChannelPosterisingIsTheSameAtEveryWidthAndStaysInside) {
    struct Limits {
        short rl, rh, gl, gh, bl, bh;
    };
    // Ordinary bands, a different band per channel, and limits beyond the 5-bit scale.
    const Limits cases[] = {{11, 22, 11, 22, 11, 22}, {3, 9, 14, 20, 25, 30}, {-4, 40, 31, 31, -1, -1}};
    for (const Limits& c : cases)
        for (int width = 1; width <= 33; ++width) {
            SCOPED_TRACE(testing::Message()
                         << GetParam() << " bits, width " << width << ", red " << c.rl << ".." << c.rh);
            // The world named before is never given to the operator; it keeps the starting pixels
            // for the check outside the rectangle.
            TestWorld plain(GetParam(), kBounds), vector(GetParam(), kBounds), before(GetParam(), kBounds);
            ASSERT_TRUE(plain.ok() && vector.ok() && before.ok());
            for (TestWorld* w : {&plain, &vector, &before}) fillNoise(*w, unsigned(width + 100));
            // Leaves rows 0 and 3 free as well as the columns on both sides.
            const Rect r{1, 1, 3, short(1 + width)};
            for (UInt8 sse : {UInt8(0), UInt8(1)}) {
                q7n::test::ScopedValue<UInt8> guard(gHasSSE, sse);
                SSE_Poster(GetGWorldPixMap((sse ? vector : plain).world()), r, c.rl, c.rh, c.gl, c.gh, c.bl,
                           c.bh);
            }
            for (int v = kBounds.top; v < kBounds.bottom; ++v)
                for (int h = kBounds.left; h < kBounds.right; ++h) {
                    ASSERT_EQ(vector.px(h, v), plain.px(h, v)) << "at " << h << "," << v;
                    const bool inside = v >= r.top && v < r.bottom && h >= r.left && h < r.right;
                    // Only the plain result is compared with the starting pixels. The check above
                    // already made the vector result equal to it at this position.
                    if (!inside) {
                        ASSERT_EQ(plain.px(h, v), before.px(h, v)) << "at " << h << "," << v;
                    }
                }
        }
}

INSTANTIATE_TEST_SUITE_P(Depths, VectorTwins, ::testing::Values(short(16), short(32)),
                         [](const auto& p) { return "Depth" + std::to_string(p.param); });

// The one-colour operators, on a 16-bit image drawn from rows: 'c' the colour, '.' white,
// 'o' another colour.
class DotOperators : public ::testing::Test {
protected:
    // Rows shorter than the world leave the remaining pixels as they were.
    void draw(const std::vector<std::string>& rows) {
        for (int v = 0; v < int(rows.size()); ++v)
            for (int h = 0; h < int(rows[v].size()); ++h)
                w.setPx(h, v, rows[v][h] == 'c' ? kColour : rows[v][h] == 'o' ? 0x001Fu : 0x7FFFu);
    }
    std::string row(int v) const {
        std::string s;
        for (int h = 0; h < 7; ++h) {
            const std::uint32_t p = w.px(h, v);
            // Black reads as 'k', the mark left where the colour is erased. Anything unexpected
            // reads as '?', so a wrong colour cannot pass for one of the known ones.
            s += p == kColour ? 'c' : p == 0x7FFF ? '.' : p == 0x001F ? 'o' : p == 0 ? 'k' : '?';
        }
        return s;
    }
    PixMapHandle map() const { return GetGWorldPixMap(w.world()); }
    static constexpr std::uint32_t kColour = 0x7C00;
    TestWorld w{16, Rect{0, 0, 5, 7}};
};

TEST_F(DotOperators, DilateAndErodeWorkInsideTheInsetRectangle) {
    ASSERT_TRUE(w.ok());
    const Rect all{0, 0, 5, 7};
    draw({".......", ".......", "...c...", ".......", "......."});
    // The operator returns the number of pixels it painted: the eight neighbours of one dot.
    EXPECT_EQ(expandDot(map(), all, short(kColour)), 8);
    EXPECT_EQ(row(1), "..ccc..");
    EXPECT_EQ(row(2), "..ccc..");
    EXPECT_EQ(row(3), "..ccc..");
    EXPECT_EQ(row(0), ".......");

    draw({".......", ".......", "...c...", ".......", "......."});
    EXPECT_EQ(cutDot(map(), all, short(kColour)), 6); // eight differing neighbours
    EXPECT_EQ(row(2), "...k...");

    // Each pixel of a domino has seven differing neighbours.
    draw({".......", ".......", "..cc...", ".......", "......."});
    // Each erased pixel adds its differing neighbours less two: 8 - 2 = 6 for the single dot, and
    // twice 7 - 2 here. A pass reading its own results would see the first half already black and
    // reach 11, so the counting goes by the picture before erasing.
    EXPECT_EQ(cutDot(map(), all, short(kColour)), 10);
    EXPECT_EQ(row(2), "..kk...");
    // Two differing neighbours: kept (the centre of a full block with one white corner pixel).
    draw({"ccccccc", "ccccccc", "ccccccc", "ccccccc", "ccccccc"});
    // The two white pixels both touch (3, 2) and (3, 1), which therefore have two differing
    // neighbours; the other pixels of the colour inside have fewer.
    w.setPx(2, 1, 0x7FFF);
    w.setPx(4, 1, 0x7FFF);
    EXPECT_EQ(cutDot(map(), all, short(kColour)), 0);
    EXPECT_EQ(row(2), "ccccccc");

    // Black is erased to white.
    draw({".......", ".......", "...c...", ".......", "......."});
    // Replaces the dot by a black one. Erasing black to black would leave no trace, hence the
    // different result colour.
    w.setPx(3, 2, 0);
    EXPECT_EQ(cutDot(map(), all, 0), 6);
    EXPECT_EQ(w.px(3, 2), 0x7FFFu);

    draw({".......", ".......", ".c...c.", ".......", "......."});
    // Ten (pixel, neighbour) pairs; both lone pixels of the colour go black.
    EXPECT_EQ(expandAndCutDot(map(), all, short(kColour)), 10 - 2);
    EXPECT_EQ(row(2), ".kc.ck.");
    EXPECT_EQ(row(1), ".cc.cc.");
}

TEST_F(DotOperators, HorizontalAndVerticalPassesFollowTheRectanglesShape) {
    ASSERT_TRUE(w.ok());
    draw({".......", ".......", "...c...", ".......", "......."});
    Rect wide{0, 0, 5, 7};
    // The rectangle is 7 wide and 5 high, and in that case the dot grows up and down only.
    expandDotHV(map(), &wide, short(kColour));
    EXPECT_EQ(row(1), "...c...");
    EXPECT_EQ(row(3), "...c...");
    EXPECT_EQ(row(2), "...c...");
    draw({".......", ".......", "...c...", ".......", "......."});
    // This one is 5 by 5, and with equal sides the dot grows sideways.
    Rect tall{0, 1, 5, 6};
    expandDotHV(map(), &tall, short(kColour));
    EXPECT_EQ(row(2), "..ccc..");
    EXPECT_EQ(row(1), ".......");

    draw({".......", "...c...", "...c...", "...c...", "......."});
    cutDotHV(map(), &wide, short(kColour));
    // The middle pixel survives although the pixels above and below it both change. A pass from
    // top to bottom that read its own results would already find its upper neighbour gone.
    EXPECT_EQ(w.px(3, 2), kColour);           // both vertical neighbours the colour
    EXPECT_EQ(w.px(3, 1), ~kColour & 0x7FFF); // the complement
    EXPECT_EQ(w.px(3, 3), ~kColour & 0x7FFF);
}

TEST_F(DotOperators, HueAndKeyColour) {
    ASSERT_TRUE(w.ok());
    // Red is 10 everywhere, green grows with the column and blue with the row, so the distance
    // between channels can be read off the position.
    w.forEach([&](int h, int v) { w.setPx(h, v, std::uint32_t(10 << 10 | (10 + h) << 5 | (10 + v))); });
    Rect all{0, 0, 5, 7};
    // With a limit of 2, fields 10, 12 and 12 are kept, while a channel 3 away from red, as in
    // column 3 or row 3, turns the pixel black.
    rejectHuePix(map(), &all, 2);
    EXPECT_EQ(w.px(2, 2), std::uint32_t(10 << 10 | 12 << 5 | 12));
    EXPECT_EQ(w.px(3, 0), 0u);
    EXPECT_EQ(w.px(0, 3), 0u);
    // Works on the result of the call before. Only (0, 0) has the key colour exactly, so the other
    // 34 pixels take the replacement, including (1, 1) with 10, 11 and 11.
    keepKeyColor(map(), &all, short(10 << 10 | 10 << 5 | 10), 0x7FFF);
    EXPECT_EQ(w.px(0, 0), std::uint32_t(10 << 10 | 10 << 5 | 10));
    EXPECT_EQ(w.px(1, 1), 0x7FFFu);
    EXPECT_EQ(w.count(0x7FFF), 5 * 7 - 1);
}

} // namespace
