// The rules of the histogram panel without its window: the window it opens on around the peak,
// the split dragging, the values written back when it closes, the removal of the check with the
// Option key, and the automatic widening of the window until the picture passes. The 32-bin
// tables and the share inside a window are the histogram check's own (checks/measure).
#pragma once

#include "checks/measure/histogram_check.h"
#include "model/objects/obj_record.h"
#include "platform/base/mac_types.h"

namespace q7n::params {

// The two splits, 0..1 (lower and upper end of the brightness window).
struct HistogramSplits {
    double lower = 0;
    double upper = 0;
};

// The largest count of a table.
std::uint32_t histogramLargestCount(const measure::Histogram32& table);

// The window of one bin either side of the first bin holding the largest count, kept in 0..1.
HistogramSplits histogramPeakWindow(const measure::Histogram32& table);

// A split as a whole percent, truncated: a value read back from a stored percent n (n / 100)
// gives n again although n / 100 is not exact in binary.
int histogramPercentOf(double split);
// Truncated to two decimals the same way.
double histogramTwoDecimals(double split);

// A drag moves the dragged split(s) by the distance in graph widths from where they were when the
// drag began: the lower one kept in 0 .. the upper one, the upper one in the lower one .. 1.
HistogramSplits dragHistogramSplits(HistogramSplits atStart, double widths, bool lower, bool upper);

// The panel's values written back (byte 207 the OK percentage, byte 209 the lower and byte 208
// the upper split in percent): the number of the three bytes that changed.
int writeHistogramSettings(OBJ** obj, int percent, HistogramSplits splits);
// The Option key at close: byte 206 keeps bits 0-1 and bytes 207-209 are cleared.
void removeHistogramSettings(OBJ** obj);

// The automatic adjustment of the window until the share inside reaches percent: one bin wider
// a pass, on the side that gains the larger share (the upper one on a tie), both sides at the ends
// of the scale; at most 32 passes. A table that counts no pixel leaves the splits as they are.
struct HistogramAdjustment {
    HistogramSplits splits;
    int passes = 0; // passes that widened the window
    int share = -1; // the share of the final window, -1 without pixels
};
HistogramAdjustment autoAdjustHistogram(const measure::Histogram32& table, int percent,
                                        HistogramSplits start);

} // namespace q7n::params
