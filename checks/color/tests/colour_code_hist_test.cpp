// The colour-code settings panel's colour measure without a window: the histograms of a picture of
// known hues with grey and noise, the fast paint pass against the plain per-pixel test (window
// edges on pixels' own values, clipping, pixels left alone), grey pixels and the hue window, and
// the level range's press, drag and release.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "checks/color/colour_code_hist.h"
#include "checks/color/pool_jobs.h"
#include "checks/matching/point_ops.h"
#include "tests/support/pool_guard.h"

namespace {

using q7n::color::ColourCodeWindow;
using q7n::color::HistLevelRules;
using q7n::color::LevelRect;

struct CodeRgb {
    UInt8 r, g, b;
};

// The measure from its definition, in double precision, for choosing test colours.
double referenceHue(CodeRgb c) {
    const double r = c.r / 255.0, g = c.g / 255.0, b = c.b / 255.0;
    const double l = 0.3 * r + 0.59 * g + 0.11 * b;
    const double h = std::atan2(r - l, b - l) * 180.0 / M_PI;
    return h < 0 ? h + 360 : h;
}
double referenceSaturation(CodeRgb c) {
    const double r = c.r / 255.0, g = c.g / 255.0, b = c.b / 255.0;
    const double l = 0.3 * r + 0.59 * g + 0.11 * b;
    return std::hypot(r - l, b - l);
}

// A strongly coloured byte triple whose hue lies within 0.2 degrees of the target.
CodeRgb colourOfHue(double target) {
    for (int r = 0; r < 256; r += 3)
        for (int g = 0; g < 256; g += 3)
            for (int b = 0; b < 256; b += 3) {
                const CodeRgb c{UInt8(r), UInt8(g), UInt8(b)};
                double d = std::fabs(referenceHue(c) - target);
                d = std::min(d, 360 - d);
                if (d < 0.2 && referenceSaturation(c) > 0.25) return c;
            }
    ADD_FAILURE() << "no colour of hue " << target;
    return CodeRgb{};
}

struct CodePicture {
    CodePicture(long w, long h) : width(w), height(h), pixels(std::size_t(w * h) * 4) {}
    void set(long x, long y, CodeRgb c) {
        UInt8* p = &pixels[std::size_t(y * width + x) * 4];
        p[0] = 0xFF, p[1] = c.r, p[2] = c.g, p[3] = c.b;
    }
    CodeRgb at(long x, long y) const {
        const UInt8* p = &pixels[std::size_t(y * width + x) * 4];
        return CodeRgb{p[1], p[2], p[3]};
    }
    UInt32 word(long x, long y) const {
        UInt32 w;
        std::memcpy(&w, &pixels[std::size_t(y * width + x) * 4], 4);
        return w;
    }
    vImage_Buffer buffer() {
        return vImage_Buffer{pixels.data(), vImagePixelCount(height), vImagePixelCount(width),
                             std::size_t(width) * 4};
    }
    long width, height;
    std::vector<UInt8> pixels;
};

// Three bands of hue 0, 120 and 240 with a grey band, each pixel jittered by a byte or two, fall
// into their own bins; grey counts in hue bin 0 and saturation bin 0; bin 360 stays empty.
TEST(ColourCodeHistogram, BandsOfKnownHuesFillTheirBins) {
    const CodeRgb hues[3] = {colourOfHue(0), colourOfHue(120), colourOfHue(240)};
    const int bins[3] = {0, 120, 240};
    CodePicture p(40, 30);
    std::mt19937 noise(7);
    std::vector<int> expectedHue(361), expectedSat(361), expectedLight(361);
    for (long y = 0; y < p.height; ++y)
        for (long x = 0; x < p.width; ++x) {
            const int band = int(x / 10);
            CodeRgb c{128, 128, 128};
            if (band < 3) {
                c = hues[band];
                // Noise of at most one step keeps the hue within its bin for these saturations.
                c.g = UInt8(std::clamp(int(c.g) + int(noise() % 3) - 1, 0, 255));
            } else {
                c.r = c.g = c.b = UInt8(120 + noise() % 16);
            }
            p.set(x, y, c);
            const double h = referenceHue(c);
            const double s = referenceSaturation(c);
            const double l = 0.3 * c.r / 255.0 + 0.59 * c.g / 255.0 + 0.11 * c.b / 255.0;
            // Equal channels are grey (their residue in double precision is no hue).
            const bool grey = c.r == c.g && c.g == c.b;
            ++expectedHue[grey ? 0 : int(std::lround(h)) % 360];
            ++expectedSat[int(std::lround(s * 100))];
            ++expectedLight[int(std::lround(l * 100))];
        }
    const vImage_Buffer b = p.buffer();
    const auto block = ColorCode_MakeHistgram(&b, nullptr, 361);
    ASSERT_EQ(block.size(), 4u * 361);
    // At least half of each band stays in its bin (the jitter moves some a degree away).
    for (int band = 0; band < 3; ++band) EXPECT_GE(int(block[std::size_t(bins[band])]), 150) << bins[band];
    EXPECT_GE(int(block[0]), 300 + 150) << "hue 0 and the grey band";
    EXPECT_EQ(block[360], 0u);
    for (int i = 0; i < 361; ++i) {
        EXPECT_EQ(int(block[std::size_t(i)]), expectedHue[std::size_t(i)]) << "hue " << i;
        EXPECT_EQ(int(block[std::size_t(361 + i)]), expectedSat[std::size_t(i)]) << "saturation " << i;
        EXPECT_EQ(int(block[std::size_t(722 + i)]), expectedLight[std::size_t(i)]) << "lightness " << i;
        EXPECT_EQ(block[std::size_t(1083 + i)], 0u) << "the fourth block is never filled";
    }
    EXPECT_GE(expectedSat[0], 300);
    EXPECT_TRUE(ColorCode_MakeHistgram(nullptr, nullptr, 361).empty());
    EXPECT_TRUE(ColorCode_MakeHistgram(&b, nullptr, 0).empty());
    // A short block counts only the bins it has.
    const auto shortBlock = ColorCode_MakeHistgram(&b, nullptr, 100);
    EXPECT_EQ(shortBlock[0], block[0]);
    int shortHues = 0, expectedShort = 0;
    for (int i = 0; i < 100; ++i)
        shortHues += int(shortBlock[std::size_t(i)]), expectedShort += expectedHue[std::size_t(i)];
    EXPECT_EQ(shortHues, expectedShort) << "hues 100 and above lie past the short block";
    EXPECT_EQ(shortBlock.size(), 400u);
}

// Grey pixels (saturation at most 0.08) pass any hue window; their saturation and lightness still
// decide. Each case is checked in the plain form and in the paint pass.
TEST(ColourCodePaint, GreyPassesAnyHueWindow) {
    const CodeRgb grey{128, 128, 128}, nearGrey{140, 128, 120}, red{220, 40, 40};
    ASSERT_LE(referenceSaturation(nearGrey), 0.08);
    ASSERT_GT(referenceSaturation(nearGrey), 0.0);
    ASSERT_GT(referenceSaturation(red), 0.08);
    struct Case {
        CodeRgb c;
        ColourCodeWindow w;
        bool painted;
    } const cases[] = {
        {grey, {200, 210, 0, 1, 0, 1}, true},
        {nearGrey, {200, 210, 0, 1, 0, 1}, true},
        {nearGrey, {200, 210, 0.1f, 1, 0, 1}, false}, // saturation window missed
        {grey, {200, 210, 0, 1, 0.6f, 1}, false},     // lightness window missed
        {red, {200, 210, 0, 1, 0, 1}, false},         // a coloured pixel keeps to the hue window
        {red, {float(referenceHue(red)) - 1, float(referenceHue(red)) + 1, 0, 1, 0, 1}, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(q7n::color::colourCodeWindowHolds(c.c.r, c.c.g, c.c.b, c.w), c.painted);
        CodePicture src(3, 2), dst(3, 2);
        for (long y = 0; y < 2; ++y)
            for (long x = 0; x < 3; ++x) src.set(x, y, c.c);
        vImage_Buffer sb = src.buffer(), db = dst.buffer();
        ColorCode_PaintColorHSV(&sb, &db, Rect{0, 0, 2, 3}, 9, 9, 9, c.w.hueMin, c.w.hueMax,
                                c.w.saturationMin, c.w.saturationMax, c.w.lightnessMin, c.w.lightnessMax,
                                0xFF0000FFu);
        EXPECT_EQ(dst.word(1, 1), c.painted ? 0xFF0000FFu : 0u) << int(c.c.r) << "," << int(c.c.g);
    }
}

// The paint pass marks exactly the pixels the plain test passes, on random and smooth pixels under
// windows whose edges lie on pixels' own measures (where a rough decision would go wrong), with
// and without the pool; pixels outside the rectangle and the buffers, and pixels not passing,
// keep what they held.
TEST(ColourCodePaint, TheFastPassMarksWhatThePlainTestPasses) {
    q7n::color::registerPoolJobs();
    CodePicture src(97, 61);
    std::mt19937 rnd(11);
    for (long y = 0; y < src.height; ++y)
        for (long x = 0; x < src.width; ++x)
            if ((x + y) % 3 == 0)
                src.set(x, y, CodeRgb{UInt8(rnd()), UInt8(rnd()), UInt8(rnd())});
            else
                src.set(x, y, CodeRgb{UInt8(x * 2), UInt8(y * 4), UInt8(255 - x - y)});
    // Window edges on the exact measures of some pixels.
    std::vector<ColourCodeWindow> windows = {{0, 360, 0, 1, 0, 1},
                                             {0, 0, 0, 1, 0, 1},
                                             {350, 360, 0.1f, 0.9f, 0.2f, 0.8f},
                                             // wide, across 0 and past either end, inverted, tiny
                                             {5, 355, 0, 1, 0, 1},
                                             {-50, 50, 0, 1, 0, 1},
                                             {300, 400, 0, 1, 0, 1},
                                             {400, 500, 0, 1, 0, 1},
                                             {120, 119, 0, 1, 0, 1},
                                             {170, 190, 0, 1, 0, 1},
                                             {0, 0.005f, 0, 1, 0, 1},
                                             // saturation windows past the ends, inverted, grey only
                                             {0, 360, -1, 2, -1, 2},
                                             {0, 360, 0.3f, 0.2f, 0, 1},
                                             {200, 210, 0, 0.08f, 0, 1},
                                             {200, 210, 0.08f, 0.0800001f, 0, 1}};
    for (int i = 0; i < 12; ++i) {
        const CodeRgb a = src.at(long(rnd() % 97), long(rnd() % 61)),
                      b = src.at(long(rnd() % 97), long(rnd() % 61));
        float ha, sa, la, hb, sb, lb;
        rgb2hsl2(a.r / 255.f, a.g / 255.f, a.b / 255.f, &ha, &sa, &la);
        rgb2hsl2(b.r / 255.f, b.g / 255.f, b.b / 255.f, &hb, &sb, &lb);
        windows.push_back({std::min(ha, hb), std::max(ha, hb), 0, 1, 0, 1});
        windows.push_back({ha, ha, 0, 1, 0, 1});
        windows.push_back({0, 360, std::min(sa, sb), std::max(sa, sb), std::min(la, lb), std::max(la, lb)});
        windows.push_back({std::min(ha, hb), std::max(ha, hb), std::min(sa, sb), 1, 0, std::max(la, lb)});
    }
    const Rect rect{5, -3, 50, 120}; // reaches past the left, top and right edges
    for (int tasks : {1, 4}) {
        q7n::test::PoolOf pool(tasks);
        for (const ColourCodeWindow& w : windows) {
            CodePicture dst(97, 61);
            for (std::size_t i = 0; i < dst.pixels.size(); ++i) dst.pixels[i] = UInt8(i * 7);
            const CodePicture before = dst;
            vImage_Buffer sb = src.buffer(), db = dst.buffer();
            ColorCode_PaintColorHSV(&sb, &db, rect, 0, 0, 0, w.hueMin, w.hueMax, w.saturationMin,
                                    w.saturationMax, w.lightnessMin, w.lightnessMax, 0xFF0000FFu);
            int marked = 0, wrong = 0;
            for (long y = 0; y < src.height; ++y)
                for (long x = 0; x < src.width; ++x) {
                    const CodeRgb c = src.at(x, y);
                    const bool inRect = y >= 5 && y < 50 && x < 97;
                    const bool pass = inRect && q7n::color::colourCodeWindowHolds(c.r, c.g, c.b, w);
                    const UInt32 expected = pass ? 0xFF0000FFu : before.word(x, y);
                    marked += pass;
                    if (dst.word(x, y) != expected && ++wrong < 5)
                        ADD_FAILURE()
                            << "pixel " << x << "," << y << " window " << w.hueMin << ".." << w.hueMax;
                }
            EXPECT_EQ(wrong, 0);
            if (w.hueMin == 0 && w.hueMax == 360 && w.saturationMax == 1 && w.lightnessMax == 1) {
                EXPECT_EQ(marked, 45 * 97) << "the whole window marks the whole rectangle";
            }
        }
    }
    // Missing or empty buffers and empty rectangles change nothing.
    CodePicture dst(97, 61);
    vImage_Buffer sb = src.buffer(), db = dst.buffer();
    ColorCode_PaintColorHSV(nullptr, &db, Rect{0, 0, 61, 97}, 0, 0, 0, 0, 360, 0, 1, 0, 1, 1);
    ColorCode_PaintColorHSV(&sb, &db, Rect{10, 10, 10, 97}, 0, 0, 0, 0, 360, 0, 1, 0, 1, 1);
    ColorCode_PaintColorHSV(&sb, &db, Rect{70, 0, 90, 97}, 0, 0, 0, 0, 360, 0, 1, 0, 1, 1);
    for (UInt8 byte : dst.pixels) ASSERT_EQ(byte, 0);
}

// ---- Level range ----------------------------------------------------------------------------------

// A saturation view: bins 0..100 over a view rectangle 202 wide, so one bin is 2 units.
HistLevelRules saturationView(int lo, int hi) {
    HistLevelRules r;
    const std::vector<std::uint32_t> counts(361, 1);
    r.setHistgram(counts.data(), counts.size(), 0, 100);
    r.setViewRect(LevelRect{2, 2, 202, 50});
    r.setLevels(lo, hi);
    return r;
}

TEST(HistLevelRules, PressDragAndReleaseMoveTheLevels) {
    struct Case {
        const char* what;
        int lo, hi;
        double press;
        std::vector<double> drags;
        bool posts;
        int wantLo, wantHi;
        int dragging; // after the press
    } const cases[] = {
        {"lower end follows", 10, 30, 23, {41, 31}, true, 14, 30, HistLevelRules::kLower},
        {"lower end stops at the upper", 10, 30, 23, {90}, true, 30, 30, HistLevelRules::kLower},
        {"lower end stops at 0", 10, 30, 23, {-7}, true, 0, 30, HistLevelRules::kLower},
        {"upper end follows", 10, 30, 63, {82}, true, 10, 40, HistLevelRules::kUpper},
        {"upper end stops at the lower", 10, 30, 63, {3}, true, 10, 10, HistLevelRules::kUpper},
        {"upper end stops at rangeMax", 10, 30, 63, {500}, true, 10, 100, HistLevelRules::kUpper},
        {"whole range moves", 10, 30, 43, {53, 63}, true, 20, 40, HistLevelRules::kWhole},
        {"whole range narrows on the right", 10, 30, 43, {203}, true, 90, 100, HistLevelRules::kWhole},
        {"whole range narrows on the left", 10, 30, 43, {3}, true, 0, 10, HistLevelRules::kWhole},
        {"one bin: the upper end is taken", 20, 20, 43, {62}, true, 20, 30, HistLevelRules::kUpper},
        {"outside the range", 10, 30, 120, {20, 180}, false, 10, 30, HistLevelRules::kIdle},
        {"left of the range", 10, 30, 10, {100}, false, 10, 30, HistLevelRules::kIdle},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HistLevelRules r = saturationView(c.lo, c.hi);
        EXPECT_EQ(r.mouseDown(c.press, 20), c.posts);
        EXPECT_EQ(r.isDragging(), c.dragging);
        for (double x : c.drags) EXPECT_EQ(r.mouseDragged(x, 20), c.posts);
        EXPECT_EQ(r.mouseUp(), c.posts);
        EXPECT_EQ(r.isDragging(), HistLevelRules::kIdle);
        EXPECT_EQ(r.histMin(), c.wantLo);
        EXPECT_EQ(r.histMax(), c.wantHi);
    }
    // A press and a drag that does not move leave the end where it is.
    HistLevelRules still = saturationView(10, 30);
    still.mouseDown(63, 20);
    still.mouseDragged(63.9, 20);
    EXPECT_EQ(still.histMax(), 30);
    // A press inside the range's columns but above or below the view rectangle drags nothing.
    HistLevelRules r = saturationView(10, 30);
    EXPECT_FALSE(r.mouseDown(43, 60));
    EXPECT_FALSE(r.mouseDown(43, 1));
}

// Each colour index keeps its own levels; a loaded histogram goes to slot 0 alone, and clearing
// keeps the levels.
TEST(HistLevelRules, LevelsPerColourIndexAndTheHistogramSlot) {
    HistLevelRules r = saturationView(10, 30);
    r.setColorIndex(2);
    EXPECT_EQ(r.histMin(), 0);
    EXPECT_EQ(r.histMax(), 0);
    EXPECT_EQ(r.histgram(2), nullptr);
    EXPECT_EQ(r.barHeight(5, 50), 0) << "no histogram in the slot shown";
    r.setColorIndex(0);
    ASSERT_NE(r.histgram(0), nullptr);
    EXPECT_EQ(r.histgram(0)->size(), 101u);
    r.clearHistram();
    EXPECT_EQ(r.histgram(0), nullptr);
    EXPECT_EQ(r.histgramMin(0), 0xFFFFFFFFu);
    EXPECT_EQ(r.histMin(), 10);
    EXPECT_EQ(r.histMax(), 30);
}

TEST(HistLevelRules, BarHeights) {
    HistLevelRules r;
    std::vector<std::uint32_t> counts(361, 0);
    r.setHistgram(counts.data(), counts.size(), 0, 360);
    EXPECT_EQ(r.barHeight(0, 80), 0) << "largest count 0: no bars";
    counts[7] = 1000, counts[8] = 3, counts[9] = 500;
    r.setHistgram(counts.data(), counts.size(), 0, 360);
    EXPECT_EQ(r.rangeMax(), 360u);
    EXPECT_EQ(r.histgramMax(0), 1000u);
    EXPECT_EQ(r.histgramMin(0), 0u);
    EXPECT_DOUBLE_EQ(r.barHeight(7, 80), 80);
    EXPECT_DOUBLE_EQ(r.barHeight(8, 80), 1) << "a small count still shows";
    EXPECT_DOUBLE_EQ(r.barHeight(9, 80), 40);
    EXPECT_DOUBLE_EQ(r.barHeight(10, 80), 0);
    // A block shorter than the range reads 0 past its end.
    r.setHistgram(counts.data(), 8, 0, 100);
    EXPECT_EQ(r.histgramMax(0), 1000u);
    EXPECT_DOUBLE_EQ(r.barHeight(9, 80), 0);
}

} // namespace
