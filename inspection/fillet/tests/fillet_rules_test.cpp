// The arithmetic of the fillet judgement, case by case: pass mark, red-level correction, cell
// scores, the trial verdict, the spectrum outcome, the trial rectangle's place and inversion.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "inspection/fillet/fillet_rules.h"
#include "model/settings/sys_config.h"

namespace q7n::inspection::fillet {
namespace {

TEST(FilletRules, PassMark) {
    struct Case {
        SInt32 config;
        SInt16 threshold;
        long margin;
        long pass;
        SInt32 configAfter;
    };
    const Case cases[] = {
        {0, 0, 5, 60, 60},   // no default yet: 60, written back
        {-4, 0, 5, 60, 60},  // a negative default is rewritten too
        {0, 3, 5, 6, 60},    // below the margin: margin + 1
        {75, 0, 5, 75, 75},  // the default
        {75, 80, 5, 80, 75}, // the object's own
        {75, 5, 5, 5, 75},   // equal to the margin stays
    };
    const SInt32 saved = myConfig[0];
    for (const Case& c : cases) {
        myConfig[0] = c.config;
        EXPECT_EQ(filletPassMark(c.threshold, c.margin), c.pass) << c.config << " " << c.threshold;
        EXPECT_EQ(myConfig[0], c.configAfter);
    }
    myConfig[0] = saved;
}

TEST(FilletRules, RedLevelCorrection) {
    struct Case {
        SInt16 offset, range;
        double captureShare; // capture red / picture red
        SInt16 offsetAfter, code;
    };
    const Case cases[] = {
        {10, 5, 0.99, 10, 19},       // a = 0.101: 10.101 truncated
        {-10, 5, 0.99, -9, 19},      // -9.899 truncated toward zero
        {10, 0, 0.95, 10, 17},       // a = 0.526 beyond a range of 0: offset kept, code 17
        {10, 0, 1.05, 10, 18},       // a = -0.476
        {10, 0, 1.005, 10, 19},      // within 0.1: no code, offset still kept
        {0, 2, 0.5, 2, 17},          // a = 10 limited to the range
        {0, 2, 2.0, -2, 18},         // a = -5 limited to -range
        {32760, 10, 0.5, 32767, 19}, // a = 10 at the range: kept within 16 bits
    };
    for (const Case& c : cases) {
        const RedCorrection r = redLevelCorrection(c.offset, c.range, 1.0 / c.captureShare, kFilletNG);
        EXPECT_EQ(r.offset, c.offsetAfter) << c.offset << " " << c.range << " " << c.captureShare;
        EXPECT_EQ(r.ngCode, c.code) << c.offset << " " << c.range << " " << c.captureShare;
    }
}

TEST(FilletRules, SpectrumRedCorrection) {
    struct Case {
        double ratio;
        UInt32 switches;
        SInt16 offsetAfter;
    };
    const Case cases[] = {
        {3.5, 0, 10},        // neither direction allowed
        {3.5, 1u << 4, 12},  // upward, limited to 2
        {1.5, 1u << 4, 11},  // 11.5 truncated
        {0.25, 1u << 4, 10}, // downward not allowed
        {0.25, 1u << 5, 8},  // -4 limited to -2
        {0.8, 1u << 5, 8},   // -1.25: 8.75 truncated
    };
    for (const Case& c : cases)
        EXPECT_EQ(spectrumRedCorrection(10, c.ratio, c.switches, 2, kFilletNG).offset, c.offsetAfter)
            << c.ratio << " " << c.switches;
}

TEST(FilletRules, CellScores) {
    struct Case {
        long d, a, score;
    };
    const Case cases[] = {
        {0, 16, 100},   {127, 1, 0}, // d' = 381 by the fractional rule: 0.78 truncated
        {127, 16, 93},               // 100 - 6.2
        {128, 16, 94},               // d' = 384: 100 - (1 x 100) / 16 = 94
        {128, 3, 67},                // 100 - 100 / 3
        {1280, 16, 38},              // 100 - 1000 / 16
        {50, 0, 100},                // no pixels
    };
    for (const Case& c : cases) EXPECT_EQ(cellScore(c.d, c.a), c.score) << c.d << " " << c.a;
}

TEST(FilletRules, ScoredGridCountsFarCellsAsTenThousand) {
    SInt32 diff[4] = {0, 128 * 6, 128 * 12, 0};
    SInt32 count[4] = {16, 16, 16, 16};
    UInt8 colour[4] = {1, 1, 1, 1};
    DiffCell cells{};
    cells.diff = diff;
    cells.pixelCount = count;
    cells.colorNG = colour;
    cells.count = 4;
    // Scores 100, 63, 25, 100 against pass 70 with margin 10: one cell near, one far below.
    const CellScores s = scoreCells(&cells, 70, 10);
    EXPECT_EQ(s.lowest, 25);
    EXPECT_EQ(s.ngCells, 1 + 10000);
    EXPECT_EQ(cells.strongNGCells, 2);
    EXPECT_EQ(std::vector<SInt32>(diff, diff + 4), (std::vector<SInt32>{100, 63, 25, 100}));
    EXPECT_EQ(std::vector<UInt8>(colour, colour + 4), (std::vector<UInt8>{0, 0, 0, 0}));
}

TEST(FilletRules, TrialVerdict) {
    struct Case {
        long overall, ngCells, lowest;
        bool good;
    };
    // Pass mark 70, NG-cell limit 2.
    const Case cases[] = {
        {70, 0, 100, true},                            // equal to the pass mark is good
        {69, 0, 100, false},    {90, 10000, 70, true}, // a re-used trial: its lowest cell decides
        {90, 10000, 69, false},                        // one cell far below the mark
        {90, 2, 10, true},                             // NG cells within the limit
        {90, 3, 10, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(trialGood(c.overall, 70, c.ngCells, 2, c.lowest), c.good)
            << c.overall << " " << c.ngCells << " " << c.lowest;
    EXPECT_EQ(trialOverall(384 * 10, 10, 10), 90);
    EXPECT_EQ(trialOverall(383, 10, 10), 100);
    EXPECT_EQ(trialOverall(384 * 10, 0, 10), 0);
}

TEST(FilletRules, SpectrumOutcome) {
    struct Case {
        long s, v;
        long score;
        SInt16 code;
    };
    const Case cases[] = {
        {80, -15, 65, 17}, // passed alone, too little red
        {80, 15, 65, 18},
        {60, -5, 55, 19}, // not passed even alone: code unchanged
        {90, 5, 85, 19},
    };
    for (const Case& c : cases) {
        const SpectrumOutcome o = spectrumOutcome(c.s, c.v, 70, kFilletNG);
        EXPECT_EQ(o.score, c.score) << c.s << " " << c.v;
        EXPECT_EQ(o.ngCode, c.code) << c.s << " " << c.v;
    }
}

TEST(FilletRules, TrialRectangleKeptInside) {
    const Rect bounds{0, 0, 100, 200};
    struct Case {
        Rect in, out;
    };
    const Case cases[] = {
        {{10, 190, 20, 203}, {10, 187, 20, 200}}, // 3 px past the right edge: 3 px left
        {{95, 10, 105, 20}, {90, 10, 100, 20}},   // below the bottom: up
        {{-4, -2, 6, 8}, {0, 0, 10, 10}},         // above and left
        {{10, 10, 20, 20}, {10, 10, 20, 20}},
    };
    for (const Case& c : cases) {
        const Rect r = keepTrialInside(c.in, bounds);
        EXPECT_EQ(std::memcmp(&r, &c.out, sizeof r), 0)
            << r.top << "," << r.left << "," << r.bottom << "," << r.right;
    }
}

TEST(FilletRules, InversionAndOffsetWords) {
    const Verdict v = applyInversion({false, 90}, true);
    EXPECT_TRUE(v.ng);
    EXPECT_EQ(v.score, 10);
    EXPECT_FALSE(applyInversion({false, 90}, false).ng);
    EXPECT_EQ(measureOffsetWord(3, -2), 0x03FE);
    EXPECT_EQ(measureOffsetWord(-1, 4), 0xFF04);
    EXPECT_EQ(foundShiftWord(Point{-2, 3}), 0xFE03);
}

} // namespace
} // namespace q7n::inspection::fillet
