// Histogram and character binarisation: thresholds, the offset along the kept list, flat lines
// and the diagonal passes, at both depths; the channel stretch and the sort comparators.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <vector>

#include "imaging/filters/binarise.h"
#include "imaging/pixels/pixels.h"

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

} // namespace
