#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "imaging/fill/image_regions.h"
#include "imaging/fill/seed_fill.h"
#include "imaging/fill/tests/fill_world.h"
#include "platform/toolbox/memory.h"

using q7n::test::FillWorld;

namespace {

std::vector<short> words(RgnHandle r) {
    const Size n = GetHandleSize(reinterpret_cast<Handle>(r)) / 2;
    std::vector<short> w(static_cast<std::size_t>(n));
    std::memcpy(w.data(), *r, std::size_t(n) * 2);
    return w;
}

bool in(RgnHandle r, int h, int v) {
    return PtInRgn(Point{short(v), short(h)}, r);
}

struct Owned {
    explicit Owned(RgnHandle h) : r(h) {}
    ~Owned() {
        if (r) DisposeRgn(r);
    }
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    RgnHandle r;
};

// One pixel of each kind in a row; which of them each selector takes, at each depth.
TEST(BitMapToRegion, Selectors) {
    //                      white       black       red         dark        marked
    const UInt32 px16[] = {0x7FFF, 0x0000, 0x7C00, 0x0421, 0x8000 | 0x03E0};
    const UInt32 px32[] = {0xFFFFFFFFu, 0xFF000000u, 0xFFFF0000u, 0x00101F05u, 0x8000FF00u};
    struct Case {
        long sel;
        const char* take16;
        const char* take32;
    } cases[] = {
        {-1, "....#", "###.#"},
        {-2, ".####", ".####"},
        {-3, "..###", "..###"},
        {-4, ".....", ".#.#."},
        {0, ".#...", ".#..."},
        {0x7FFF, "#....", "#...."},
        // At 16 bits only the low word of an explicit colour counts: 0xFFFF0000 finds black.
        {0x7C00, "..#..", "....."},
        {long(0xFFFF0000u), ".#...", "..#.."},
    };
    for (short d : {short(16), short(32)}) {
        FillWorld w(d, Rect{0, 0, 1, 5});
        for (int h = 0; h < 5; ++h) w.set(h, 0, d == 16 ? px16[h] : px32[h]);
        for (const auto& c : cases) {
            Owned r(myBitMapToRegion(w.pm(), w.bounds, c.sel));
            ASSERT_NE(r.r, nullptr);
            const char* take = d == 16 ? c.take16 : c.take32;
            for (int h = 0; h < 5; ++h)
                EXPECT_EQ(in(r.r, h, 0), take[h] == '#')
                    << "depth " << d << " selector " << c.sel << " h " << h;
        }
    }
}

TEST(BitMapToRegion, RecordShapes) {
    struct Case {
        std::vector<std::string> pic;
        std::vector<short> record;
    } cases[] = {
        // Nothing selected: the empty region.
        {{"...", "..."}, {10, 0, 0, 0, 0}},
        // One pixel at (2, 1): a rectangle of one pixel.
        {{"....", "..#.", "...."}, {10, 1, 2, 2, 3}},
        // An L: rows at its top, where its width changes and one past its bottom.
        {{"#...", "#...", "###.", "...."},
         {10 + 2 * 13, 0, 0, 3, 3, 0, 0, 1, 0x7FFF, 2, 1, 3, 0x7FFF, 3, 0, 3, 0x7FFF, 0x7FFF}},
        // Touching the bottom row and the right edge: closes at v = bottom, h = right.
        {{"....", "..##", ".###"},
         {10 + 2 * 13, 1, 1, 3, 4, 1, 2, 4, 0x7FFF, 2, 1, 2, 0x7FFF, 3, 1, 4, 0x7FFF, 0x7FFF}},
    };
    for (const auto& c : cases) {
        FillWorld w(16, c.pic, 0, 0x7FFF);
        Owned r(myBitMapToRegion(w.pm(), w.bounds, 0));
        ASSERT_NE(r.r, nullptr);
        EXPECT_EQ(words(r.r), c.record) << c.pic[0];
    }
}

TEST(BitMapToRegion, RefusesEmptyRectAndTooManyWords) {
    FillWorld w(16, Rect{0, 0, 200, 200});
    EXPECT_EQ(myBitMapToRegion(w.pm(), Rect{5, 5, 5, 9}, 0), nullptr);
    // A grid of single dots toggles at every other column of every row: far beyond 16000 words.
    for (int v = 0; v < 200; ++v)
        for (int h = 0; h < 200; ++h) w.set(h, v, (h % 2 == 0 && v % 2 == 0) ? 0 : 0x7FFF);
    EXPECT_EQ(myBitMapToRegion(w.pm(), w.bounds, 0), nullptr);
    // A smaller part of it fits.
    Owned r(myBitMapToRegion(w.pm(), Rect{0, 0, 20, 20}, 0));
    ASSERT_NE(r.r, nullptr);
    EXPECT_TRUE(in(r.r, 2, 0));
    EXPECT_FALSE(in(r.r, 1, 0));
}

TEST(ImageRegions, Fill2RgnTakesTheGroupFillMarks) {
    for (short d : {short(16), short(32)}) {
        // At 32 bits an opaque pixel carries the mark: the ground has alpha 0.
        const UInt32 ink = 0, ground = d == 16 ? 0x7FFF : 0x00FFFFFFu;
        FillWorld w(d, {"......", ".##...", ".##...", "....#."}, ink, ground);
        CMyFillGroup g;
        Rect lim = w.bounds;
        g.SetUp(w.pm(), &lim, 0);
        g.SetUpFillColor(0, 0x1F);
        if (d == 16) {
            g.myFill16(1, 1);
        } else {
            g.myFill32(1, 1);
        }
        Owned r(Fill2Rgn(w.pm(), w.bounds));
        ASSERT_NE(r.r, nullptr);
        Rect b;
        GetRegionBounds(r.r, &b);
        EXPECT_EQ(b.top, 1);
        EXPECT_EQ(b.left, 1);
        EXPECT_EQ(b.bottom, 3);
        EXPECT_EQ(b.right, 3);
        EXPECT_FALSE(in(r.r, 4, 3));
        // Pic2Rgn: pixels equal to 0 (the unfilled one) and those not equal.
        Owned keep(Pic2RgnThisColor(w.pm(), w.bounds, 0));
        Owned reject(Pic2RgnRejectColor(w.pm(), w.bounds, 0));
        EXPECT_TRUE(in(keep.r, 4, 3));
        EXPECT_FALSE(in(keep.r, 1, 1));
        EXPECT_FALSE(in(reject.r, 4, 3));
        EXPECT_TRUE(in(reject.r, 0, 0));
    }
}

TEST(ImageRegions, AndAndNeg) {
    Owned a(NewRgn()), b(NewRgn()), res(NewRgn());
    SetRectRgn(a.r, 0, 0, 10, 10);
    SetRectRgn(b.r, 20, 20, 30, 30);
    SetRectRgn(res.r, 1, 1, 2, 2);
    AndRgn(a.r, b.r, res.r);
    EXPECT_TRUE(EmptyRgn(res.r));
    SetRectRgn(b.r, 5, 5, 15, 15);
    AndRgn(a.r, b.r, res.r);
    Owned want(NewRgn());
    SetRectRgn(want.r, 5, 5, 10, 10);
    EXPECT_TRUE(EqualRgn(res.r, want.r));

    Owned e(NewRgn());
    NegRgn(e.r, Rect{2, 3, 6, 9});
    SetRectRgn(want.r, 3, 2, 9, 6);
    EXPECT_TRUE(EqualRgn(e.r, want.r));
    // A hole in a frame: negating over the rectangle gives the hole back.
    Owned hole(NewRgn());
    SetRectRgn(hole.r, 4, 4, 6, 6);
    NegRgn(hole.r, Rect{0, 0, 10, 10});
    EXPECT_FALSE(in(hole.r, 4, 4));
    EXPECT_TRUE(in(hole.r, 0, 0));
    NegRgn(hole.r, Rect{0, 0, 10, 10});
    SetRectRgn(want.r, 4, 4, 6, 6);
    EXPECT_TRUE(EqualRgn(hole.r, want.r));
}

TEST(ImageRegions, CheckRgnFormat) {
    Owned r(NewRgn());
    SetRectRgn(r.r, 0, 0, 4, 4);
    EXPECT_EQ(checkRgnFormat(r.r, 0), 0);
    EXPECT_EQ(checkRgnFormat(r.r, 1), 0);
    EXPECT_EQ(checkRgnFormat(nullptr, 1), 0);
    SetHandleSize(reinterpret_cast<Handle>(r.r), 24);
    const UInt16 two = 2;
    const UInt32 len = 24;
    std::memcpy(*r.r, &two, 2);
    std::memcpy(reinterpret_cast<UInt8*>(*r.r) + 4, &len, 4);
    EXPECT_EQ(checkRgnFormat(r.r, 1), 2);
    EXPECT_EQ(checkRgnFormat(r.r, 0), 0);
}

TEST(ImageRegions, MapRgn) {
    Owned r(NewRgn()), want(NewRgn());
    SetRectRgn(r.r, 2, 2, 4, 4);
    Rect from{0, 0, 10, 10}, to{5, 20, 15, 30};
    myMapRgn(r.r, &from, &to);
    SetRectRgn(want.r, 22, 7, 24, 9);
    EXPECT_TRUE(EqualRgn(r.r, want.r));
    // Twice the size: every pixel becomes two by two.
    SetRectRgn(r.r, 2, 2, 4, 4);
    Rect big{0, 0, 20, 20};
    myMapRgn(r.r, &from, &big);
    SetRectRgn(want.r, 4, 4, 8, 8);
    EXPECT_TRUE(EqualRgn(r.r, want.r));
}

class ShavePattern : public ::testing::TestWithParam<UInt8> {};

TEST_P(ShavePattern, RemovesTheCentre) {
    const UInt8 p = GetParam();
    const UInt16 col = 0x7C00, ground = 0x001F;
    FillWorld w(16, Rect{0, 0, 5, 5});
    w.fill(ground);
    static constexpr int kSteps[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0},
                                         {1, 0},   {-1, 1}, {0, 1},  {1, 1}};
    w.set(2, 2, col);
    for (int i = 0; i < 8; ++i)
        if (p & (0x80 >> i)) w.set(2 + kSteps[i][0], 2 + kSteps[i][1], col);
    const short n = Shave(w.w, short(col), Rect{1, 1, 4, 4});
    EXPECT_EQ(w.get(2, 2), 0u);
    EXPECT_GE(n, 1);
}

INSTANTIATE_TEST_SUITE_P(All16, ShavePattern,
                         ::testing::Values(0x42, 0x18, 0x81, 0x24, 0x07, 0xE0, 0x94, 0x29, 0x82, 0x22, 0x44,
                                           0x41, 0x30, 0x11, 0x88, 0x0C));

TEST(Shave, KeepsOtherShapesFillsHolesAndSkipsDeepPorts) {
    const UInt16 col = 0x7C00, ground = 0x001F;
    // A solid block: no pixel's neighbourhood is a listed pattern, so all stay.
    FillWorld w(16, {".....", ".###.", ".###.", ".###.", "....."}, col, ground);
    EXPECT_EQ(Shave(w.w, short(col), w.bounds), 0);
    EXPECT_EQ(w.countOf(col), 9);
    // A hole with eight coloured neighbours takes the colour.
    FillWorld hole(16, {".....", ".###.", ".#.#.", ".###.", "....."}, col, ground);
    Shave(hole.w, short(col), hole.bounds);
    EXPECT_EQ(hole.get(2, 2), col);
    FillWorld deep(32, Rect{0, 0, 4, 4});
    EXPECT_EQ(Shave(deep.w, 0, deep.bounds), 0);
}

} // namespace
