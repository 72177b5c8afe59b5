// Local offset between two pictures by the flattest profile difference.
//
// Scores go to a scratch of 2s values per axis: the reference buffer's score area has room for 6p
// per axis only, less than a range above 3p needs.
#include "checks/matching/local_offset.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "checks/matching/adjust_pos_impl.h"

namespace q7n::adjust {
namespace {

// A result code apart from paramErr: the input could be measured, but it holds too little
// structure for a shift to be trusted.
constexpr long kTooFlat = 55;

// The start values 1000 and 0 suit brightness values from 0 to 255. With n of 0 the result is
// -1000, which the callers' test against 13 also takes as too flat.
float spanOf(const float* v, long n) {
    float lo = 1000, hi = 0;
    for (long i = 0; i < n; ++i) lo = std::min(lo, v[i]), hi = std::max(hi, v[i]);
    return hi - lo;
}

// No scores give 0, so a search whose range was clipped down to nothing ends as kTooFlat in
// localOffset.
float scoreSpan(const std::vector<float>& scores) {
    if (scores.empty()) return 0;
    const auto [lo, hi] = std::minmax_element(scores.begin(), scores.end());
    return *hi - *lo;
}

Rect grown(Rect r, long s) {
    return Rect{short(r.top - s), short(r.left - s), short(r.bottom + s), short(r.right + s)};
}

// The result of one axis. shift has the opposite sign to what GetAdjustSearchByFlat returns.
struct FlatAxis {
    long shift = 0;
    SInt32 median = 0;
    float spread = 0;
    std::vector<float> scores;
};

// One axis: the flattest shift k, the residuals at it and their spread.
FlatAxis flatAxis(const float* live, const float* master, long n, long s, long expanded, float* residuals) {
    FlatAxis a;
    a.scores.assign(std::size_t(2 * s), 0.0f);
    // Adding s turns the signed result back into an index into live. With s = 16 and the best
    // index 20 the search returns 4, k is 20 and shift becomes -4: the matching piece of the live
    // picture starts 4 pixels further on, so it has to move back by 4.
    const long k = GetAdjustSearchByFlat(live, master, a.scores.data(), n, s) + s;
    a.shift = -(k - s);
    // The median is scaled by the share of the widened profile that the area covers: a median of
    // 10 with n = 100 and expanded = 132 gives 7. This step comes before spreadOf, which works on
    // the residuals gathered here.
    a.median = SInt32(long(sortedResiduals(live + k, master, n, residuals)) * n / expanded);
    a.spread = spreadOf(residuals, n);
    return a;
}

// Samples the master first, then the live picture over the area widened by the range, and then
// searches both axes independently. *out is zeroed before the first check, so an early return
// leaves no old shift there.
long localOffset(Handle rec, Rect area, long range, GWorldPtr live, GWorldPtr master, Point* out,
                 bool* sampledLive) {
    if (out) *out = Point{0, 0};
    if (!sane(rec) || !master) return paramErr;
    setField<Point>(rec, kRecOffset, Point{0, 0});
    const long w = field<SInt32>(rec, kRecWidth), h = field<SInt32>(rec, kRecHeight);
    const long aw = area.right - area.left, ah = area.bottom - area.top;
    // The record's width and height lay out its profile buffers, so a larger area would run from
    // one profile into the next.
    if (aw <= 0 || ah <= 0 || aw > w || ah > h) return paramErr;
    float* work = workOf(rec);
    float* ref = refOf(rec);
    if (!work || !ref) return paramErr;
    const ProfileRegions g{w, h};

    // The master goes through a scratch: the work buffer may hold live profiles to be reused.
    std::vector<float> mx(static_cast<std::size_t>(aw)), my(static_cast<std::size_t>(ah));
    if (!sampleX(master, area, mx.data(), aw, false) || !sampleY(master, area, my.data(), ah, false))
        return paramErr;
    if (spanOf(mx.data(), aw) < 13 || spanOf(my.data(), ah) < 13) return kTooFlat;
    // The search below reads mx and my; these copies put the master's profiles into the record as
    // well.
    std::copy(mx.begin(), mx.end(), ref + g.greyX());
    std::copy(my.begin(), my.end(), ref + g.greyY());

    if (!live) return paramErr;
    long s = std::max(0L, range);
    const Rect bounds = (**GetGWorldPixMap(live)).bounds;
    Rect wide = grown(area, s), cut;
    if (!SectRect(&wide, &bounds, &cut)) return paramErr;
    // The range shrinks by what the picture's edges cut off on the worse axis, and both axes then
    // share it. An area starting at column 10 with range 16 would begin at -6; 6 columns are cut,
    // so s becomes 10 and the widened area begins at 0.
    const long clipW = (wide.right - wide.left) - (cut.right - cut.left);
    const long clipH = (wide.bottom - wide.top) - (cut.bottom - cut.top);
    s = std::max(0L, s - std::max(clipW, clipH));
    wide = grown(area, s);
    const long ew = aw + 2 * s, eh = ah + 2 * s;
    if (ew > w || eh > h) return paramErr;

    // A taught record skips the sampling, but s is worked out anew from area and range. The stored
    // profiles fit only if the live picture, area and range are the same as when they were
    // sampled.
    if (field<SInt32>(rec, kRecTaught) == 0) {
        if (!sampleX(live, wide, work + g.greyX(), w, false) ||
            !sampleY(live, wide, work + g.greyY(), h, false))
            return paramErr;
        // Reported before the flatness test, so the caller learns of the sampling even when the
        // result is kTooFlat.
        if (sampledLive) *sampledLive = true;
        if (spanOf(work + g.greyX(), ew) < 13 || spanOf(work + g.greyY(), eh) < 13) return kTooFlat;
    }

    const FlatAxis x = flatAxis(work + g.greyX(), mx.data(), aw, s, ew, work + g.residualX());
    const FlatAxis y = flatAxis(work + g.greyY(), my.data(), ah, s, eh, work + g.residualY());
    // Point holds v first, so the shift of the rows comes before that of the columns.
    const Point p{short(y.shift), short(x.shift)};
    setField<Point>(rec, kRecOffset, p);
    if (out) *out = p;
    setField<SInt32>(rec, kRecMedianX, x.median);
    setField<SInt32>(rec, kRecMedianY, y.median);
    setField<float>(rec, kRecResidualContrastX, x.spread);
    setField<float>(rec, kRecResidualContrastY, y.spread);
    // The scores are percentages of 255, so 2.5 is a span of about 6 grey levels. The shift,
    // medians and contrasts are already stored at this point; a caller that needs a distinct match
    // has to look at the result code.
    if (scoreSpan(x.scores) < 2.5f || scoreSpan(y.scores) < 2.5f) return kTooFlat;
    return 0;
}

// h goes into the high half. The casts through UInt16 keep the sign bits of a negative v out of h:
// v = -1 and h = 2 give 0x0002FFFF.
SInt32 packed(Point p) {
    return SInt32((UInt32(UInt16(p.h)) << 16) | UInt16(p.v));
}

} // namespace
} // namespace q7n::adjust

// Judges a shift by the span between the smallest and largest difference, not by their size. Fixed
// values 10, 20, 30 against 50, 60, 70 differ by 40 throughout, so the span is 0 and the shift is
// perfect despite the brightness change. Unusable input returns 0, the same value as no shift.
long GetAdjustSearchByFlat(const float* sliding, const float* fixed, float* scores, long length, long range) {
    if (!sliding || !fixed || length <= 0 || range <= 0) return 0;
    float bestFlat = std::numeric_limits<float>::max();
    long best = 0;
    for (long k = 0; k < 2 * range; ++k) {
        float lo = std::numeric_limits<float>::max(), hi = 0, sum = 0;
        for (long j = 0; j < length; ++j) {
            const float e = std::fabs(fixed[j] - sliding[k + j]);
            lo = std::min(lo, e), hi = std::max(hi, e);
            sum += e * e;
        }
        // The score does not take part in choosing the shift; localOffset uses the span of all
        // scores to tell whether the shifts differ at all. A root mean square of 25.5 gives 10.
        if (scores) scores[k] = std::sqrt(sum / float(length)) * 100.0f / 255.0f;
        // The strict comparison keeps the smallest k when several shifts are equally flat.
        if (hi - lo < bestFlat) bestFlat = hi - lo, best = k;
    }
    return best - range;
}

long GetLocalOffsetByAdjustPos(AdjustPosRec** record, Rect area, long range, GWorldPtr live, GWorldPtr master,
                               Point* offset) {
    return q7n::adjust::localOffset(q7n::adjust::asHandle(record), area, range, live, master, offset,
                                    nullptr);
}

// Works in a list made for this call and disposed of before returning, so no profiles carry over
// to the next call. A result of 0 can mean no shift as well as a missing live picture or record.
SInt32 GetPosOffset1(GWorldPtr live, GWorldPtr master, Rect area, long range) {
    if (!live) return 0;
    if (range <= 0) range = 16;
    AdjustPosList** list = newAdjustPosListPtr((**GetGWorldPixMap(live)).bounds, range, 0, 0);
    Point p{0, 0};
    if (AdjustPosRec** r0 = GetAdjustPosRecord(list, 0))
        GetLocalOffsetByAdjustPos(r0, area, range, live, master, &p);
    DisposeAdjustPosList(list);
    return q7n::adjust::packed(p);
}

SInt32 GetPosOffset2(GWorldPtr live, const GWorldPtr* masters, Rect area, long range, long count) {
    using namespace q7n::adjust;
    if (!live || !masters) return 0;
    if (range <= 0) range = 16;
    AdjustPosList** list = newAdjustPosListPtr((**GetGWorldPixMap(live)).bounds, range, 0, 0);
    AdjustPosRec** r0 = GetAdjustPosRecord(list, 0);
    Point best{0, 0};
    // Lies above the limit of 50 tested below, so the first master that passes is accepted.
    float bestScore = 100.0f;
    for (long i = 0; r0 && i < count; ++i) {
        Handle rec = asHandle(r0);
        bool sampled = false;
        Point p{0, 0};
        const long result = localOffset(rec, area, range, live, masters[i], &p, &sampled);
        // The live picture is sampled once; the later masters compare against those profiles.
        if (sampled) setField<SInt32>(rec, kRecTaught, 1);
        // After an early return of localOffset these fields can still hold the values of the
        // previous master, which is why the test below also asks for result 0.
        const float rx = field<float>(rec, kRecResidualContrastX),
                    ry = field<float>(rec, kRecResidualContrastY);
        // A master is judged by the worse of its two axes: contrasts of 12 and 30 score 30 and
        // lose to 20 and 25, which score 25. On equal scores the earlier master stays.
        if (result == 0 && rx <= 50.0f && ry <= 50.0f && std::max(rx, ry) < bestScore) {
            bestScore = std::max(rx, ry);
            best = p;
        }
    }
    DisposeAdjustPosList(list);
    return packed(best);
}
