/*
 * Compares a captured world with prepared pictures by trying each at small shifts, ending at the
 * first shift that passes or else reporting the closest failing one. For a computed trial the
 * capture under the shifted rectangle is copied to a work world, adapted and filtered there,
 * subtracted from the picture into the cell grid, and the grid is turned into scores. Found place,
 * best position and last results stay in the caller's TrialPicture entries from pass to pass, so
 * the passes build on each other. The grid is shared and holds the last computed trial.
 */
#include "inspection/run/check_basic_trials.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "checks/color/fillet_red.h"
#include "inspection/analysis_display.h"
#include "inspection/run/check_basic.h"
#include "inspection/run/check_basic_pictures.h"
#include "inspection/run_results.h"

#include "imaging/filters/hsl.h"
#include "imaging/numeric/image_difference.h"
#include "inspection/filtering.h"
#include "inspection/strip_search.h"
#include "platform/log/debug_log.h"
#include "platform/toolbox/quickdraw.h"

namespace q7n::inspection::basic {

short trialCursorId(long p) {
    // A position outside 0 to 8 gets the centre cursor.
    static constexpr std::array<short, 9> kCursors{128, 132, 135, 131, 136, 133, 137, 130, 134};
    return p >= 0 && p < 9 ? kCursors[std::size_t(p)] : kCursors[0];
}

void moveInside(Rect& r, const Rect& bounds) {
    // Each side is tested on the rectangle as already moved. One larger than the bounds cannot
    // fit: rows 0 to 10 in bounds 0 to 8 end at -2 to 8, so callers have to test the result again.
    if (r.top < bounds.top) OffsetRect(&r, 0, short(bounds.top - r.top));
    if (r.left < bounds.left) OffsetRect(&r, short(bounds.left - r.left), 0);
    if (r.bottom > bounds.bottom) OffsetRect(&r, 0, short(bounds.bottom - r.bottom));
    if (r.right > bounds.right) OffsetRect(&r, short(bounds.right - r.right), 0);
}

long searchWhiteStep(const std::function<long(long step)>& countAt, long reference, long start, long range) {
    // The ratio says which way to go: above 1 the capture has too few white pixels and the step
    // rises. A zero count cannot be divided by, so it becomes a huge ratio (go up), or 1.0 (a
    // match) when the reference is not positive either.
    auto ratioAt = [&](long step) {
        const long c = countAt(step);
        if (c <= 0) return reference > 0 ? 1e9 : 1.0;
        return double(reference) / double(c);
    };
    long step = start, direction = 0;
    long previous = start;
    double previousRatio = 1.0;
    // Example: reference 100 and 80 pixels at step 5 give 1.25, so step 6 is counted. With 100
    // pixels there it is returned as a match; with 110 the ratio is 0.91, the direction reverses,
    // and 6 wins because 0.09 is nearer to 1 than 0.25.
    for (long counts = 1;; ++counts) {
        const double r = ratioAt(step);
        if (r > 0.99 && r < 1.01) return step;
        const long want = r > 1.0 ? 1 : -1;
        if (direction == 0)
            direction = want;
        else if (want != direction)
            // reversed: the nearer of the last two steps
            return std::fabs(1.0 - r) <= std::fabs(1.0 - previousRatio) ? step : previous;
        // The count at the current step is already used up here, so a range of 1 or less returns
        // the start step.
        if (counts >= range) return step;
        const long next = step + want;
        if (next > 14 || next < 0) return step;
        // The step and its ratio are kept as a pair before moving on, since a reversal chooses
        // between the two.
        previous = step;
        previousRatio = r;
        step = next;
    }
}

long correctedRedLevel(long offset, long reference, long c, long range) {
    if (c <= 0) return offset;
    // Example: reference 125 against a count of 100 gives 2.5, truncated to 2; 50 against 100
    // gives -5, which a range of 3 limits to -3.
    long change = long((double(reference) / double(c) - 1.0) * 10.0);
    // The absolute value keeps the lower limit below the upper one for a negative range too, which
    // std::clamp requires.
    change = std::clamp(change, -std::labs(range), std::labs(range));
    return offset + change;
}

namespace {

Rect worldBounds(GWorldPtr world) {
    return (**GetGWorldPixMap(world)).bounds;
}

bool inside(const Rect& r, const Rect& bounds) {
    // Shared edges count as inside, because right and bottom are the first column and row past the
    // rectangle.
    return r.top >= bounds.top && r.left >= bounds.left && r.bottom <= bounds.bottom &&
           r.right <= bounds.right;
}

// Copies area of the world into the work world at its origin; both have the same depth.
void copyArea(GWorldPtr world, const Rect& area, GWorldPtr work) {
    PixMapHandle src = GetGWorldPixMap(world), dst = GetGWorldPixMap(work);
    const long bytes = (**src).pixelSize / 8;
    const Rect sb = (**src).bounds;
    const long rowLength = (area.right - area.left) * bytes;
    for (long v = area.top; v < area.bottom; ++v) {
        // The world's bounds need not start at 0,0, so its top left is subtracted before
        // addressing. The area is not clipped here: it has to lie inside the world, which
        // runTrials checks before calling.
        const char* from = (**src).baseAddr + (v - sb.top) * (**src).rowBytes + (area.left - sb.left) * bytes;
        char* to = (**dst).baseAddr + (v - area.top) * (**dst).rowBytes;
        // Just the visible part of the row is copied, as the two worlds may pad their rows to
        // different lengths.
        std::memcpy(to, from, std::size_t(rowLength));
    }
}

HSLColor meanHSL(const SInt32* sums, long pixels, bool own) {
    // The sums are channel totals over the cell, so the division gives its mean colour. The pixel
    // count must not be zero; scoreCells asks for colour just where it is positive.
    RGBColor rgb{UInt16(sums[0] / pixels), UInt16(sums[1] / pixels), UInt16(sums[2] / pixels)};
    HSLColor hsl{};
    if (own)
        myRGB2HSL(&rgb, &hsl);
    else
        RGB2HSL(&rgb, &hsl);
    return hsl;
}

// The part that goes on to later passes (result) is kept apart from the cell counts, which serve
// the verdict on the current trial and the decision about refinement.
struct Evaluation {
    TrialResult result;
    long strongCells = 0;
    long ngCount = 0;
};

// Scores the cells of one computed trial (difference in cells->diff, total in total) and judges
// their colour; the grid's diff becomes the cell scores.
Evaluation scoreCells(DiffCell* cells, long total, const TrialSettings& s) {
    Evaluation e;
    e.result.valid = true;
    e.result.ngCode = 1;
    e.result.lowest = LONG_MAX;
    bool colourOn = s.judgeColour && !s.blackWhite;
    // With the saturation test off and the hue test on, cells below the pass mark are judged in
    // colour as well; otherwise a cell already failing by difference is not converted.
    const bool hueOnly = s.colour.saturation == kSaturationTestOff && s.colour.hue != kHueTestOff;
    cells->strongNGCells = 0;
    for (long i = 0; i < cells->count; ++i) {
        const long a = cells->pixelCount[i];
        // The difference has to be read before the score overwrites the same array entry further
        // down.
        const long d = cells->diff[i];
        cells->colorNG[i] = 0;
        long score = cellScore(d, a);
        if (colourOn && a > 0 && (score >= s.passMark || hueOnly) && !cells->reject[i]) {
            const HSLColor p = meanHSL(cells->pictureRGB + 3 * i, a, s.ownHSL);
            const HSLColor c = meanHSL(cells->captureRGB + 3 * i, a, s.ownHSL);
            const CellColour verdict = judgeCellColour(p, c, s.colour);
            // A graced cell takes back half of its difference from the total, so 101 lowers it by
            // 50. This makes the trial rank closer when places are compared.
            if (verdict == CellColour::graced) {
                score = gracedScore(score, s.colour.grace);
                total -= d / 2;
            } else if (verdict != CellColour::same) {
                // A colour failure drops the cell to 0 and adds its difference a second time, so a
                // place with the wrong colour ranks behind one that differs equally in brightness.
                // The NG code is that of the last failing cell judged.
                score = 0;
                cells->colorNG[i] = 1;
                total += d;
                e.result.ngCode = ngCodeOf(verdict);
                // one failing coloured cell is enough; the others need not be converted
                if (p.saturation >= 256 && c.saturation >= 256 && !s.analysis) colourOn = false;
            }
        }
        cells->diff[i] = SInt32(score);
        if (score < e.result.lowest) e.result.lowest = score;
        // The weight is taken from the score after the colour rule, so a colour failure counts
        // here as a score of 0.
        const long weight = ngCellWeight(score, s.passMark, s.ngCellMargin);
        e.ngCount += weight;
        if (weight == kStrongNGCell) ++e.strongCells;
    }
    // A grid without cells leaves the start value, which is replaced by 0 so that it does not pass
    // for a high score.
    if (e.result.lowest == LONG_MAX) e.result.lowest = 0;
    cells->strongNGCells = SInt32(e.strongCells);
    e.result.total = total;
    return e;
}

// The capture of one trial made ready like its picture: the red level or white step adapted to it
// for this trial only, the filter chain, and the pixels outside the object's shape taken from the
// picture.
void prepareCapture(GWorldPtr work, const Rect& bounds, const TrialPicture& pic, const TrialSettings& s) {
    if (s.obj) {
        // filtering receives its levels through the object record, so the adapted values are
        // written there and the originals kept for restoring. Otherwise the correction of one
        // trial would be the start of the next.
        const SInt16 redLevel = obj::get<SInt16>(s.obj, kObjFilterLevel);
        const SInt32 whiteLevel = obj::get<SInt32>(s.obj, kObjFilterWhiteLevel);
        if (s.redCorrection && pic.reference > 0) {
            const long range = obj::get<SInt16>(s.obj, kObjSaturationStep);
            // The red count is taken on the unfiltered copy, before the filter chain changes it.
            const long c = FilletRedCount(work, bounds, 0);
            obj::set<SInt16>(s.obj, kObjFilterLevel,
                             SInt16(correctedRedLevel(redLevel, pic.reference, c, range)));
        } else if (s.whiteRange > 0) {
            // The step sits in the low 16 bits of the white level; the high half is carried over
            // unchanged when the new step is written back.
            const long start = SInt16(whiteLevel & 0xFFFF);
            const long step = searchWhiteStep([&](long st) { return whiteCountAtStep(work, bounds, st); },
                                              pic.reference, start, s.whiteRange);
            obj::set<SInt32>(s.obj, kObjFilterWhiteLevel,
                             SInt32((UInt32(whiteLevel) & 0xFFFF0000u) | UInt16(step)));
        }
        filtering(work, bounds, s.averagedWorld, s.obj, s.averaging);
        obj::set<SInt16>(s.obj, kObjFilterLevel, redLevel);
        obj::set<SInt32>(s.obj, kObjFilterWhiteLevel, whiteLevel);
    }
    // The mask is applied after filtering because the picture is already filtered. The copied
    // pixels are then equal on both sides and add no difference outside the shape.
    if (s.outside.empty()) return;
    PixMapHandle dst = GetGWorldPixMap(work), src = GetGWorldPixMap(pic.world);
    const long bytes = (**dst).pixelSize / 8;
    const long w = bounds.right - bounds.left, h = bounds.bottom - bounds.top;
    // A mask laid out for another rectangle size cannot be indexed row by row, so the trial goes
    // on without it.
    if (std::size_t(w * h) != s.outside.size()) return;
    for (long v = 0; v < h; ++v) {
        char* to = (**dst).baseAddr + v * (**dst).rowBytes;
        const char* from = (**src).baseAddr + v * (**src).rowBytes;
        const std::uint8_t* out = s.outside.data() + v * w;
        for (long x = 0; x < w; ++x)
            if (out[x]) std::memcpy(to + x * bytes, from + x * bytes, std::size_t(bytes));
    }
}

} // namespace

TrialOutcome runTrials(GWorldPtr world, const Rect& rect, std::span<TrialPicture> pictures, DiffCell* cells,
                       const TrialSettings& s) {
    TrialOutcome out;
    // These early exits leave the default outcome: not good, tried false, NG code 1 and no
    // picture.
    if (!world || !cells) return out;
    const Rect bounds = worldBounds(world);
    const short width = short(rect.right - rect.left), height = short(rect.bottom - rect.top);
    if (width <= 0 || height <= 0) return out;
    PixMapHandle pm = GetGWorldPixMap(world);
    // One work world serves the whole loop. Filtering changes it in place, so the captured world
    // stays untouched for the other positions; each exit after its creation has to dispose of it.
    GWorldPtr work = nullptr;
    const Rect workBounds{0, 0, height, width};
    if (NewGWorld(&work, (**pm).pixelSize, &workBounds, nullptr, nullptr, 0) != noErr || !work) return out;
    PixMapHandle workPM = GetGWorldPixMap(work);

    const auto positions = trialPositions(width, height, s.restrictByShape);
    // Anything below nine positions means the centre alone.
    const long positionCount = s.positions >= 9 ? 9 : 1;
    // The reuse table is tied to the ordinary one-pixel neighbourhood, so positions that follow
    // the shape are computed afresh.
    const bool reuseAllowed = !s.restrictByShape;
    // The totals and the last-trial values span all pictures and passes: a later picture is
    // measured against the best of the earlier ones.
    long bestTotal = LONG_MAX, bestNGTotal = LONG_MAX;
    long lastOverall = 0, lastStrong = 0;
    bool haveLast = false;

    for (long pass = 1; pass <= s.passes && !out.good; ++pass) {
        for (std::size_t pi = 0; pi < pictures.size() && !out.good; ++pi) {
            TrialPicture& pic = pictures[pi];
            if (pic.excluded || !pic.world) continue;
            PixMapHandle picPM = GetGWorldPixMap(pic.world);
            const Rect picRect = (**picPM).bounds;
            // The subtraction needs equal size and depth, so a picture that differs is passed over
            // in each pass.
            if (picRect.right - picRect.left != width || picRect.bottom - picRect.top != height ||
                (**picPM).pixelSize != (**pm).pixelSize)
                continue;
            pic.now = {};
            bool refinedHere = false;
            Rect refinedRect{};
            std::array<long, 9> totals{};
            // LONG_MAX marks a position that was not tried, so the choice of the best one below
            // can pass over it.
            totals.fill(LONG_MAX);
            for (long p = 0; p < positionCount; ++p) {
                Rect trial = rect;
                OffsetRect(&trial, short(pic.found.h + positions[std::size_t(p)].h),
                           short(pic.found.v + positions[std::size_t(p)].v));
                // This takes out the old found offset and puts in the refined place, so the
                // remaining positions lie around the refined rectangle.
                if (refinedHere)
                    OffsetRect(&trial, short(refinedRect.left - rect.left - pic.found.h),
                               short(refinedRect.top - rect.top - pic.found.v));
                // Centre 0 means the last pass did not move the picture, so another pass of
                // one-pixel steps would repeat itself. It is refined once instead, or dropped from
                // this pass.
                if (s.passes >= 2 && pic.centre == 0 && !refinedHere) {
                    // Refining is skipped when the last trial was hopeless. With mark 80, an
                    // overall score of 60 and 2 strong cells out of 9 weigh 65, below 70, and the
                    // picture is left; a score of 66 weighs 71 and is refined.
                    const long weighed = lastOverall + (lastStrong * 2 < cells->count ? 5 : 0);
                    if (pic.refined || (haveLast && weighed < s.passMark - 10)) {
                        pic.refined = true;
                        break;
                    }
                    Rect refined = trial;
                    // The search gets copies, so neither the object's rectangle nor the unrefined
                    // trial is changed; the latter is the fallback if the result leaves the world.
                    Rect objRect = rect;
                    q7n::inspection::doFindObj(world, pic.world, &refined, &objRect, s.passes, s.refineStep,
                                               Boolean(s.blackWhite));
                    if (!inside(refined, bounds)) {
                        DebugPrintfWithTime("[%d,%d] {%d,%d,%d,%d} r{%d,%d,%d,%d} obr{%d,%d,%d,%d} "
                                            "saveRect{%d,%d,%d,%d} cnt:%ld i:%ld",
                                            pic.found.h, pic.found.v, refined.top, refined.left,
                                            refined.bottom, refined.right, trial.top, trial.left,
                                            trial.bottom, trial.right, rect.top, rect.left, rect.bottom,
                                            rect.right, trial.top, trial.left, trial.bottom, trial.right,
                                            pass, long(pi));
                        refined = trial;
                    }
                    // The old results belong to other places now, so reuse is switched off for the
                    // rest of this picture's pass.
                    pic.centre = -1;
                    pic.refined = true;
                    refinedHere = true;
                    refinedRect = refined;
                    // The position's own shift is taken out again, leaving the rectangle that the
                    // other positions are counted from.
                    OffsetRect(&refinedRect, short(-positions[std::size_t(p)].h),
                               short(-positions[std::size_t(p)].v));
                    trial = refined;
                }
                moveInside(trial, bounds);
                if (!inside(trial, bounds)) continue; // the world is smaller than the object

                TrialResult r;
                long ngCount = 0;
                long strong = 0;
                if (s.analysis && inspectBreak(s.window)) {
                    out.broken = true;
                    DisposeGWorld(work);
                    return out;
                }
                // After re-centring, part of the new neighbourhood coincides with the old one: the
                // new centre is the old best place. The table names the old position for such a
                // place, or a negative value. Analysis computes anew because it shows the cells.
                const SInt8 old = (reuseAllowed && !s.analysis && pic.centre >= 0)
                                      ? reuseTable[std::size_t(pic.centre)][std::size_t(p)]
                                      : -1;
                if (old >= 0 && pic.before[std::size_t(old)].valid) {
                    r = pic.before[std::size_t(old)];
                    // A reused result was not good, or the loop would have ended there. Its cell
                    // counts are not kept, so it is entered with the weight of one strong NG cell.
                    ngCount = kStrongNGCell;
                } else {
                    // The order matters: the copy is adapted and filtered first, then subtracted,
                    // and only then scored, as scoring overwrites the differences in the grid.
                    copyArea(world, trial, work);
                    prepareCapture(work, workBounds, pic, s);
                    const long total =
                        s.blackWhite ? SubBitsBW(picPM, workPM, &picRect, &workBounds, 6, s.signedMode, cells)
                                     : SubBits(picPM, workPM, &picRect, &workBounds, 6, s.signedMode, cells);
                    const Evaluation e = scoreCells(cells, total, s);
                    r = e.result;
                    ngCount = e.ngCount;
                    strong = e.strongCells;
                }
                out.tried = true;
                if (s.analysis && q7n::inspection::analysis::showTrial(s.obj, work, pic.world, trial, cells,
                                                                       s.passMark, kTrialShowTicks)) {
                    out.broken = true;
                    DisposeGWorld(work);
                    return out;
                }
                pic.now[std::size_t(p)] = r;
                // Kept per position so that the best one can become the centre of the next pass.
                totals[std::size_t(p)] = r.total;
                if (r.total < bestTotal) {
                    bestTotal = r.total;
                    out.bestRect = trial;
                }
                const long overall = overallScore(r.total, width, height);
                lastOverall = overall;
                lastStrong = strong;
                haveLast = true;
                // A good trial sets its own code, place and score and leaves both loops; the
                // values gathered from earlier NG trials are overwritten.
                if (trialGood(overall, s.passMark, ngCount, cells->ngCellLimit, r.lowest)) {
                    out.good = true;
                    out.score = overall;
                    out.picture = int(pi);
                    out.ngCode = pic.ngSample ? 20 : 0;
                    out.reportedRect = trial;
                    break;
                }
                if (r.total < bestNGTotal) {
                    // the object reports the closest NG trial: its place and its NG code
                    bestNGTotal = r.total;
                    out.ngCode = r.ngCode;
                    out.reportedRect = trial;
                    out.picture = int(pi);
                }
                // Without a good trial the score is the highest of the lowest cell scores, which
                // may come from another trial than the reported place.
                if (r.lowest > out.score) out.score = r.lowest;
            }
            if (out.good) break;
            long best = -1;
            for (long p = 0; p < positionCount; ++p) {
                if (totals[std::size_t(p)] != LONG_MAX &&
                    (best < 0 || totals[std::size_t(p)] < totals[std::size_t(best)]))
                    best = p;
            }
            // The refined place becomes the base first; the best position's shift is then added to
            // it.
            if (refinedHere) {
                pic.found.h = short(refinedRect.left - rect.left);
                pic.found.v = short(refinedRect.top - rect.top);
            }
            if (best >= 0) {
                pic.found.h = short(pic.found.h + positions[std::size_t(best)].h);
                pic.found.v = short(pic.found.v + positions[std::size_t(best)].v);
                // after a refinement the positions of this pass do not lie around the old place
                pic.centre = refinedHere ? SInt16(-1) : SInt16(best);
                if (s.analysis) q7n::inspection::analysis::showTrialCursor(trialCursorId(best));
            }
            // A picture left without trials in this pass hands on cleared results, so nothing
            // older can be reused.
            pic.before = pic.now;
        }
    }
    DisposeGWorld(work);
    return out;
}

} // namespace q7n::inspection::basic
