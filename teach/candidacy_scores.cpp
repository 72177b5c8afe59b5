// The comparisons of two picture-analysis blocks.
#include "teach/candidacy_scores.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace q7n::teach {

namespace {

constexpr int kN = kThumbSide;
constexpr int kSizeSlack = 32;
// Relative to the target's ratio of longer to shorter side, not an absolute difference.
constexpr float kRatioSlack = 0.3f;
constexpr double kHistogramLimit = 0.5;
// A lower bound on the correlation, whereas kHistogramLimit is an upper bound on a distance.
constexpr double kPatternFloor = 0.33;
constexpr float kSquareEnough = 0.9f;

// The grid index the candidate's turn k shows at (y, x): a quarter turn counter-clockwise on
// screen moves the top edge to the left edge.
int turnedIndex(int k, int y, int x) {
    // For k = 1 the top left cell reads the end of row 0, for k = 2 the opposite corner, for k = 3
    // the start of the last row. Each turn is a permutation of the grid, which prepareTarget
    // relies on to fill every cell.
    switch (k) {
    case 1:
        return x * kN + (kN - 1 - y);
    case 2:
        return (kN - 1 - y) * kN + (kN - 1 - x);
    case 3:
        return (kN - 1 - x) * kN + y;
    default:
        return y * kN + x;
    }
}

// At least 1 whichever side is longer, so a turned picture has the same ratio; 0 when a side is
// zero or negative.
float sideRatio(float a, float b) {
    const float larger = std::max(a, b), smaller = std::min(a, b);
    return smaller > 0 ? larger / smaller : 0;
}

// Sum of products of two planes of three channels. The products fit 32 bits: 2,883 x 255 x 255.
std::int32_t dot(const std::int16_t* a, const std::int16_t* b) {
    std::int32_t s = 0;
    for (int i = 0; i < 3 * kThumbPixels; ++i) s += std::int32_t(a[i]) * std::int32_t(b[i]);
    return s;
}

} // namespace

PreparedBlock prepareBlock(PicAnalysisBytes bytes) {
    PreparedBlock p;
    const std::uint8_t* b = bytes.data();
    std::int64_t squares[3]{};
    for (int i = 0; i < kThumbPixels; ++i)
        for (int c = 0; c < 3; ++c) {
            // Pixels take four bytes, of which the first is skipped. The interleaved channels are
            // stored as three consecutive planes, the layout dot and turnedIndex's callers expect.
            const std::int16_t v = b[kPicThumbOffset + 4 * std::size_t(i) + 1 + std::size_t(c)];
            p.planes[std::size_t(c * kThumbPixels + i)] = v;
            p.sums[c] += v;
            squares[c] += std::int64_t(v) * v;
        }
    // For each channel this adds the pixel count squared times the variance, in exact integers, so
    // it is 0 only if every channel is uniform.
    for (int c = 0; c < 3; ++c) p.spread += kThumbPixels * squares[c] - p.sums[c] * p.sums[c];
    p.bins = picAnalysisBins(bytes);
    p.width = picAnalysisWidth(bytes);
    p.height = picAnalysisHeight(bytes);
    return p;
}

// Does the work for the four turns once per target. Target cell (y, x) is stored where the
// candidate's turn k has its matching cell, so a plain dot product with the unturned candidate
// compares the turned picture.
PreparedTarget prepareTarget(PicAnalysisBytes bytes) {
    PreparedTarget t;
    t.block = prepareBlock(bytes);
    for (int k = 0; k < 4; ++k)
        for (int c = 0; c < 3; ++c)
            for (int y = 0; y < kN; ++y)
                for (int x = 0; x < kN; ++x)
                    t.turnedBack[std::size_t(k)][std::size_t(c * kThumbPixels + turnedIndex(k, y, x))] =
                        t.block.planes[std::size_t(c * kThumbPixels + y * kN + x)];
    return t;
}

// Sizes may match straight or with the sides swapped. A 40 x 40 target refuses 70 x 40: the sides
// are within 32, but the ratios 1 and 1.75 differ by more than 0.3. 110 x 60 against 100 x 60
// gives 10 * 0.5 / 32 = 0.15625.
float sizeCheck(SInt16 width, SInt16 height, SInt16 candidateWidth, SInt16 candidateHeight) {
    const int dw = std::abs(candidateWidth - width), dh = std::abs(candidateHeight - height);
    const bool straight = dw <= kSizeSlack && dh <= kSizeSlack;
    const bool turned =
        std::abs(candidateWidth - height) <= kSizeSlack && std::abs(candidateHeight - width) <= kSizeSlack;
    const float r = sideRatio(width, height), rc = sideRatio(candidateWidth, candidateHeight);
    if (!(straight || turned) || std::fabs(r - rc) > kRatioSlack * r) return kNoCandidate;
    return float(dw + dh) * 0.5f * 0.03125f;
}

// One minus the overlap of the two histograms: identical bins that add up to 1 give 0, disjoint
// ones 1.
float histogramCheck(const PreparedBlock& target, const PreparedBlock& candidate, CandidacyLevels* levels) {
    double common = 0;
    for (int i = 0; i < kHistogramBins; ++i)
        common += std::min(target.bins[std::size_t(i)], candidate.bins[std::size_t(i)]);
    const float d = float(1.0 - common);
    // Keeps the lowest distance seen across calls, including those of candidates refused on the
    // next line.
    if (levels && d < levels->histogram_match_level) levels->histogram_match_level = d;
    return d < kHistogramLimit ? d : kNoCandidate;
}

float histogramCheck(const PicAnalysisBlock* target, const PicAnalysisBlock* candidate,
                     CandidacyLevels* levels) {
    if (!target || !candidate) return kNoCandidate;
    return histogramCheck(prepareBlock(PicAnalysisBytes(target->bytes)),
                          prepareBlock(PicAnalysisBytes(candidate->bytes)), levels);
}

// The normalised correlation of the two thumbnails, from -1 to 1, with each channel's mean removed
// and the spread pooled over the channels.
float patternLevel(const PreparedTarget& target, const PreparedBlock& candidate, int k) {
    // A flat target matches everything and a flat candidate nothing, as the library answers.
    if (target.block.spread == 0) return 1;
    if (candidate.spread == 0) return 0;
    const std::int64_t cross = dot(target.turnedBack[std::size_t(k)].data(), candidate.planes.data());
    std::int64_t num = kThumbPixels * cross;
    // A turn only moves pixels, so the unturned target's sums hold for every k. The numerator
    // carries the same factor of the pixel count squared as the spreads, and it cancels in the
    // division.
    for (int c = 0; c < 3; ++c) num -= target.block.sums[c] * candidate.sums[c];
    using Wide = long double; // the spreads' product needs more than a double's 53 bits
    const Wide level = Wide(num) / std::sqrt(Wide(target.block.spread) * Wide(candidate.spread));
    // Rounding can push a perfect match slightly past 1.
    return float(std::clamp(level, -1.0L, 1.0L));
}

float square_patternCheck(const PreparedTarget& target, const PreparedBlock& candidate, SInt32* angle,
                          CandidacyLevels* levels) {
    float best = kNoCandidate;
    for (int k = 0; k < 4; ++k) {
        const float level = patternLevel(target, candidate, k);
        const float distance = 1.0f - level;
        if (levels) levels->square_match_level = distance;
        // The strict comparison keeps the smallest turn on a tie, so a flat target, at distance 0
        // for each turn, reports 0 degrees. Without a match angle stays unwritten, which is why
        // getCandidacy starts its own turn at 0.
        if (level > kPatternFloor && distance < best) {
            best = distance;
            if (angle) *angle = 90 * k;
        }
    }
    return best;
}

float square_patternCheck(const PicAnalysisBlock* target, const PicAnalysisBlock* candidate, SInt32* angle,
                          CandidacyLevels* levels) {
    if (!target || !candidate) return kNoCandidate;
    return square_patternCheck(prepareTarget(PicAnalysisBytes(target->bytes)),
                               prepareBlock(PicAnalysisBytes(candidate->bytes)), angle, levels);
}

// Filters by size, then histogram, then pattern, and stops at the first refusal, so the four
// correlations run only for candidates that passed the rest. The size distance merely filters; the
// result is the sum of the other two, lower being closer.
float getCandidacy(const PreparedTarget* target, const PreparedBlock* candidate, SInt16 width, SInt16 height,
                   SInt16 candidateWidth, SInt16 candidateHeight, SInt32* angle, CandidacyLevels* levels) {
    SInt32 turn = 0;
    if (angle) *angle = 0;
    if (!target || !candidate) return kNoCandidate;
    if (sizeCheck(width, height, candidateWidth, candidateHeight) == kNoCandidate) return kNoCandidate;
    const float histogram = histogramCheck(target->block, *candidate, levels);
    if (histogram == kNoCandidate) return kNoCandidate;
    const float pattern = square_patternCheck(*target, *candidate, &turn, levels);
    if (pattern == kNoCandidate) return kNoCandidate;
    // Thumbnails are square, so a long target matched by a long candidate at a quarter turn, or by
    // a candidate standing the other way without one, says the orientation of the sizes instead.
    const float larger = std::max(width, height), smaller = std::min(width, height);
    // A 100 x 60 target has 0.6 and is corrected: a 100 x 60 candidate found at 90 becomes 0, a 60
    // x 100 one found at 0 becomes 90. At 100 x 95 the pattern's turn stands.
    if (larger > 0 && smaller / larger < kSquareEnough) {
        const bool sameWay = (width > height) == (candidateWidth > candidateHeight);
        if ((turn == 90 || turn == 270) && sameWay)
            turn = 0;
        else if ((turn == 0 || turn == 180) && !sameWay)
            turn = 90;
    }
    if (angle) *angle = turn;
    return histogram + pattern;
}

float getCandidacy(const PicAnalysisBlock* target, const PicAnalysisBlock* candidate, SInt16 width,
                   SInt16 height, SInt16 candidateWidth, SInt16 candidateHeight, SInt32* angle,
                   CandidacyLevels* levels) {
    if (angle) *angle = 0;
    if (!target || !candidate) return kNoCandidate;
    // Prepared anew on each call; for one target against many candidates, the overload taking
    // prepared blocks avoids repeating the four turns.
    const PreparedTarget t = prepareTarget(PicAnalysisBytes(target->bytes));
    const PreparedBlock c = prepareBlock(PicAnalysisBytes(candidate->bytes));
    return getCandidacy(&t, &c, width, height, candidateWidth, candidateHeight, angle, levels);
}

} // namespace q7n::teach
