// The arithmetic of the basic judgement: scores, colour rule, verdict, trial positions and the
// NG-sample mark of a picture.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "inspection/check_basic_verdict.h"
#include "inspection/fillet/fillet_rules.h"

namespace q7n::test {
namespace {

using namespace inspection::basic;

// Pins the two values a score or colour difference is compared with. Both functions are pure, so a
// changed expectation here means changed judgements on boards.
TEST(BasicVerdict, PassMarkAndColourSteps) {
    struct Case {
        long threshold;
        bool own;
        long configured, margin, expected;
    };
    // The object's own threshold counts only when the flag is set, otherwise the configured one
    // does. A value below the margin is replaced by margin + 1: with margin 5, both 0 and 3 give
    // 6, while 5 itself stands.
    for (const Case& c : {Case{0, true, 0, 5, 6}, Case{70, true, 80, 5, 70}, Case{70, false, 80, 5, 80},
                          Case{3, true, 80, 5, 6}, Case{5, true, 80, 5, 5}}) {
        EXPECT_EQ(passMark(c.threshold, c.own, c.configured, c.margin), c.expected)
            << c.threshold << " own " << c.own;
    }
    struct Step {
        long t, s, expected;
    };
    // Positive steps tighten and negative ones loosen, but not evenly: from 3200, step 1 takes off
    // 400 and step 3 only 800, while each negative step adds 400, so -15 reaches 9200. Step -16
    // returns the value passed as the third argument instead of a threshold.
    for (const Step& c : {Step{3200, 0, 3200}, Step{3200, 1, 2800}, Step{3200, 3, 2400}, Step{3200, -1, 3600},
                          Step{3200, -15, 9200}, Step{3200, -16, kHueTestOff}, Step{20, 2, 17}}) {
        EXPECT_EQ(steppedThreshold(c.t, c.s, kHueTestOff), c.expected) << c.t << " step " << c.s;
    }
}

TEST(BasicVerdict, CellAndOverallScores) {
    struct Case {
        long d, a, expected;
    };
    // below 384 the score is fractional and truncated, from 384 on the quotient is integer
    for (const Case& c : {Case{383, 3, 66}, Case{384, 3, 67}, Case{0, 16, 100}, Case{767, 1, 0},
                          Case{384 * 8, 16, 50}, Case{383, 1, 0}, Case{100, 0, 0}, Case{0, 0, 0}}) {
        // With 383 over 3 the loss is about 33.2 and 66.8 truncates to 66; with 384 over 3 the
        // quotient is 128, the loss 33 and the score 67. Large differences stop at 0, and an area
        // of 0 scores 0 rather than dividing by it.
        EXPECT_EQ(cellScore(c.d, c.a), c.expected) << c.d << "/" << c.a;
    }
    // 384 * 64 spread over 16 x 16 is 96 per pixel, a quarter of 384, hence 75.
    EXPECT_EQ(overallScore(384 * 64, 16, 16), 75);
    // A difference below 384 costs nothing here, although cellScore gives 0 for the same 383 over
    // 1.
    EXPECT_EQ(overallScore(383, 1, 1), 100);
    EXPECT_EQ(overallScore(1000, 0, 16), 0);
    EXPECT_EQ(overallScore(1000, 16, 0), 0);
}

TEST(BasicVerdict, TrialVerdict) {
    // A cell at the mark has no weight, one down to mark - margin (75) counts once, and anything
    // lower counts as strong.
    EXPECT_EQ(ngCellWeight(80, 80, 5), 0);
    EXPECT_EQ(ngCellWeight(75, 80, 5), 1);
    EXPECT_EQ(ngCellWeight(74, 80, 5), kStrongNGCell);
    struct Case {
        long overall, mark, count, limit, lowest;
        bool good;
    };
    // A trial needs an overall above the mark, and then either a count within the limit or a
    // lowest score that reaches the mark. The lowest score may equal the mark (80 passes, 79
    // fails), unlike the overall.
    for (const Case& c : {
             Case{80, 80, 0, 3, 100, false}, // equal to the mark is NG
             Case{81, 80, 0, 3, 100, true},
             Case{99, 80, kStrongNGCell, 3, 40, false}, // one strong NG cell outweighs the overall
             Case{99, 80, kStrongNGCell, kStrongNGCell, 40, true},
             Case{99, 80, kStrongNGCell, 3, 80, true}, // re-used result: the lowest score decides
             Case{99, 80, 4, 3, 79, false},
         }) {
        EXPECT_EQ(trialGood(c.overall, c.mark, c.count, c.limit, c.lowest), c.good)
            << c.overall << " " << c.count << "/" << c.limit << " lowest " << c.lowest;
    }
    bool ng = true;
    long score = 30;
    // Both arguments are changed in place, the score to its complement: 100 - 30 = 70.
    invertVerdict(ng, score);
    EXPECT_FALSE(ng);
    EXPECT_EQ(score, 70);
}

TEST(BasicVerdict, ColourRule) {
    // Hue is a circle of 65536: the plain difference 63536 folds to 2000, in either argument
    // order.
    EXPECT_EQ(hueDistance(1000, 64536), 2000);
    EXPECT_EQ(hueDistance(64536, 1000), 2000);
    EXPECT_EQ(hueDistance(0, 32766), 32766);
    EXPECT_EQ(hueDistance(0, 32767), 32769);
    const ColourTolerances tol{3000, 5000, 10};
    struct Case {
        HSLColor picture, capture;
        CellColour expected;
    };
    // Hue decides only where it means something: cells that are both dark, too bright or both grey
    // pass despite distant hues. The saturation codes have a direction: a capture weaker than the
    // picture is pale, a stronger one deep.
    for (const Case& c : {
             Case{{1000, 20000, 30000}, {64536, 20000, 30000}, CellColour::same}, // wrapped: 2000 apart
             Case{{1000, 20000, 30000}, {20000, 20000, 30000}, CellColour::hueNG},
             Case{{1000, 20000, 800}, {20000, 20000, 1000}, CellColour::same}, // dark cells
             Case{{1000, 20000, 800}, {20000, 20000, 1025}, CellColour::hueNG},
             Case{{1000, 4000, 30000}, {20000, 3000, 30000}, CellColour::graced}, // both pale
             Case{{1000, 20000, 63000}, {20000, 20000, 30000}, CellColour::same}, // too bright
             Case{{1000, 20000, 30000}, {1000, 10000, 30000}, CellColour::paleNG},
             Case{{1000, 10000, 30000}, {1000, 20000, 30000}, CellColour::deepNG},
             Case{{1000, 100, 30000}, {1000, 6000, 30000}, CellColour::deepNG}, // grey against colour
             Case{{1000, 6000, 30000}, {1000, 100, 30000}, CellColour::paleNG},
             Case{{1000, 100, 30000}, {40000, 200, 30000}, CellColour::same}, // two greys
         }) {
        EXPECT_EQ(judgeCellColour(c.picture, c.capture, tol), c.expected)
            << c.picture.hue << "/" << c.picture.saturation << " against " << c.capture.hue << "/"
            << c.capture.saturation;
    }
    EXPECT_EQ(ngCodeOf(CellColour::hueNG), 2);
    EXPECT_EQ(ngCodeOf(CellColour::paleNG), 3);
    EXPECT_EQ(ngCodeOf(CellColour::deepNG), 4);
    // A graced cell carries no NG code; its score is raised instead, capped at 99 so that 95 + 10
    // does not reach 100.
    EXPECT_EQ(ngCodeOf(CellColour::graced), 0);
    EXPECT_EQ(gracedScore(60, 10), 70);
    EXPECT_EQ(gracedScore(95, 10), 99);
}

TEST(BasicVerdict, ReuseTableNamesCoincidingPositions) {
    // position p around the new centre (the old position k) is the old position reuseTable[k][p]
    for (int k = 0; k < 9; ++k) {
        for (int p = 0; p < 9; ++p) {
            const int h = kTrialPositions[k].h + kTrialPositions[p].h;
            const int v = kTrialPositions[k].v + kTrialPositions[p].v;
            // Stays -1 when the summed offset lies outside the nine old positions, meaning that
            // trial has no earlier result to take over.
            int old = -1;
            for (int q = 0; q < 9; ++q) {
                if (kTrialPositions[q].h == h && kTrialPositions[q].v == v) old = q;
            }
            EXPECT_EQ(reuseTable[k][p], old) << "k " << k << " p " << p;
        }
    }
    // The fillet judgement re-uses its trials by the same table: its positions are in this order.
    for (int p = 0; p < 9; ++p) {
        EXPECT_EQ(inspection::fillet::kTrialOffsets[p].h, kTrialPositions[p].h) << p;
        EXPECT_EQ(inspection::fillet::kTrialOffsets[p].v, kTrialPositions[p].v) << p;
    }
}

// A shape three times as long as it is wide is tried only across its long side: 30 x 10 moves
// vertically, 10 x 30 horizontally.
TEST(BasicVerdict, ShapeRestrictsTrialPositions) {
    const auto wide = trialPositions(30, 10, true);
    const auto tall = trialPositions(10, 30, true);
    EXPECT_EQ(wide[1].v, -1);
    EXPECT_EQ(wide[2].v, 1);
    EXPECT_EQ(tall[1].h, 1);
    EXPECT_EQ(tall[2].h, -1);
    // The unused entries stay at zero offset, so the array keeps nine positions.
    for (int p = 3; p < 9; ++p) {
        EXPECT_TRUE(wide[p].h == 0 && wide[p].v == 0) << p;
        EXPECT_TRUE(tall[p].h == 0 && tall[p].v == 0) << p;
    }
    // 29 x 10 falls just short of the ratio, and a false flag switches the restriction off even at
    // 30 x 10.
    for (const auto& all : {trialPositions(29, 10, true), trialPositions(30, 10, false)}) {
        for (int p = 0; p < 9; ++p) EXPECT_EQ(all[p].h, kTrialPositions[p].h) << p;
    }
}

} // namespace
} // namespace q7n::test
