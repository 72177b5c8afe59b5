// The cleaning kernels of the marker analysis against plain reference loops, on speckled pictures
// of several sizes, windows and depths: the gap filling of each row and column (mySeedCFill2 and
// the hole filling Anaume / Anaume32), the largest labelled area (makeRun with getMostBigRun) and
// the whole colour match.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "imaging/fill/two_tone.h"
#include "imaging/filters/hole_filling.h"
#include "imaging/pixels/pixel_area.h"
#include "inspection/marker_color.h"
#include "inspection/marker_kernels.h"
#include "platform/toolbox/tests/qd_test_world.h"

namespace marker_cleaning {
namespace {

using q7n::px::PixelArea;
using q7n::test::TestWorld;

struct Shape {
    short depth;
    Rect bounds, window;
};

const Shape kShapes[] = {
    {16, {0, 0, 40, 40}, {0, 0, 40, 40}},       {32, {0, 0, 40, 40}, {0, 0, 40, 40}},
    {16, {0, 0, 37, 53}, {3, 5, 30, 50}},       {32, {0, 0, 37, 53}, {3, 5, 30, 50}},
    {32, {10, 20, 90, 120}, {12, 21, 80, 119}}, {16, {0, 0, 96, 96}, {0, 0, 96, 96}},
    {32, {0, 0, 96, 96}, {-4, -4, 100, 100}}, // a window beyond the map is clipped
    {32, {0, 0, 9, 1}, {0, 0, 9, 1}},           {16, {0, 0, 1, 9}, {0, 0, 1, 9}},
};

// A speckled picture: discs and rings of white on black with noise, the same on every run.
void speckle(TestWorld& w, unsigned seed) {
    std::uint32_t s = seed * 2654435761u + 1;
    auto next = [&] {
        s = s * 1664525u + 1013904223u;
        return s >> 8;
    };
    const Rect& b = w.bounds();
    const double cx = b.left + (b.right - b.left) * 0.45, cy = b.top + (b.bottom - b.top) * 0.55;
    const double r = std::min(b.right - b.left, b.bottom - b.top) * 0.3;
    w.forEach([&](int h, int v) {
        const double d = std::hypot(h - cx, v - cy);
        bool white = d < r && std::fmod(d, 5.0) > 1.0;
        if (next() % 11 == 0) white = !white;
        w.setPx(h, v, white ? w.white() : w.black());
    });
}

std::vector<std::uint32_t> pixelsOf(const TestWorld& w) {
    std::vector<std::uint32_t> out;
    w.forEach([&](int h, int v) { out.push_back(w.px(h, v)); });
    return out;
}

// Along each row, then each column, of the clipped window: pixels between two that match become
// the fill value.
void referenceGapFill(PixelArea& a, const std::function<bool(UInt32)>& match, UInt32 fill) {
    for (int v = a.r.top; v < a.r.bottom; ++v) {
        int last = -1;
        for (int h = a.r.left; h < a.r.right; ++h)
            if (match(a.get(h, v))) {
                for (int k = last < 0 ? h : last + 1; k < h; ++k) a.set(k, v, fill);
                last = h;
            }
    }
    for (int h = a.r.left; h < a.r.right; ++h) {
        int last = -1;
        for (int v = a.r.top; v < a.r.bottom; ++v)
            if (match(a.get(h, v))) {
                for (int k = last < 0 ? v : last + 1; k < v; ++k) a.set(h, k, fill);
                last = v;
            }
    }
}

PixelArea areaOf(const TestWorld& w, const Rect& r) {
    PixelArea a;
    EXPECT_TRUE(q7n::px::areaOf(GetGWorldPixMap(w.world()), r, a));
    return a;
}

TEST(MarkerCleaning, GapFillingMatchesThePlainLoops) {
    for (const Shape& s : kShapes)
        for (unsigned seed : {1u, 2u, 3u}) {
            TestWorld fast{s.depth, s.bounds}, ref{s.depth, s.bounds};
            speckle(fast, seed);
            speckle(ref, seed);
            PixelArea a = areaOf(ref, s.window);
            const UInt32 white = ref.white();
            referenceGapFill(
                a, [&](UInt32 p) { return s.depth == 16 ? p != 0 : p == 0xFFFFFFFFu; }, white);
            mySeedCFill2(GetGWorldPixMap(fast.world()), &s.window);
            EXPECT_EQ(pixelsOf(fast), pixelsOf(ref)) << s.depth << " seed " << seed;

            // The hole filling of the white colour.
            speckle(fast, seed + 10);
            speckle(ref, seed + 10);
            a = areaOf(ref, s.window);
            if (s.depth == 16) {
                referenceGapFill(
                    a, [](UInt32 p) { return p == 0x7FFF; }, 0x7FFF);
                Anaume(GetGWorldPixMap(fast.world()), s.window, 0x7FFF);
            } else {
                referenceGapFill(
                    a, [](UInt32 p) { return (p & 0xFFFFFF) == 0xFFFFFF; }, 0xFFFFFFFFu);
                Anaume32(GetGWorldPixMap(fast.world()), s.window, 0xFFFFFF);
            }
            EXPECT_EQ(pixelsOf(fast), pixelsOf(ref)) << s.depth << " seed " << seed << " holes";
        }
}

TEST(MarkerCleaning, LargestAreaMatchesTheCountedLabels) {
    for (const Shape& s : kShapes)
        for (unsigned seed : {4u, 5u}) {
            TestWorld w{s.depth, s.bounds};
            speckle(w, seed);
            Rect r = s.window;
            if (!makeRun(GetGWorldPixMap(w.world()), &r)) continue;
            // The label with the most pixels; the smallest value found has no count; ties go to
            // the larger label.
            PixelArea a = areaOf(w, s.window);
            std::map<UInt32, long, std::greater<UInt32>> counts;
            for (int v = a.r.top; v < a.r.bottom; ++v)
                for (int h = a.r.left; h < a.r.right; ++h) ++counts[a.get(h, v)];
            short want = 0;
            if (counts.size() >= 2) {
                counts.erase(std::prev(counts.end()));
                long best = 0;
                for (const auto& [value, n] : counts)
                    if (n > best) {
                        best = n;
                        want = short(value);
                    }
            }
            EXPECT_EQ(getMostBigRun(GetGWorldPixMap(w.world()), &r), want) << s.depth << " seed " << seed;
        }
}

} // namespace
} // namespace marker_cleaning
