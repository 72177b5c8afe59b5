/*
 * Works out, edits and stores the brightness window of a histogram check. Splits travel as
 * fractions of 0 to 1 and are stored in the object as whole percents, so the automatic widening
 * and the write-back share one truncation. Nothing is kept between calls; the object's bytes
 * change only in the write and remove functions.
 */
#include "editor/params/histogram_adjust.h"

#include <algorithm>
#include <cmath>

namespace q7n::params {

namespace {

constexpr double kBin = 1.0 / 32;
constexpr int kMostPasses = 32;
// Below the step of a stored percent, above the rounding error of n / 100 x 100.
constexpr double kPercentSlack = 1e-7;

} // namespace

std::uint32_t histogramLargestCount(const measure::Histogram32& table) {
    return *std::max_element(table.begin(), table.end());
}

// A peak in bin 10 gives 9/32 to 11/32; bin 0 would start below the scale, so the clamp gives 0 to
// 1/32.
HistogramSplits histogramPeakWindow(const measure::Histogram32& table) {
    const auto peak = std::max_element(table.begin(), table.end()) - table.begin();
    return {std::clamp(double(peak - 1) / 32, 0.0, 1.0), std::clamp(double(peak + 1) / 32, 0.0, 1.0)};
}

// 0.29 * 100 comes out just under 29 in binary; the slack lifts it over before truncation.
int histogramPercentOf(double split) {
    return int(std::trunc(split * 100 + (split < 0 ? -kPercentSlack : kPercentSlack)));
}

double histogramTwoDecimals(double split) {
    return histogramPercentOf(split) / 100.0;
}

HistogramSplits dragHistogramSplits(HistogramSplits atStart, double widths, bool lower, bool upper) {
    HistogramSplits s = atStart;
    if (lower) s.lower = std::max(atStart.lower + widths, 0.0);
    // The upper split is fitted to the lower one's new place first, then the lower one is capped
    // by the result, so the pair stays in order even when both move past 1.
    if (upper) s.upper = std::min(std::max(atStart.upper + widths, s.lower), 1.0);
    if (lower) s.lower = std::min(s.lower, s.upper);
    return s;
}

int writeHistogramSettings(OBJ** obj, int percent, HistogramSplits splits) {
    if (!obj || !*obj) return 0;
    int changes = 0;
    auto put = [&](std::size_t offset, UInt8 value) {
        if (obj::get<UInt8>(obj, offset) != value) ++changes;
        obj::set<UInt8>(obj, offset, value);
    };
    put(kObjHistogramRequired, UInt8(percent));
    put(kObjHistogramLower, UInt8(SInt8(histogramPercentOf(splits.lower))));
    put(kObjHistogramUpper, UInt8(SInt8(histogramPercentOf(splits.upper))));
    return changes;
}

void removeHistogramSettings(OBJ** obj) {
    if (!obj || !*obj) return;
    obj::set<UInt8>(obj, kObjVolumeBits, UInt8(obj::get<UInt8>(obj, kObjVolumeBits) & kObjVolumeCheckBits));
    obj::set<UInt8>(obj, kObjHistogramRequired, 0);
    obj::set<UInt8>(obj, kObjHistogramUpper, 0);
    obj::set<UInt8>(obj, kObjHistogramLower, 0);
}

HistogramAdjustment autoAdjustHistogram(const measure::Histogram32& table, int percent,
                                        HistogramSplits start) {
    HistogramAdjustment a;
    a.splits = start;
    double lo = start.lower, hi = start.upper;
    a.share = measure::histogramShare(table, lo, hi);
    // No pixel: no share to reach, and nothing to divide by.
    if (a.share < 0) return a;
    while (a.passes < kMostPasses && a.share < percent) {
        const double lower = lo - kBin, upper = hi + kBin;
        if (lower > 0 && upper < 1) {
            if (measure::histogramShare(table, lower, hi) > measure::histogramShare(table, lo, upper))
                lo = lower;
            else
                hi = upper;
        } else {
            lo = std::max(lower, 0.0);
            hi = std::min(upper, 1.0);
        }
        // Rounding each pass to stored steps makes the share measured here that of the window
        // written back: 0.30 less one bin is 0.26875 and becomes 0.26.
        lo = histogramTwoDecimals(lo);
        hi = histogramTwoDecimals(hi);
        ++a.passes;
        a.share = measure::histogramShare(table, lo, hi);
    }
    a.splits = {lo, hi};
    return a;
}

} // namespace q7n::params
