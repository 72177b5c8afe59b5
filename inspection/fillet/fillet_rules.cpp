/*
 * Turns the differences and red levels measured for a fillet trial into offsets, scores, NG codes
 * and packed result words. Cell scoring yields the lowest score and a weighted NG count, which
 * decide the trial together with its overall score against one pass mark. The functions depend on
 * their arguments alone, except that the pass mark reads and may reset myConfig[0], and cell
 * scoring rewrites the caller's cells.
 */
#include "inspection/fillet/fillet_rules.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "model/settings/sys_config.h"
#include "model/turns/turn_geometry.h"
#include "platform/toolbox/quickdraw.h"

namespace q7n::inspection::fillet {

namespace {

constexpr long kDefaultPassMark = 60;
constexpr long kFarBelowPassMark = 10000;

SInt16 toOffset(double value) {
    const double t = std::trunc(value);
    // Clamped before the cast, because converting a double outside the 16-bit range is undefined.
    return SInt16(std::clamp(t, -32768.0, 32767.0));
}

} // namespace

const Point kTrialOffsets[9] = {{0, 0}, {-1, 0}, {-1, 1}, {0, 1}, {1, 1}, {1, 0}, {1, -1}, {0, -1}, {-1, -1}};
// Shares its index with kTrialOffsets, so both tables must be reordered together.
const short kTrialCursors[9] = {128, 132, 135, 131, 136, 133, 137, 130, 134};

long filletPassMark(SInt16 threshold, long ngCellMargin) {
    if (myConfig[0] <= 0) myConfig[0] = kDefaultPassMark;
    long pass = threshold > 0 ? threshold : myConfig[0];
    if (pass < ngCellMargin) pass = ngCellMargin + 1;
    return pass;
}

RedCorrection redLevelCorrection(SInt16 offset, SInt16 range, double ratio, SInt16 ngCode) {
    double a = (ratio - 1.0) * 10.0;
    const double limit = range;
    if (a > 0.1 && a > limit) {
        ngCode = kFilletRedHigh;
        a = limit;
    } else if (a < -0.1 && a < -limit) {
        ngCode = kFilletRedLow;
        a = -limit;
    }
    // Tested after the limits, so a ratio of 1.5 with range 0 still sets code 17 while the offset
    // stays.
    if (range == 0) return {offset, ngCode};
    return {toOffset(double(offset) + a), ngCode};
}

RedCorrection spectrumRedCorrection(SInt16 offset, double ratio, UInt32 switches, SInt32 limit,
                                    SInt16 ngCode) {
    constexpr UInt32 kUp = 1u << 4, kDown = 1u << 5;
    if (!(switches & (kUp | kDown)) || ratio <= 0.0) return {offset, ngCode};
    // Makes the change symmetric about 1: ratio 2 gives +2, ratio 0.5 gives -2.
    double value = ratio >= 1.0 ? ratio : -(1.0 / ratio);
    if (value > 0 && (switches & kUp))
        value = std::min(value, double(limit));
    else if (value < 0 && (switches & kDown))
        value = std::max(value, -double(limit));
    else
        return {offset, ngCode};
    return {toOffset(double(offset) + value), ngCode};
}

long cellScore(long d, long a) {
    // A cell without pixels has nothing that could differ.
    if (a <= 0) return 100;
    const long tripled = 3 * d;
    // Up to d = 127 the whole-number d / 128 below would be 0 and hide the difference; here d = 64
    // over 10 pixels still costs 5 points and scores 95.
    if (tripled <= 383) return long(double(tripled) / -384.0 * 100.0 / double(a) + 100.0);
    return 100 - ((d / 128) * 100) / a;
}

CellScores scoreCells(DiffCell* cells, long passMark, long ngCellMargin) {
    CellScores out;
    cells->strongNGCells = 0;
    for (SInt32 i = 0; i < cells->count; ++i) {
        if (cells->colorNG) cells->colorNG[i] = 0;
        const long score = cellScore(cells->diff[i], cells->pixelCount[i]);
        // The difference is lost here, so a second call without a new comparison would score
        // scores.
        cells->diff[i] = SInt32(score);
        out.lowest = std::min(out.lowest, score);
        if (score < passMark) {
            // With pass mark 80 and margin 10, a score of 70 adds 1 and 69 adds 10,000, which
            // alone exceeds any smaller cell limit.
            out.ngCells += score >= passMark - ngCellMargin ? 1 : kFarBelowPassMark;
            ++cells->strongNGCells;
        }
    }
    return out;
}

long trialOverall(long tripledDifference, long width, long height) {
    const long area = width * height;
    if (area <= 0) return 0;
    return 100 - ((tripledDifference / 384) * 100) / area;
}

bool trialGood(long overall, long passMark, long ngCells, long ngCellLimit, long lowestCell) {
    return overall >= passMark && (ngCells <= ngCellLimit || lowestCell >= passMark);
}

SpectrumOutcome spectrumOutcome(long s, long v, long passMark, SInt16 ngCode) {
    const long reduced = s - std::labs(v);
    if (s >= passMark && reduced < passMark) ngCode = v < 0 ? kFilletRedHigh : kFilletRedLow;
    return {reduced, ngCode};
}

Rect keepTrialInside(Rect r, const Rect& bounds) {
    if (r.top < bounds.top) OffsetRect(&r, 0, short(bounds.top - r.top));
    if (r.left < bounds.left) OffsetRect(&r, short(bounds.left - r.left), 0);
    // Bottom and right come last and so win: a rectangle taller than the bounds ends flush with
    // their bottom, its top outside.
    if (r.bottom > bounds.bottom) OffsetRect(&r, 0, short(bounds.bottom - r.bottom));
    if (r.right > bounds.right) OffsetRect(&r, short(bounds.right - r.right), 0);
    return r;
}

Verdict applyInversion(Verdict v, bool inverted) {
    if (!inverted) return v;
    return {!v.ng, 100 - v.score};
}

UInt16 measureOffsetWord(long h, long v) {
    // Keeps the low byte of each value, so h = -3, v = 2 gives 0xFD02.
    return UInt16(((h & 0xFF) << 8) | (v & 0xFF));
}

UInt16 measureOffsetWord(const Rect& trial, const Rect& rect, short angle) {
    long h = (trial.left + trial.right) / 2 - (rect.left + rect.right) / 2;
    long v = (trial.top + trial.bottom) / 2 - (rect.top + rect.bottom) / 2;
    if (angle != 0) rollPoint2(0, 0, angle, &h, &v);
    return measureOffsetWord(h, v);
}

UInt16 foundShiftWord(Point p) {
    return UInt16(((p.v & 0xFF) << 8) | (p.h & 0xFF));
}

} // namespace q7n::inspection::fillet
