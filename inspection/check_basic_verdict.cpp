/*
 * Turns measured pixel differences and mean colours into scores and a verdict for one trial of an
 * object. A cell's difference sum becomes a percent score that is weighed against the pass mark,
 * while its mean colours go through a separate rule. The verdict then combines the overall score,
 * the weighted NG count and the lowest cell score. No state is kept between calls.
 */
#include "inspection/check_basic_verdict.h"

#include <cstdlib>

namespace q7n::inspection::basic {

long passMark(long threshold, bool ownParameters, long configuredMark, long ngCellMargin) {
    long mark = (threshold > 0 && ownParameters) ? threshold : configuredMark;
    if (mark < ngCellMargin) mark = ngCellMargin + 1;
    return mark;
}

// The division comes first, so a threshold of 100 moves in units of 6: step 1 gives 88, step -1
// gives 112. Thresholds from 0 to 15 do not move.
long steppedThreshold(long threshold, long step, long off) {
    if (step < -15) return off;
    if (step > 0) return threshold - (threshold / 16) * (step + 1);
    if (step < 0) return threshold - (threshold / 16) * 2 * step;
    return threshold;
}

long cellScore(long difference, long pixels) {
    if (pixels <= 0) return 0;
    // Only whole multiples of 384 count here: 800 over 16 pixels gives 2 * 100 / 16 = 12, so the
    // score is 88.
    if (difference > 383) return 100 - (difference / 384) * 100 / pixels;
    return long(double(difference) / -384.0 * 100.0 / double(pixels) + 100.0);
}

long overallScore(long totalDifference, long width, long height) {
    const long area = width * height;
    if (width <= 0 || height <= 0) return 0;
    return 100 - (totalDifference / 384) * 100 / area;
}

long ngCellWeight(long score, long mark, long margin) {
    if (score >= mark) return 0;
    return score >= mark - margin ? 1 : kStrongNGCell;
}

long hueDistance(unsigned short a, unsigned short b) {
    long d = std::labs(long(a) - long(b));
    if (d > 32766) d = 65536 - d;
    return d;
}

CellColour judgeCellColour(const HSLColor& picture, const HSLColor& capture, const ColourTolerances& tol) {
    const long sp = picture.saturation, sc = capture.saturation;
    const long satDiff = std::labs(sp - sc);
    const CellColour satNG = sc < sp ? CellColour::paleNG : CellColour::deepNG;
    // Hue is compared only when both colours have a saturation of at least 256; otherwise
    // saturation alone decides.
    if (!(sp >= 256 && sc >= 256)) return satDiff > tol.saturation ? satNG : CellColour::same;
    if (picture.lightness > 62500 || capture.lightness > 62500) return CellColour::same;
    if (hueDistance(picture.hue, capture.hue) > tol.hue) {
        if (sp < tol.saturation && sc < tol.saturation) return CellColour::graced;
        if (picture.lightness > 1024 || capture.lightness > 1024) return CellColour::hueNG;
        return CellColour::same;
    }
    return satDiff > tol.saturation ? satNG : CellColour::same;
}

long gracedScore(long score, long grace) {
    const long raised = score + grace;
    return raised > 99 ? 99 : raised;
}

UInt16 ngCodeOf(CellColour c) {
    switch (c) {
    case CellColour::hueNG:
        return 2;
    case CellColour::paleNG:
        return 3;
    case CellColour::deepNG:
        return 4;
    default:
        return 0;
    }
}

bool trialGood(long overall, long mark, long ngCellCount, long ngCellLimit, long lowestCellScore) {
    return overall > mark && (ngCellCount <= ngCellLimit || lowestCellScore >= mark);
}

void invertVerdict(bool& ng, long& score) {
    ng = !ng;
    score = 100 - score;
}

std::array<TrialOffset, 9> trialPositions(long width, long height, bool restrictByShape) {
    if (!restrictByShape || width <= 0 || height <= 0) return kTrialPositions;
    std::array<TrialOffset, 9> p{};
    // The quotient is a whole number, so the restriction starts at three times the height: 29 x 10
    // keeps nine positions, 30 x 10 tries three.
    if (width / height > 2) {
        p[1] = {0, -1};
        p[2] = {0, 1};
        return p;
    }
    if (height / width > 2) {
        p[1] = {1, 0};
        p[2] = {-1, 0};
        return p;
    }
    return kTrialPositions;
}

} // namespace q7n::inspection::basic
