// The arithmetic of the fillet judgement: pass mark, red-level correction, cell scores, the
// verdict of one trial, the spectrum outcome and the placing of a trial rectangle. Each rule is a
// function of its inputs, so the judgement and its tests share one reading of it.
#pragma once

#include "imaging/numeric/diff_cell.h"
#include "model/objects/obj_record.h"
#include "platform/toolbox/quickdraw_types.h"

namespace q7n::inspection::fillet {

// NG codes of the fillet judgement.
enum : SInt16 {
    kFilletRedHigh = 17,  // the red level would have to rise beyond its range
    kFilletRedLow = 18,   // ... or fall beyond it
    kFilletNG = 19,       // no trial was good
    kFilletNGSample = 20, // the best match is a taught NG sample
};

// The pass mark: the object's threshold when above 0, else the default (myConfig[0], itself set
// to 60 when it is 0 or less); below the NG-cell margin it becomes margin + 1.
long filletPassMark(SInt16 threshold, long ngCellMargin);

// The red-level offset for one trial and the trial's NG code after the correction.
struct RedCorrection {
    SInt16 offset;
    SInt16 ngCode;
};
// ratio = the picture's red count / the capture's. The change (ratio - 1) x 10 is limited to the
// range (NG code 17 above, 18 below once it exceeds 0.1); a range of 0 leaves the offset as it is.
// The new offset is truncated toward zero and kept within 16 bits.
RedCorrection redLevelCorrection(SInt16 offset, SInt16 range, double ratio, SInt16 ngCode);
// In spectrum mode: the change is the ratio (or -1 / ratio below 1), allowed upward with bit 4 and
// downward with bit 5 of the switches, and then limited to +-limit; otherwise no correction.
RedCorrection spectrumRedCorrection(SInt16 offset, double ratio, UInt32 switches, SInt32 limit,
                                    SInt16 ngCode);

// The score of one cell of a pixels with difference d (before it is tripled).
long cellScore(long d, long a);

// The cells after a comparison: each difference replaced by its score, the colour-NG marks
// cleared, the strong-NG count set; the lowest score and the NG-cell count (1 per cell below the
// pass mark by at most the margin, 10,000 per cell further below).
struct CellScores {
    long lowest = 100;
    long ngCells = 0;
};
CellScores scoreCells(DiffCell* cells, long passMark, long ngCellMargin);

// The overall score of a trial from the tripled total difference over its rectangle.
long trialOverall(long tripledDifference, long width, long height);
// A trial is good when its overall score reaches the pass mark and either its NG cells stay within
// the grid's limit or its lowest cell reaches the pass mark too.
bool trialGood(long overall, long passMark, long ngCells, long ngCellLimit, long lowestCell);

// Spectrum comparison: score s and signed red deviation v give the trial's score s - |v| and its
// NG code (17 for too little red, 18 for too much) when s alone would have passed.
struct SpectrumOutcome {
    long score;
    SInt16 ngCode;
};
SpectrumOutcome spectrumOutcome(long s, long v, long passMark, SInt16 ngCode);

// The trial rectangle moved back inside the bounds: top, left, bottom, right, in that order.
Rect keepTrialInside(Rect r, const Rect& bounds);

// The verdict after the inverted-verdict flag: NG and good swapped, score = 100 - score.
struct Verdict {
    bool ng;
    long score;
};
Verdict applyInversion(Verdict v, bool inverted);

// The measure offset word: horizontal in the high byte, vertical in the low byte.
UInt16 measureOffsetWord(long h, long v);
// The measure offset word of a trial: its centre from the centre of rect, for a rotated shape
// (angle not 0) turned back by the angle from the upright world it was judged in to the board's
// orientation. The basic judgement measures its best trial the same way.
UInt16 measureOffsetWord(const Rect& trial, const Rect& rect, short angle);
// The found-shift word: vertical in the high byte, horizontal in the low byte.
UInt16 foundShiftWord(Point p);

// Trial positions (horizontal, vertical), the centre first.
extern const Point kTrialOffsets[9];
// The cursor shown in analysis for the direction of each trial position.
extern const short kTrialCursors[9];

} // namespace q7n::inspection::fillet
