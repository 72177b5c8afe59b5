// The trial loop of the basic judgement: every picture still in use is tried at up to nine
// one-pixel positions around its found place, pass after pass, each pass re-centred on the best
// position of the last. A trial subtracts the picture from the capture cell by cell, scores the
// cells, judges their colour and then the whole trial; the first good trial ends the loop. When
// none is good the loop keeps the best values of the NG trials.
//
// The pictures are prepared (drawn and filtered) by the caller, each in a world of the size of the
// object's rectangle; the grid (gDCellPtr or the one given) is laid out over that rectangle.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>

#include "imaging/numeric/diff_cell.h"
#include "inspection/check_basic_verdict.h"
#include "model/objects/obj_record.h"
#include "platform/toolbox/quickdraw_types.h"

namespace q7n::inspection::basic {

// What a trial leaves for the re-use in the next pass.
struct TrialResult {
    bool valid = false;
    UInt16 ngCode = 1;
    long total = 0;  // total difference after the colour rule
    long lowest = 0; // lowest cell score
};

struct TrialPicture {
    GWorldPtr world = nullptr; // the prepared picture, bounds of the object's rectangle size
    Point found{0, 0};         // offset of its place from the object's rectangle
    SInt16 centre = -1;        // its best position of the last pass, -1 none
    bool refined = false;      // refinement done (or not wanted)
    bool excluded = false;     // left out of the trials
    bool ngSample = false;     // a taught NG sample
    long reference = 0;        // red or white count of the prepared picture
    std::array<TrialResult, 9> now{};
    std::array<TrialResult, 9> before{};
};

struct TrialSettings {
    long passMark = 80;
    long ngCellMargin = 5;
    long passes = 1;
    long positions = 9;           // 9, or 1 for the centre only
    bool restrictByShape = false; // the positions follow the rectangle's proportions
    ColourTolerances colour{};
    bool judgeColour = true;
    bool blackWhite = false;
    bool ownHSL = true;  // the system's own colour conversion, else the colour picker's
    long signedMode = 0; // the signed difference of the preference record
    long refineStep = 3; // step of the position refinement
    OBJ** obj = nullptr; // filter settings of the capture; none: no filtering
    long averaging = 0;
    GWorldPtr averagedWorld = nullptr;
    // Red-world objects with a red-level range: the red level follows each capture's red count
    // against the picture's reference.
    bool redCorrection = false;
    // The white-threshold search range (0 none): the step follows each capture's white count.
    long whiteRange = 0;
    // Row by row over the rectangle, 1 where a pixel lies outside the object's shape: there the
    // capture takes the picture's pixels. Empty for objects without a shape.
    std::span<const std::uint8_t> outside{};
    // Analysis mode: every trial computed, every cell's colour judged, the break polled.
    bool analysis = false;
    WindowRef window = nullptr;
};

struct TrialOutcome {
    bool good = false;
    UInt16 ngCode = 1; // 0 or 20 when good; else that of the NG trial with the lowest total difference
    long score = 0;
    int picture = -1;    // index into the pictures of the good trial, or of the reported NG place
    Rect bestRect{};     // trial with the lowest total difference of all
    Rect reportedRect{}; // NG: trial with the lowest total difference of the NG trials
    bool tried = false;  // at least one trial was made
    bool broken = false; // broken off in analysis mode
};

// Runs the loop on world at rect (the object's check rectangle) with the grid cells laid out over
// rect. A picture world that does not match the rectangle's size is left out.
TrialOutcome runTrials(GWorldPtr world, const Rect& rect, std::span<TrialPicture> pictures, DiffCell* cells,
                       const TrialSettings& settings);

// The white-threshold step for a capture: from start, one step at a time towards the step whose
// white count (countAt(step)) matches the picture's reference (ratio reference / count within 1 %),
// ending at the first reversal on the nearer of the last two steps, past step 14 or below 0, or
// after range counts.
long searchWhiteStep(const std::function<long(long step)>& countAt, long reference, long start, long range);
// The red level for a capture with red count c against the picture's reference: the offset raised
// by (reference / c - 1) x 10, truncated, the change limited to +-range; unchanged for c <= 0.
long correctedRedLevel(long offset, long reference, long c, long range);

// How long analysis shows each trial, in ticks.
constexpr unsigned long kTrialShowTicks = 12;
// The cursor that shows the direction of trial position p (0 centre, then clockwise from up).
short trialCursorId(long p);

// Moves r inside bounds where it sticks out: top, left, bottom, right in that order.
void moveInside(Rect& r, const Rect& bounds);

} // namespace q7n::inspection::basic
