// A turned region fill of the Quartz drawing layer against one direct Cairo fill of the same
// rectangles, turned the same way, on a 32-bit world of the same size, in one run. The region
// holds 5,000 rectangles (100 columns by 50 bands); both fill at 30 degrees about the region's
// centre, anti-aliased. The rectangles are the black squares of a 100 × 100 checkerboard of 8-pixel
// cells: a region of 5,000 rectangles must share its inversion points to stay within the region
// format's 32,767 bytes. The ratio (ours / Cairo) is printed after the table.
#include <benchmark/benchmark.h>

#include "bench/ratio_reporter.h"

#include <cairo.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/regions.h"
#include "ui/quartz/quartz.h"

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

BENCHMARK(BM_paintRgn_Quartz2D)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_cairoFill)->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto ratio = [&](const char* ours, const char* ref) {
        auto a = reporter.times.find(ours), b = reporter.times.find(ref);
        return (a != reporter.times.end() && b != reporter.times.end() && b->second > 0)
                   ? a->second / b->second
                   : 0.0;
    };
    std::printf("paintRgn_Quartz2D at 30 degrees / Cairo fill: %.2f (aim <= 1.3)\n",
                ratio("BM_paintRgn_Quartz2D/min_time:1.000", "BM_cairoFill/min_time:1.000"));
    benchmark::Shutdown();
    return 0;
}
