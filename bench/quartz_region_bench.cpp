// A turned region fill of the Quartz drawing layer against one direct Cairo fill of the same
// rectangles, turned the same way, on a 32-bit world of the same size, in one run. The region
// holds 5,000 rectangles (100 columns by 50 bands); both fill at 30 degrees about the region's
// centre, anti-aliased. The rectangles are the black squares of a 100 × 100 checkerboard of 8-pixel
// cells: a region of 5,000 rectangles must share its inversion points to stay within the region
// format's 32,767 bytes. The ratio (ours / Cairo) is printed after the table.
#include <benchmark/benchmark.h>

#include <cairo.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "imaging/quartz/quartz.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/regions.h"

namespace {

constexpr short kSide = 1200;
const Rect kFrame{0, 0, kSide, kSide};
constexpr int kColumns = 100, kBands = 100;
constexpr short kLeft = 200, kTop = 200, kCell = 8;
constexpr double kAngle = 30;

RgnHandle makeRegion() {
    std::vector<std::pair<short, std::vector<q7n::rgn::Span>>> rows;
    for (int b = 0; b < kBands; ++b)
        for (int k = 0; k < kCell; ++k) {
            std::vector<q7n::rgn::Span> spans;
            for (int c = b % 2; c < kColumns; c += 2)
                spans.push_back(q7n::rgn::Span{short(kLeft + c * kCell), short(kLeft + (c + 1) * kCell)});
            rows.emplace_back(short(kTop + b * kCell + k), std::move(spans));
        }
    RgnHandle rgn = NewRgn();
    if (q7n::rgn::setFromRows(rgn, rows) != noErr) {
        std::fprintf(stderr, "the benchmark region cannot be made\n");
        std::abort();
    }
    return rgn;
}

void BM_paintRgn_Quartz2D(benchmark::State& state) {
    q7n::quartz::registerQuartz();
    GWorldPtr world = nullptr;
    NewGWorld(&world, 32, &kFrame, nullptr, nullptr, 0);
    SetGWorld(world, nullptr);
    RgnHandle rgn = makeRegion();
    Rect box;
    GetRegionBounds(rgn, &box);
    for (auto _ : state) {
        paintRgn_Quartz2D(rgn, &box, short(kAngle), 0, 0);
        benchmark::ClobberMemory();
    }
    DisposeRgn(rgn);
    DisposeGWorld(world);
}

void BM_cairoFill(benchmark::State& state) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kSide, kSide);
    Rect box{kTop, kLeft, short(kTop + kBands * kCell), short(kLeft + kColumns * kCell)};
    const double cx = box.left + (box.right - box.left) / 2, cy = box.top + (box.bottom - box.top) / 2;
    for (auto _ : state) {
        cairo_t* cr = cairo_create(s);
        cairo_set_source_rgba(cr, 0, 0, 0, 1);
        // Turned counter-clockwise on screen about the centre (y downwards here).
        cairo_translate(cr, cx, cy);
        cairo_rotate(cr, -kAngle * M_PI / 180.0);
        for (int b = 0; b < kBands; ++b)
            for (int c = b % 2; c < kColumns; c += 2)
                cairo_rectangle(cr, kLeft + c * kCell - cx, kTop + b * kCell - cy, kCell, kCell);
        cairo_fill(cr);
        cairo_destroy(cr);
        benchmark::ClobberMemory();
    }
    cairo_surface_destroy(s);
}

// Medians of several runs: the machine is shared, and single runs of either side wander.
BENCHMARK(BM_paintRgn_Quartz2D)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.5)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_cairoFill)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.5)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);

// Keeps the median of each benchmark's repetitions.
class MedianReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> medians;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median")
                medians[r.run_name.function_name] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double ours = reporter.medians["BM_paintRgn_Quartz2D"], cairo = reporter.medians["BM_cairoFill"];
    std::printf("paintRgn_Quartz2D at 30 degrees / Cairo fill (medians): %.2f (aim <= 1.3)\n",
                cairo > 0 ? ours / cairo : 0.0);
    benchmark::Shutdown();
    return 0;
}
