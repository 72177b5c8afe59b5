#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "checks/learndiff/learndiff_matching.h"
#include "imaging/pixels/float_worlds.h"
#include "imaging/pixels/pixels.h"
#include "tests/support/pool_guard.h"

using q7n::test::PoolOf;

namespace {

// A reproducible scene: every byte of every place its own noise value.
UInt8 scene(int x, int y, int channel) {
    std::uint32_t s =
        std::uint32_t(x) * 73856093u ^ std::uint32_t(y) * 19349663u ^ std::uint32_t(channel) * 83492791u;
    s ^= s >> 13;
    s *= 0x5bd1e995u;
    s ^= s >> 15;
    return UInt8(s);
}

// A picture of the scene as seen through a frame moved by (dh, dv): pixel (x, y) shows scene place
// (x + dh, y + dv). A flat picture shows the value `flat` in every byte except in `noisy`.
struct Picture {
    int dh = 0, dv = 0;
    bool flat = false;
    Rect noisy{0, 0, 0, 0};
    UInt8 value(int x, int y, int c) const {
        Point p{short(y), short(x)};
        if (flat && !PtInRect(p, &noisy)) return 90;
        return scene(x + dh, y + dv, c);
    }
};

struct World {
    World(bool isFloat, short width, short height, const Picture& pic) {
        const Rect image{0, 0, height, width};
        if (isFloat)
            EXPECT_EQ(NewFloatGWorld(&w, &image), noErr);
        else
            EXPECT_EQ(NewGWorld(&w, 32, &image, nullptr, nullptr, 0), noErr);
        PixMapHandle pm = GetGWorldPixMap(w);
        auto* base = reinterpret_cast<UInt8*>((**pm).baseAddr);
        for (int y = 0; y < height; ++y) {
            UInt8* row = base + std::ptrdiff_t(y) * (**pm).rowBytes;
            for (int x = 0; x < width; ++x) {
                if (isFloat) {
                    auto* f = reinterpret_cast<float*>(row + 12 * x);
                    for (int c = 0; c < 3; ++c) f[c] = float(pic.value(x, y, c)) / 8.0f;
                } else {
                    for (int c = 0; c < 4; ++c) row[4 * x + c] = pic.value(x, y, c);
                }
            }
        }
    }
    ~World() { DisposeGWorld(w); }
    World(const World&) = delete;
    World& operator=(const World&) = delete;
    GWorldPtr w = nullptr;
};

Point displacement(Point base, Point offset) {
    return Point{short(offset.v - base.v), short(offset.h - base.h)};
}

constexpr short kWidth = 200, kHeight = 160;

// The search finds the frame's movement, coarse then fine, and with a window one row high only the
// fine stage runs: its nine candidates lie around (1, 1), so the movement is found there.
TEST(LearnDiffMatching, FindsTheMovement) {
    struct Case {
        bool isFloat;
        Point width;
        int dh, dv;
    } cases[] = {
        {false, {32, 32}, 6, -4}, {true, {32, 32}, 6, -4}, {false, {32, 32}, -10, 8},
        {false, {1, 32}, -15, 1}, {true, {1, 32}, -15, 1}, {false, {1, 32}, -16, 0},
    };
    Rect rects[] = {{40, 40, 120, 160}, {10, 20, 30, 60}};
    for (const auto& c : cases) {
        World learned(c.isFloat, kWidth, kHeight, Picture{});
        World target(c.isFloat, kWidth, kHeight, Picture{c.dh, c.dv});
        Point base{-1, -1}, offset{-1, -1};
        AutoRectsMatching(learned.w, target.w, rects, 2, c.width, &base, &offset);
        EXPECT_EQ(base.v, c.width.v / 2) << c.dh << "," << c.dv;
        EXPECT_EQ(base.h, c.width.h / 2) << c.dh << "," << c.dv;
        const Point d = displacement(base, offset);
        EXPECT_EQ(d.h, c.dh) << "float " << c.isFloat << " width " << c.width.v;
        EXPECT_EQ(d.v, c.dv) << "float " << c.isFloat << " width " << c.width.v;
    }
}

// Pictures alike everywhere give every candidate the same sum: the first one of the fine stage
// wins, (0, 0) for a coarse winner (0, 0); with no rectangles as well.
TEST(LearnDiffMatching, EqualSumsKeepTheFirst) {
    Picture flat;
    flat.flat = true;
    for (bool isFloat : {false, true})
        for (unsigned short count : {0, 1}) {
            World learned(isFloat, kWidth, kHeight, flat);
            World target(isFloat, kWidth, kHeight, flat);
            Rect rects[] = {{40, 40, 120, 160}};
            Point base, offset{-1, -1};
            AutoRectsMatching(learned.w, target.w, rects, count, Point{32, 32}, &base, &offset);
            EXPECT_EQ(offset.v, 0) << isFloat << " " << count;
            EXPECT_EQ(offset.h, 0) << isFloat << " " << count;
        }
}

// A rectangle at the image's edge has nothing to compare at candidates that move it off the image;
// those candidates must not win over the true one, whatever the other rectangles measure there.
TEST(LearnDiffMatching, ACandidatePartlyOutsideNeverWins) {
    const Rect edgeRight{40, kWidth - 3, 60, kWidth};
    const Rect edgeBottom{kHeight - 3, 50, kHeight, 90};
    const Rect flatMiddle{60, 60, 100, 120};
    struct Case {
        std::vector<Rect> rects;
        Rect noisy;
    } cases[] = {
        {{edgeRight}, edgeRight},
        {{flatMiddle, edgeRight}, edgeRight},
        {{edgeBottom, flatMiddle}, edgeBottom},
    };
    for (bool isFloat : {false, true})
        for (auto& c : cases) {
            Picture pic;
            pic.flat = true;
            pic.noisy = c.noisy;
            World learned(isFloat, kWidth, kHeight, pic);
            World target(isFloat, kWidth, kHeight, pic);
            Point base, offset;
            AutoRectsMatching(learned.w, target.w, c.rects.data(),
                              static_cast<unsigned short>(c.rects.size()), Point{32, 32}, &base, &offset);
            const Point d = displacement(base, offset);
            EXPECT_EQ(d.h, 0) << "float " << isFloat << " rects " << c.rects.size();
            EXPECT_EQ(d.v, 0) << "float " << isFloat << " rects " << c.rects.size();
        }
}

// The exact mean over the area: the same value on the calling thread and banded over any number of
// tasks, also for heights that do not divide and widths that are no multiple of four pixels.
TEST(LearnDiffMatching, MeasureIsTheExactMeanForAnyBanding) {
    World a(false, kWidth, kHeight, Picture{});
    World b(false, kWidth, kHeight, Picture{3, 1});
    const Rect areas[] = {{0, 0, kHeight, kWidth}, {5, 7, 158, 44}, {1, 3, 84, 196}, {20, 20, 21, 23}};
    for (const Rect& r : areas) {
        std::uint64_t sum = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                for (int c = 0; c < 4; ++c)
                    sum += std::uint64_t(std::abs(int(scene(x, y, c)) - int(scene(x + 3, y + 1, c))));
        const float expected = float(double(sum) / (double(r.right - r.left) * double(r.bottom - r.top)));
        for (int tasks : {1, 2, 3, 8}) {
            PoolOf pool(tasks);
            EXPECT_EQ(MP_CalcMatchingRectValue(a.w, b.w, r, r), expected)
                << "tasks " << tasks << " height " << r.bottom - r.top;
        }
    }
}

// Areas reaching past a world are measured over their part inside, pixel against its counterpart.
TEST(LearnDiffMatching, MeasureClipsBothAreasTogether) {
    World a(false, kWidth, kHeight, Picture{});
    World b(false, kWidth, kHeight, Picture{});
    // The same scene places, one area cut by the left edge of a: still a perfect match.
    EXPECT_EQ(MP_CalcMatchingRectValue(a.w, b.w, Rect{10, -5, 30, 20}, Rect{10, -5, 30, 20}), 0.0f);
    World moved(false, kWidth, kHeight, Picture{2, 0});
    EXPECT_EQ(MP_CalcMatchingRectValue(a.w, moved.w, Rect{10, -5, 30, 20}, Rect{10, -7, 30, 18}), 0.0f);
    EXPECT_EQ(MP_CalcMatchingRectValue(a.w, b.w, Rect{10, 300, 30, 320}, Rect{10, 0, 30, 20}), 0.0f);
}

TEST(LearnDiffMatching, FloatMeasurePlacesInside) {
    World learned(true, kWidth, kHeight, Picture{});
    World target(true, kWidth, kHeight, Picture{4, -2});
    const Rect r{30, 30, 90, 120};
    struct Case {
        short hShift, vShift;
        bool zero;
    } cases[] = {{16 + 4, 16 - 2, true}, {16, 16, false}};
    for (const auto& c : cases) {
        const float v = FloatGWorld_CalcMatchingRectValue(learned.w, target.w, r, 16, 16, c.hShift, c.vShift);
        EXPECT_EQ(v == 0.0f, c.zero) << v;
        EXPECT_LT(v, q7n::learndiff::kNoOverlapValue);
    }
    // Outside the image, or moved off it altogether.
    EXPECT_EQ(FloatGWorld_CalcMatchingRectValue(learned.w, target.w, Rect{0, 300, 10, 320}, 0, 0, 0, 0),
              q7n::learndiff::kNoOverlapValue);
    EXPECT_EQ(FloatGWorld_CalcMatchingRectValue(learned.w, target.w, Rect{0, 0, 10, 10}, 0, 0, 250, 0),
              q7n::learndiff::kNoOverlapValue);
}

// One rectangle as wide as the image is aligned over the whole image; both points non-negative,
// and the movement agrees with the search over rectangles.
TEST(LearnDiffMatching, WholeImageByPositionAdjustment) {
    World learned(false, kWidth, kHeight, Picture{});
    World target(false, kWidth, kHeight, Picture{5, -3});
    Rect whole{0, 0, kHeight, kWidth};
    Point base, offset;
    AutoRectsMatching(learned.w, target.w, &whole, 1, Point{32, 32}, &base, &offset);
    EXPECT_TRUE(base.h == 0 || offset.h == 0);
    EXPECT_TRUE(base.v == 0 || offset.v == 0);
    Rect inner{30, 30, 130, 170};
    Point sBase, sOffset;
    AutoRectsMatching(learned.w, target.w, &inner, 1, Point{32, 32}, &sBase, &sOffset);
    const Point whole_d = displacement(base, offset), search_d = displacement(sBase, sOffset);
    EXPECT_EQ(whole_d.h, search_d.h);
    EXPECT_EQ(whole_d.v, search_d.v);
    EXPECT_EQ(search_d.h, 5);
    EXPECT_EQ(search_d.v, -3);
}

} // namespace
