// The arithmetic of the basic judgement of an object: its pass mark and colour tolerances, the
// score of a difference cell and of a whole trial, the colour rule of a cell, the verdict of a
// trial, the nine trial positions with the table that re-uses results of coinciding positions, and
// the mark that makes a taught picture an NG sample. Pure functions, so that each rule can be
// checked on its own; checkObjOneBasic strings them together.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "imaging/filters/hsl.h"
#include "inspection/trial_reuse.h"
#include "platform/base/mac_types.h"

namespace q7n::inspection::basic {

// The object's pass mark: its own threshold when it is above 0 and it has its own parameters, else
// the configured one; a mark below the NG-cell margin becomes margin + 1.
long passMark(long threshold, bool ownParameters, long configuredMark, long ngCellMargin);

// A colour tolerance t changed by the object's step s: t - (t / 16) * (s + 1) for s > 0,
// t - (t / 16) * 2s for s < 0, t for 0; a step below -15 switches the test off (answers off).
long steppedThreshold(long threshold, long step, long off);
inline constexpr long kHueTestOff = 32767;
inline constexpr long kSaturationTestOff = 65535;

// The percent score of a cell with difference sum d over a pixels: integer arithmetic from 384 on,
// fractional below. A cell without pixels scores 0 rather than dividing by zero.
long cellScore(long difference, long pixels);
// The percent score of a whole trial over its width x height; an empty area scores 0.
long overallScore(long totalDifference, long width, long height);
// What a cell below the pass mark adds to the NG-cell count: 0 at or above the mark, 1 within the
// margin below it, 10,000 further below (a strong NG cell).
long ngCellWeight(long score, long mark, long margin);
inline constexpr long kStrongNGCell = 10000;

// Hue distance on the 16-bit circle: distances above 32,766 are taken the short way round.
long hueDistance(unsigned short a, unsigned short b);

struct ColourTolerances {
    long hue;        // hue distance allowed
    long saturation; // saturation difference allowed
    long grace;      // percent added to a cell that differs in hue while both are pale
};

enum class CellColour {
    same,   // nothing to say
    graced, // hue differs between two pale colours: score raised, half the difference back
    hueNG,  // NG code 2
    paleNG, // NG code 3: the capture is less saturated than the picture
    deepNG, // NG code 4: the capture is more saturated
};
// The colour rule of one cell from the mean colours of the picture and the capture.
CellColour judgeCellColour(const HSLColor& picture, const HSLColor& capture, const ColourTolerances& tol);
// The score of a graced cell: raised by the grace, at most 99.
long gracedScore(long score, long grace);
// The NG code of a failing outcome (2, 3 or 4), 0 for the others.
UInt16 ngCodeOf(CellColour c);

// A trial is good when its overall score is above the pass mark and either its NG-cell count is
// within the grid's limit or its lowest cell score reaches the mark.
bool trialGood(long overall, long mark, long ngCellCount, long ngCellLimit, long lowestCellScore);

// Inverted judgement swaps NG and good and turns the score into 100 - score.
void invertVerdict(bool& ng, long& score);

// The nine trial positions (horizontal, vertical): the centre, then clockwise from up.
struct TrialOffset {
    SInt8 h;
    SInt8 v;
};
inline constexpr std::array<TrialOffset, 9> kTrialPositions{
    {{0, 0}, {0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}}};
// An object whose width is more than twice its height tries only the centre, up and down; one
// whose height is more than twice its width the centre, right and left; the other entries repeat
// the centre. Without the restriction the nine positions stay.
std::array<TrialOffset, 9> trialPositions(long width, long height, bool restrictByShape);
// The results of coinciding positions are re-used by the table both judgements share.
using inspection::reuseTable;

} // namespace q7n::inspection::basic
