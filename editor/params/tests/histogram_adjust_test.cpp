// The histogram panel's rules: the window around the peak, the split dragging, the write-back and
// the removal of the check, and the automatic widening of the window.
#include <gtest/gtest.h>

#include "editor/params/histogram_adjust.h"
#include "model/objects/obj_lists.h"
#include "model/objects/tests/store_fixture.h"

namespace q7n::params {
namespace {

using measure::Histogram32;

// Bins not listed stay zero, and a bin listed twice keeps its last count, because the loop assigns
// instead of adding. The index is not checked, so b has to lie in 0 to 31.
Histogram32 tableOf(std::initializer_list<std::pair<int, std::uint32_t>> bins) {
    Histogram32 t{};
    for (auto [b, n] : bins) t[std::size_t(b)] = n;
    return t;
}

TEST(HistogramRules, ThePeakIsBracketedByOneBinEitherSide) {
    const struct {
        Histogram32 table;
        double lower, upper;
    } cases[] = {
        {tableOf({{10, 50}, {20, 40}}), 9 / 32.0, 11 / 32.0},
        {tableOf({{0, 5}}), 0, 1 / 32.0},
        {tableOf({{31, 7}}), 30 / 32.0, 1},
        {tableOf({{4, 9}, {12, 9}}), 3 / 32.0, 5 / 32.0}, // the first of two equal peaks
    };
    for (const auto& c : cases) {
        // Bin b starts at b / 32, so a peak in bin 10 gives 9 / 32 to 11 / 32. At the ends the
        // window is cut at the scale: a peak in bin 0 would give -1 / 32 and gets 0 instead.
        const HistogramSplits s = histogramPeakWindow(c.table);
        EXPECT_DOUBLE_EQ(s.lower, c.lower);
        EXPECT_DOUBLE_EQ(s.upper, c.upper);
    }
}

TEST(HistogramRules, DraggedSplitsStayInOrderAndInsideTheScale) {
    const struct {
        double lower, upper, widths;
        bool dragLower, dragUpper;
        double toLower, toUpper;
    } cases[] = {
        {0.2, 0.6, 0.1, true, false, 0.3, 0.6}, {0.2, 0.6, -0.5, true, false, 0.0, 0.6},
        {0.2, 0.6, 0.7, true, false, 0.6, 0.6}, {0.2, 0.6, 0.3, false, true, 0.2, 0.9},
        {0.2, 0.6, 0.9, false, true, 0.2, 1.0}, {0.2, 0.6, -0.9, false, true, 0.2, 0.2},
        {0.5, 0.5, 0.7, true, true, 1.0, 1.0},  {0.5, 0.5, -0.7, true, true, 0.0, 0.0},
    };
    for (const auto& c : cases) {
        // A dragged split stops at 0, at 1 or at the split that stands still: 0.2 + 0.7 ends at
        // the upper split, 0.6. When both are dragged neither blocks the other, so 0.5 and 0.5
        // moved by 0.7 both land on 1.0.
        const HistogramSplits s = dragHistogramSplits({c.lower, c.upper}, c.widths, c.dragLower, c.dragUpper);
        EXPECT_NEAR(s.lower, c.toLower, 1e-12) << c.lower << " " << c.widths;
        EXPECT_NEAR(s.upper, c.toUpper, 1e-12) << c.upper << " " << c.widths;
    }
}

TEST(HistogramRules, AutoAdjustWidensUntilTheShareIsReached) {
    // The counts add up to 100 and so read as percents. Bin 10 starts at 0.3125, inside the start
    // window 0.31 to 0.32, which gives the share of 40.
    const Histogram32 spread = tableOf({{10, 40}, {8, 30}, {13, 20}, {25, 10}});
    const struct {
        const char* name;
        Histogram32 table;
        int percent;
        HistogramSplits start;
        HistogramSplits end;
        int passes, share;
    } cases[] = {
        {"already passing", spread, 40, {0.31, 0.32}, {0.31, 0.32}, 0, 40},
        // Bin 9 below gains 30 %, bin 11 above nothing: one pass on the lower side, 0.27875 kept
        // as 0.27.
        {"the side that gains more",
         tableOf({{9, 30}, {10, 40}, {20, 30}}),
         70,
         {0.31, 0.32},
         {0.27, 0.32},
         1,
         70},
        // Bins 9 and 11 gain alike: the upper side first, then the lower one, which gains more.
        {"a tie widens the upper side",
         tableOf({{9, 25}, {10, 50}, {11, 25}}),
         100,
         {0.31, 0.32},
         {0.27, 0.35},
         2,
         100},
        {"at the scale's end both sides widen",
         tableOf({{0, 50}, {10, 50}}),
         100,
         {0.02, 0.5},
         {0.0, 0.53},
         1,
         100},
        {"never more than 32 passes", spread, 101, {0.31, 0.32}, {0.0, 1.0}, 32, 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A pass moves a side by one bin, 1 / 32, and the result is cut to whole hundredths: 0.32
        // + 0.03125 = 0.35125 becomes 0.35. A share of 101 can't be reached, so that row runs into
        // the pass limit.
        const HistogramAdjustment a = autoAdjustHistogram(c.table, c.percent, c.start);
        EXPECT_NEAR(a.splits.lower, c.end.lower, 1e-12);
        EXPECT_NEAR(a.splits.upper, c.end.upper, 1e-12);
        EXPECT_EQ(a.passes, c.passes);
        EXPECT_EQ(a.share, c.share);
    }
    // Without counts there is no share to compute; -1 tells this apart from a real share of 0
    // percent.
    const HistogramAdjustment empty = autoAdjustHistogram(Histogram32{}, 90, {0.3, 0.4});
    EXPECT_EQ(empty.passes, 0) << "an empty mask leaves the splits";
    EXPECT_EQ(empty.share, -1);
    EXPECT_DOUBLE_EQ(empty.splits.lower, 0.3);
    EXPECT_DOUBLE_EQ(empty.splits.upper, 0.4);
}

TEST(HistogramRules, PercentsAreTruncatedAndStoredPercentsComeBackAsTheyWere) {
    // Plain truncation is not enough, since 0.29 * 100 falls just below 29 in binary floating
    // point. Rounding to nearest would fail in the second loop, where 0.289 has to give 28. The
    // range is that of a signed byte, the type the splits are stored in.
    for (int n = -128; n <= 127; ++n) EXPECT_EQ(histogramPercentOf(n / 100.0), n) << n;
    const std::pair<double, int> cases[] = {
        {0.289, 28}, {0.2999, 29}, {9 / 32.0, 28}, {1.0, 100}, {-0.155, -15}};
    for (auto [split, percent] : cases) EXPECT_EQ(histogramPercentOf(split), percent) << split;
}

class HistogramWriteBack : public test::StoreTest {};

TEST_F(HistogramWriteBack, ChangedBytesAreCountedAndOptionRemovesTheCheck) {
    OBJ** o = newObj();
    obj::set<UInt8>(o, kObjVolumeBits, 0xF7);
    obj::set<UInt8>(o, kObjHistogramRequired, 80);
    obj::set<SInt8>(o, kObjHistogramLower, 29);
    obj::set<SInt8>(o, kObjHistogramUpper, 60);
    EXPECT_EQ(writeHistogramSettings(o, 80, {0.29, 0.60}), 0) << "values read back are unchanged";
    // 31.25 is cut to 31, which differs from the stored 29; the other two values match, so one
    // byte counts.
    EXPECT_EQ(writeHistogramSettings(o, 80, {0.3125, 0.60}), 1);
    EXPECT_EQ(obj::get<SInt8>(o, kObjHistogramLower), 31);
    EXPECT_EQ(writeHistogramSettings(o, 70, {0.20, 0.70}), 3);
    EXPECT_EQ(obj::get<UInt8>(o, kObjHistogramRequired), 70);
    EXPECT_EQ(obj::get<SInt8>(o, kObjHistogramUpper), 70);

    removeHistogramSettings(o);
    EXPECT_EQ(obj::get<UInt8>(o, kObjVolumeBits), 0x03) << "only bits 0-1 stay";
    EXPECT_EQ(obj::get<UInt8>(o, kObjHistogramRequired), 0);
    EXPECT_EQ(obj::get<UInt8>(o, kObjHistogramUpper), 0);
    EXPECT_EQ(obj::get<UInt8>(o, kObjHistogramLower), 0);
}

} // namespace
} // namespace q7n::params
