/*
 * Checks the smoothing filters that keep edges sharp, and the noise measures and region table that
 * go with them. hiClassGrade5 needs a blur at 32 bits, so its tests install boxBlur5 through a
 * BlurGuard, which has to live as long as the calls that use it. paint draws grey pictures and
 * levelOf reads them back. Results are compared with hand-worked levels, with a direct computation
 * of the window means, or with a second run that must give the same bytes: on a cut-out picture,
 * on a fresh thread, or with the vector flag off.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "imaging/filters/grade.h"
#include "imaging/filters/hi_class_grade.h"
#include "imaging/pixels/tests/noise_world.h"
#include "platform/system/system_globals.h"
#include "tests/support/scoped_value.h"

using q7n::test::NoiseWorld;

namespace hi_class_test {
namespace {

// A stand-in for the matching library's blur: the 5 x 5 mean with edges repeated, rounded down.
int boxBlur5(vImage_Buffer* b, int) {
    // The blur writes into its own input, so the sums read from a copy; otherwise later pixels
    // would average values already blurred. The copy keeps the row length, padding included, so
    // the same offsets serve both.
    std::vector<UInt8> src(static_cast<UInt8*>(b->data),
                           static_cast<UInt8*>(b->data) + b->height * b->rowBytes);
    const int w = int(b->width), h = int(b->height);
    for (int v = 0; v < h; ++v)
        for (int x = 0; x < w; ++x)
            for (int c = 1; c < 4; ++c) {
                int s = 0;
                for (int dv = -2; dv <= 2; ++dv)
                    for (int dh = -2; dh <= 2; ++dh) {
                        // Clamping repeats the border pixels, so each sum has 25 terms even in a
                        // corner and a flat area keeps its level: 25 * 140 / 25 = 140.
                        int vv = std::clamp(v + dv, 0, h - 1), hh = std::clamp(x + dh, 0, w - 1);
                        s += src[std::size_t(vv) * b->rowBytes + std::size_t(hh) * 4 + std::size_t(c)];
                    }
                static_cast<UInt8*>(
                    b->data)[std::size_t(v) * b->rowBytes + std::size_t(x) * 4 + std::size_t(c)] =
                    UInt8(s / 25);
            }
    return 0;
}

// The blur for the scope of a test; without one, the blur's "not configured" answer.
struct BlurGuard {
    // With a function only the blur hook is replaced; with nullptr the whole set of hooks goes
    // back to its defaults.
    explicit BlurGuard(int (*k)(vImage_Buffer*, int)) {
        if (k)
            q7n::filters::gradeHooks().vImageBlur = k;
        else
            q7n::filters::gradeHooks() = q7n::filters::GradeHooks{};
    }
    // Members are constructed before the constructor's body runs, so this scope is already open
    // when the body changes the hooks. Moving the change into an earlier initialiser would break
    // that order.
    q7n::hooks::Hooks<q7n::filters::GradeHooks>::Scoped restore;
};

// One level goes into all three channels, and it must fit the depth. At 32 bits the multiplication
// copies the byte: 140 is 0x8C and becomes 0x8C8C8C, below an alpha of 255.
void paint(const NoiseWorld& w, auto levelAt) {
    for (int v = w.bounds().top; v < w.bounds().bottom; ++v)
        for (int h = w.bounds().left; h < w.bounds().right; ++h) {
            int l = levelAt(h, v);
            if (GetPixDepth(w.pm()) == 16)
                store16(w.at(h, v), UInt16(l << 10 | l << 5 | l));
            else
                store32(w.at(h, v), 0xFF000000u | UInt32(l) * 0x010101u);
        }
}

// One channel is enough for pictures that are grey; at 16 bits it is the lowest field, at 32 bits
// the byte after alpha.
int levelOf(const NoiseWorld& w, int h, int v) {
    return GetPixDepth(w.pm()) == 16 ? load16(w.at(h, v)) & 31 : w.at(h, v)[1];
}

} // namespace
} // namespace hi_class_test

using namespace hi_class_test;

TEST(HiClassGrade5, UniformIsUnchanged) {
    BlurGuard blur(boxBlur5);
    for (short depth : {16, 32}) {
        NoiseWorld w(depth, Rect{0, 0, 10, 12}, 1);
        // Comparing all the bytes afterwards also covers the margin around r.
        paint(w, [&](int, int) { return depth == 16 ? 17 : 140; });
        auto before = w.bytes();
        Rect r{1, 2, 9, 11};
        hiClassGrade5(w.pm(), &r);
        EXPECT_EQ(w.bytes(), before) << depth;
    }
}

TEST(HiClassGrade5, PixelsBesideAStepKeepTheirOwnSide) {
    BlurGuard blur(boxBlur5);
    struct Case {
        short depth;
        int dark, bright;
    } cases[] = {{16, 5, 25}, {32, 40, 200}};
    for (auto c : cases) {
        NoiseWorld w(c.depth, Rect{0, 0, 12, 16}, 1);
        paint(w, [&](int h, int) { return h < 8 ? c.dark : c.bright; });
        Rect r{0, 0, 12, 16};
        hiClassGrade5(w.pm(), &r);
        // At 32 bits the levels may shift but not cross the middle, here 120. The blur alone gives
        // column 7 three dark and two bright columns, (3 * 40 + 2 * 200) / 5 = 104, and column 8
        // gets (2 * 40 + 3 * 200) / 5 = 136.
        const int mid = (c.dark + c.bright) / 2;
        for (int v = 0; v < 12; ++v)
            for (int h = 0; h < 16; ++h) {
                int l = levelOf(w, h, v);
                if (c.depth == 16) {
                    // The 3 x 3 mean is pure two columns from the step; those are the quietest.
                    ASSERT_EQ(l, h < 8 ? c.dark : c.bright) << h << "," << v;
                } else {
                    ASSERT_TRUE(h < 8 ? l < mid : l > mid) << h << "," << v << " = " << l;
                }
            }
    }
}

TEST(HiClassGrade5, OnlyTheRectangleIsReadOrWritten) {
    // The rectangle of a larger noisy world gives what a world of exactly its pixels gives.
    BlurGuard blur(boxBlur5);
    for (short depth : {16, 32}) {
        NoiseWorld big(depth, Rect{0, 0, 14, 15}, 3), ref(depth, Rect{0, 0, 14, 15}, 3);
        Rect r{3, 4, 11, 13};
        // The small world has r itself as its bounds, so the same coordinates address the same
        // pixel in both. Its own noise does not matter, as the loop below replaces it.
        NoiseWorld small(depth, r, 9);
        const std::size_t bpp = std::size_t(depth / 8);
        for (int v = r.top; v < r.bottom; ++v)
            std::memcpy(small.at(r.left, v), big.at(r.left, v), std::size_t(r.right - r.left) * bpp);
        hiClassGrade5(big.pm(), &r);
        Rect all = r;
        hiClassGrade5(small.pm(), &all);
        for (int v = 0; v < 14; ++v)
            for (int h = 0; h < 15; ++h) {
                bool in = v >= r.top && v < r.bottom && h >= r.left && h < r.right;
                // A filter that looked past r would meet noise in the big world but a border in
                // the small one, and the two would part. Outside r the big world must still equal
                // its untouched twin.
                ASSERT_EQ(std::memcmp(big.at(h, v), in ? small.at(h, v) : ref.at(h, v), bpp), 0)
                    << depth << " at " << h << "," << v;
            }
    }
}

TEST(HiClassGrade5, WithoutABlurThe32BitFormChangesNothing) {
    BlurGuard blur(nullptr);
    NoiseWorld w(32, Rect{0, 0, 6, 6}, 5);
    auto before = w.bytes();
    Rect r{0, 0, 6, 6};
    // With no blur to rely on, the filter must give up without leaving a partly smoothed picture
    // behind.
    hiClassGrade5(w.pm(), &r);
    EXPECT_EQ(w.bytes(), before);
}

// The scratch memory kept on the thread between calls changes nothing: a world smoothed after
// larger and differently shaped worlds (whose stale values lie in the kept blocks) gives the bytes
// that a fresh thread gives, with the vector forms and with the plain ones.
TEST(HiClassGrade5, KeptScratchGivesTheBytesOfAFreshThread) {
    BlurGuard blur(boxBlur5);
    const Rect bounds{0, 0, 37, 41};
    const Rect r{2, 3, 35, 40};
    for (Boolean sse : {Boolean(1), Boolean(0)}) {
        q7n::test::ScopedValue guard(gHasSSE, sse);
        std::vector<UInt8> fresh;
        // A new thread has made no earlier call, so no kept scratch exists there. Joining at once
        // means that fresh is complete before it is compared below.
        std::thread([&] {
            NoiseWorld w(32, bounds, 7);
            hiClassGrade5(w.pm(), &r);
            fresh = w.bytes();
        }).join();
        // One earlier picture is larger both ways, one is wider but lower, and one is smaller than
        // the picture under test, so kept blocks are met with too much room, another row length
        // and too little room.
        for (const Rect other : {Rect{0, 0, 60, 90}, Rect{0, 0, 9, 130}, Rect{0, 0, 5, 5}}) {
            NoiseWorld before(32, other, 11);
            const Rect all = other;
            hiClassGrade5(before.pm(), &all);
            NoiseWorld w(32, bounds, 7);
            hiClassGrade5(w.pm(), &r);
            EXPECT_EQ(w.bytes(), fresh)
                << "sse " << int(sse) << " after " << other.right << " x " << other.bottom;
        }
    }
}

TEST(NoiseTrend, BothFormsFollowTheWindowMean) {
    // 32-bit buffers over noise worlds, radius 1 and 2, with and without the vector path; entries
    // outside the rectangle all ones.
    for (UInt8 sse : {UInt8(0), detectSSE()})
        for (int radius : {1, 2}) {
            q7n::test::ScopedValue guard(gHasSSE, sse);
            NoiseWorld s(32, Rect{0, 0, 9, 11}, 7), b(32, Rect{0, 0, 9, 11}, 8);
            // vImage_Buffer takes the height before the width: 9 rows of 11 pixels.
            vImage_Buffer sb{(**s.pm()).baseAddr, 9, 11, std::size_t(s.rowBytes())};
            vImage_Buffer bb{(**b.pm()).baseAddr, 9, 11, std::size_t(b.rowBytes())};
            Rect r{1, 2, 8, 10};
            UInt32* t = vImageNoiseTrend(&sb, &bb, &r, radius);
            ASSERT_NE(t, nullptr);
            for (int v = 0; v < 9; ++v)
                for (int h = 0; h < 11; ++h) {
                    UInt32 want = UINT32_MAX;
                    if (v >= r.top && v < r.bottom && h >= r.left && h < r.right) {
                        // The pixel of b at the centre is compared with each pixel of s in the
                        // window, clipped to r. The squares of three channels are added, but n
                        // counts pixels: a difference of 2 in each channel throughout gives 12,
                        // not 4.
                        long sum = 0, n = 0;
                        for (int vv = std::max<int>(r.top, v - radius);
                             vv <= std::min<int>(r.bottom - 1, v + radius); ++vv)
                            for (int hh = std::max<int>(r.left, h - radius);
                                 hh <= std::min<int>(r.right - 1, h + radius); ++hh, ++n)
                                for (int c = 1; c < 4; ++c)
                                    sum +=
                                        (b.at(h, v)[c] - s.at(hh, vv)[c]) * (b.at(h, v)[c] - s.at(hh, vv)[c]);
                        want = UInt32(sum / n);
                    }
                    // The table has one entry per pixel of the buffer, row after row, 11 to a row
                    // and without padding, not just the entries of r.
                    ASSERT_EQ(t[v * 11 + h], want)
                        << radius << " sse " << int(sse) << " at " << h << "," << v;
                }
            // The table belongs to the caller, who releases it with free.
            std::free(t);
        }
    // 16-bit: 5 x 5 windows.
    NoiseWorld s(16, Rect{0, 0, 8, 8}, 1), b(16, Rect{0, 0, 8, 8}, 2), o(16, Rect{0, 0, 8, 8}, 3),
        ref(16, Rect{0, 0, 8, 8}, 3);
    Rect r{1, 1, 7, 8};
    getNoiseTrend(s.pm(), b.pm(), o.pm(), &r);
    // k runs from 0 for the top field to 2 for the lowest, with shifts of 10, 5 and 0.
    auto c5 = [](UInt16 w, int k) { return (w >> (10 - 5 * k)) & 31; };
    for (int v = 0; v < 8; ++v)
        for (int h = 0; h < 8; ++h) {
            if (!(v >= r.top && v < r.bottom && h >= r.left && h < r.right)) {
                ASSERT_EQ(load16(o.at(h, v)), load16(ref.at(h, v)));
                continue;
            }
            long sum = 0, n = 0;
            for (int vv = std::max<int>(r.top, v - 2); vv <= std::min<int>(r.bottom - 1, v + 2); ++vv)
                for (int hh = std::max<int>(r.left, h - 2); hh <= std::min<int>(r.right - 1, h + 2);
                     ++hh, ++n)
                    for (int k = 0; k < 3; ++k) {
                        int d = c5(load16(b.at(h, v)), k) - c5(load16(s.at(hh, vv)), k);
                        sum += d * d;
                    }
            // The mean is stored as a plain number in the 16-bit pixel, not as a colour. It is at
            // most 3 * 31 * 31 = 2883, so it fits.
            ASSERT_EQ(load16(o.at(h, v)), UInt16(sum / n)) << h << "," << v;
        }
}

TEST(NineRegions, TableHoldsTheNamedShapes) {
    // (row, column) members of each region in the table's order.
    struct Shape {
        const char* name;
        std::vector<std::pair<int, int>> members;
    };
    const std::vector<Shape> shapes = {
        {"up", {{-2, -1}, {-2, 0}, {-2, 1}, {-1, -1}, {-1, 0}, {-1, 1}, {0, 0}}},
        {"down", {{2, -1}, {2, 0}, {2, 1}, {1, -1}, {1, 0}, {1, 1}, {0, 0}}},
        {"left", {{-1, -2}, {0, -2}, {1, -2}, {-1, -1}, {0, -1}, {1, -1}, {0, 0}}},
        {"right", {{-1, 2}, {0, 2}, {1, 2}, {-1, 1}, {0, 1}, {1, 1}, {0, 0}}},
        {"up-left", {{-2, -1}, {-2, -2}, {-1, 0}, {-1, -1}, {-1, -2}, {0, 0}, {0, -1}}},
        {"up-right", {{-2, 1}, {-2, 2}, {-1, 0}, {-1, 1}, {-1, 2}, {0, 0}, {0, 1}}},
        {"down-left", {{2, -1}, {2, -2}, {1, 0}, {1, -1}, {1, -2}, {0, 0}, {0, -1}}},
        {"down-right", {{2, 1}, {2, 2}, {1, 0}, {1, 1}, {1, 2}, {0, 0}, {0, 1}}},
        {"centre", {{-1, -1}, {-1, 0}, {-1, 1}, {0, -1}, {0, 0}, {0, 1}, {1, -1}, {1, 0}, {1, 1}}},
    };
    for (int k = 0; k < 9; ++k) {
        short want[25] = {};
        // Offsets run from -2 to 2 and become a cell of a 5 x 5 grid stored by rows: (-2, -1) is
        // cell 1 and the pixel itself, (0, 0), is cell 12. Cells not listed stay 0, so an extra
        // member in the table fails as surely as a missing one.
        for (auto [dv, dh] : shapes[std::size_t(k)].members) want[(dv + 2) * 5 + dh + 2] = 1;
        for (int i = 0; i < 25; ++i)
            EXPECT_EQ(patternHiGra3[k][i], want[i]) << shapes[std::size_t(k)].name << " cell " << i;
    }
}

TEST(NineRegions, UniformGivesTheCentreMeanAndOtherDepthsAreLeft) {
    using Op = void (*)(PixMapHandle, const Rect*);
    // The casts give the list one element type, so the three forms can share the loop.
    for (Op op : {Op(hiClassGrade), Op(hiClassGrade2), Op(hiClassGrade3)}) {
        NoiseWorld w(16, Rect{0, 0, 7, 7}, 1);
        paint(w, [](int, int) { return 13; });
        // The rectangle is the whole picture, so corners and sides, where regions reach past the
        // border, must hold the level as well.
        Rect r{0, 0, 7, 7};
        op(w.pm(), &r);
        for (int v = 0; v < 7; ++v)
            for (int h = 0; h < 7; ++h) ASSERT_EQ(load16(w.at(h, v)), UInt16(13 << 10 | 13 << 5 | 13));
        NoiseWorld d(32, Rect{0, 0, 7, 7}, 2);
        auto before = d.bytes();
        op(d.pm(), &r);
        EXPECT_EQ(d.bytes(), before);
    }
}

TEST(NineRegions, AFlatSideWinsBesideAnEdge) {
    // A vertical step (dark 4 left of column 4, bright 28 from it): beside the step the flat
    // region on the pixel's own side has spread 0, so the pixel keeps its level exactly; the
    // rows next to the step keep their side under all three forms.
    using Op = void (*)(PixMapHandle, const Rect*);
    for (Op op : {Op(hiClassGrade), Op(hiClassGrade2), Op(hiClassGrade3)}) {
        NoiseWorld w(16, Rect{0, 0, 9, 9}, 1);
        paint(w, [](int h, int) { return h < 4 ? 4 : 28; });
        Rect r{0, 0, 9, 9};
        op(w.pm(), &r);
        // Even columns 3 and 4, which touch the step, must show no mixed level. Reading the lowest
        // field is enough for a grey picture.
        for (int v = 0; v < 9; ++v)
            for (int h = 0; h < 9; ++h) ASSERT_EQ(load16(w.at(h, v)) & 31, h < 4 ? 4 : 28) << h << "," << v;
    }
}

TEST(HiClassGrade5, VectorAndPlainChoicesGiveTheSameBytes) {
    BlurGuard blur(boxBlur5);
    // The widths are 19, 7, 14 and 19, none a multiple of four. The last rectangle has two rows,
    // fewer than the blur's five, so the blur repeats border rows there.
    for (Rect r : {Rect{0, 0, 13, 19}, Rect{2, 1, 12, 8}, Rect{4, 4, 7, 18}, Rect{0, 0, 2, 19}})
        for (unsigned seed : {1u, 2u}) {
            NoiseWorld plain(32, Rect{0, 0, 13, 19}, seed), vec(32, Rect{0, 0, 13, 19}, seed);
            {
                q7n::test::ScopedValue guard(gHasSSE, UInt8(0));
                hiClassGrade5(plain.pm(), &r);
            }
            {
                q7n::test::ScopedValue guard(gHasSSE, detectSSE());
                hiClassGrade5(vec.pm(), &r);
            }
            ASSERT_EQ(plain.bytes(), vec.bytes())
                << r.top << "," << r.left << "," << r.bottom << "," << r.right;
        }
}

TEST(NineRegions, EqualSpreadsGoToTheLaterRegionOfEachOrder) {
    // Around the centre of a 5 x 5 grey picture the right and the down regions have the same
    // smallest spread (1800) with means 11 and 9; every other region is far noisier. The round
    // order (... right, down-right, down ...) ends on down, the table order (... down, left,
    // right ...) on right.
    // clang-format off
    const int grey[5][5] = {
        { 0, 31,  0, 31,  0},
        {31,  0, 31, 10, 10},
        { 0, 31, 10, 10, 17},
        { 0, 10, 10, 10, 10},
        {31, 10,  3, 10,  0},
    };
    // clang-format on
    struct Case {
        // Six of the seven pixels in the right region are 10 and one is 17: sum 77, mean 11. In
        // the down region the odd one is 3: sum 63, mean 9. Both have squared deviations of 6 * 1
        // + 36 = 42 per channel, so the order of the search alone decides.
        void (*op)(PixMapHandle, const Rect*);
        int want;
    } cases[] = {{hiClassGrade, 9}, {hiClassGrade2, 11}};
    // If the first of two equal regions were kept instead of the later one, both expected values
    // would change places.
    for (auto c : cases) {
        NoiseWorld w(16, Rect{0, 0, 5, 5}, 1);
        paint(w, [&](int h, int v) { return grey[v][h]; });
        Rect r{0, 0, 5, 5};
        c.op(w.pm(), &r);
        EXPECT_EQ(load16(w.at(2, 2)), UInt16(c.want << 10 | c.want << 5 | c.want)) << c.want;
    }
}
