// How well a candidate picture-analysis block fits a target block: the size gate, the histogram
// distance and the pattern distance at four right angles, and their combination. Scores are
// floats, smaller is better; 10000 means that the candidate is no candidate.
//
// The pattern level is the normalised correlation coefficient of the two thumbnails' red, green
// and blue (each channel about its own mean, the target taken as the template), as the matching
// layer's cvPatternMatching_MatchLevel gives it for two pictures of one size, including its
// answers for flat pictures (a flat target correlates 1 with everything, a flat candidate 0).
// Because a turn changes neither a picture's sums nor its spread, the four turned correlations
// need only four integer dot products: the prepared target keeps its thumbnail turned back by each
// angle, so that every candidate is read once, in order. Integer sums make the result the same
// on every machine and with any vector width.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "teach/pic_analysis.h"

namespace q7n::teach {

inline constexpr float kNoCandidate = 10000;

// What the ranking of one stamp leaves behind for the window's debug area.
struct CandidacyLevels {
    float histogram_match_level = 1; // the smallest histogram distance met
    float square_match_level = 0;    // the last pattern distance computed
};

// A block read into the form the comparisons use.
struct PreparedBlock {
    std::array<float, kHistogramBins> bins{};
    // Red, green and blue planes of the thumbnail, each kThumbPixels long.
    alignas(16) std::array<std::int16_t, 3 * kThumbPixels> planes{};
    std::int64_t sums[3]{};
    std::int64_t spread = 0; // N x sum of squares - sum^2, over the three channels
    SInt16 width = 0;
    SInt16 height = 0;
};

// A target: the candidate's turns k = 0..3 are read against the target turned back by k.
struct PreparedTarget {
    PreparedBlock block;
    std::array<std::array<std::int16_t, 3 * kThumbPixels>, 4> turnedBack{};
};

PreparedBlock prepareBlock(PicAnalysisBytes bytes);
PreparedTarget prepareTarget(PicAnalysisBytes bytes);

// Target (width, height) against candidate (width, height): the size fits when both sides differ
// by at most 32, straight or turned, and the ratios of the longer to the shorter side differ by at
// most 0.3 of the target's; then (dw + dh) / 64 of the straight differences, else 10000.
float sizeCheck(SInt16 width, SInt16 height, SInt16 candidateWidth, SInt16 candidateHeight);

// 1 - the histogram intersection when below 0.5, else 10000 (also for a missing block).
float histogramCheck(const PicAnalysisBlock* target, const PicAnalysisBlock* candidate,
                     CandidacyLevels* levels = nullptr);
float histogramCheck(const PreparedBlock& target, const PreparedBlock& candidate, CandidacyLevels* levels);

// The best 1 - level over the candidate turned by 0, 90, 180, 270 degrees counter-clockwise among
// the turns whose level exceeds 0.33, with that turn's angle; 10000 (angle untouched) when none.
float square_patternCheck(const PicAnalysisBlock* target, const PicAnalysisBlock* candidate, SInt32* angle,
                          CandidacyLevels* levels = nullptr);
float square_patternCheck(const PreparedTarget& target, const PreparedBlock& candidate, SInt32* angle,
                          CandidacyLevels* levels);
// The correlation level of the target with the candidate turned k quarter turns.
float patternLevel(const PreparedTarget& target, const PreparedBlock& candidate, int k);

// Size gate, then histogram, then pattern (each only when the one before passed); a target that
// is not square turns the angle to the candidate's orientation. The histogram plus the pattern
// distance, or 10000.
float getCandidacy(const PicAnalysisBlock* target, const PicAnalysisBlock* candidate, SInt16 width,
                   SInt16 height, SInt16 candidateWidth, SInt16 candidateHeight, SInt32* angle,
                   CandidacyLevels* levels = nullptr);
float getCandidacy(const PreparedTarget* target, const PreparedBlock* candidate, SInt16 width, SInt16 height,
                   SInt16 candidateWidth, SInt16 candidateHeight, SInt32* angle, CandidacyLevels* levels);

} // namespace q7n::teach
