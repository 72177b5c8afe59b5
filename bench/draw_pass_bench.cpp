// The board view's drawing pass over a program of 20,000 RECT objects (20 camera fields of 1,000
// objects each, the stage at one of them) into a 32-bit 640 × 480 board world at R = 500,
// against plain Cairo stroking the display frames that the pass wrote (width 2, no
// anti-aliasing) into an image surface of the same size, in one run. The pass rejects the objects
// of far fields with one point test each, converts and tests the neighbours' frames against the
// picture, and frames, numbers and colours the 1,000 objects of the current field; Cairo only
// strokes those 1,000 rectangles, one stroke each as the pass draws them. The ratio (pass /
// Cairo) is printed after the table.
#include <benchmark/benchmark.h>

#include <cairo.h>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bench/fixed_memory.h"
#include "editor/boardview/draw_pass.h"
#include "editor/boardview/frame_colors.h"
#include "editor/boardview/obj_hit_test.h"
#include "inspection/markers/position_aid.h"
#include "machine/stage_moves.h"
#include "model/model.h"
#include "model/settings/prefers.h"
#include "platform/cocoa/small_controls.h"
#include "platform/qd/copy_bits.h"
#include "platform/toolbox/quickdraw.h"

namespace {

constexpr short kWidth = 640, kHeight = 480;
constexpr int kFieldColumns = 5, kFieldRows = 4;
constexpr int kPerRow = 40, kRows = 25; // 1,000 objects per field
constexpr SInt32 kResolution = 500;
constexpr SInt32 kPitchX = kWidth * 1000 / kResolution, kPitchY = kHeight * 1000 / kResolution;
constexpr LongPoint kOrigin{100000, 100000};
constexpr LongPoint kStage{kOrigin.h + 2 * kPitchX, kOrigin.v + 1 * kPitchY};

struct Program {
    GWorldPtr world = nullptr;
    std::vector<Rect> frames; // the display frames of one pass
};

Program& program() {
    static Program p;
    if (p.world) return p;
    q7n::bench::fixProcessMemory();
    gPreH = NewHandleClear(long(sizeof(Prefers)));
    q7n::prefs::write<SInt32>(kPrefResolution, kResolution);
    q7n::boardview::iniFrameColor();
    ::tvRect = Rect{0, 0, kHeight, kWidth};
    // No position aid is set up: a move point stays as it is.
    clearPosAid();
    setRealPos(kStage);
    gSide = kSideA;
    OBJ** tail = nullptr;
    for (int fy = 0; fy < kFieldRows; ++fy)
        for (int fx = 0; fx < kFieldColumns; ++fx)
            for (int r = 0; r < kRows; ++r)
                for (int c = 0; c < kPerRow; ++c) {
                    OBJ** o = appendObj(tail);
                    (**o).kind = kKindRECT;
                    (**o).rect =
                        Rect{short(4 + r * 19), short(4 + c * 16), short(16 + r * 19), short(14 + c * 16)};
                    (**o).moveX = kOrigin.h + fx * kPitchX;
                    (**o).moveY = kOrigin.v + fy * kPitchY;
                    setBeginningDay(o);
                    tail = o;
                }
    updatePrevious();
    const Rect bounds{0, 0, kHeight, kWidth};
    NewGWorld(&p.world, 32, &bounds, nullptr, nullptr, 0);
    q7n::boardview::drawObjToWorld(p.world);
    for (OBJ** o = getHeadObj(); o; o = q7n::obj::next(o))
        if (!EmptyRect(&(**o).viewRect)) p.frames.push_back((**o).viewRect);
    return p;
}

void BM_drawObjToWorld(benchmark::State& state) {
    Program& p = program();
    for (auto _ : state) {
        q7n::boardview::drawObjToWorld(p.world);
        benchmark::ClobberMemory();
    }
    state.counters["drawn"] = double(p.frames.size());
}

void BM_cairoStrokeFrames(benchmark::State& state) {
    const std::vector<Rect>& frames = program().frames;
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
    for (auto _ : state) {
        cairo_t* cr = cairo_create(s);
        cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
        cairo_set_line_width(cr, 2);
        cairo_set_source_rgb(cr, 0, 1, 0);
        for (const Rect& f : frames) {
            cairo_rectangle(cr, f.left + 1, f.top + 1, f.right - f.left - 2, f.bottom - f.top - 2);
            cairo_stroke(cr);
        }
        cairo_destroy(cr);
        benchmark::ClobberMemory();
    }
    cairo_surface_destroy(s);
    state.counters["drawn"] = double(frames.size());
}

// Medians of several runs: the machine is shared, and single runs of either side wander.
BENCHMARK(BM_drawObjToWorld)
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(0.3)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_cairoStrokeFrames)
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(0.3)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);

// Keeps the medians of each benchmark's repetitions, in real and in processor time: on a shared
// machine the processor time is the steadier of the two.
class MedianReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> medians, cpuMedians;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median") {
                medians[r.run_name.function_name] = r.GetAdjustedRealTime();
                cpuMedians[r.run_name.function_name] = r.GetAdjustedCPUTime();
            }
        ConsoleReporter::ReportRuns(runs);
    }
};

// A click hit-tested by findObjSub on the same program, at the centre of an object of the current
// field: more than 3 pixels inside it and more than 4 from every other frame, so that it finds
// nothing and walks the whole list. The objects of the fields around the stage are converted and
// the 1,000 of the current field are tested band and handles. Against it a plain loop of PtInRect
// over the display frames of the pass.
constexpr Point kClick{short(4 + 12 * 19 + 6), short(4 + 20 * 16 + 5)};

void BM_findObjSubClick(benchmark::State& state) {
    program();
    short part = 0;
    OBJ** hit = nullptr;
    for (auto _ : state) {
        hit = q7n::boardview::findObjSub(kClick, &part);
        benchmark::DoNotOptimize(hit);
    }
    if (hit) state.SkipWithError("the click must find nothing");
}

void BM_ptInRectFrames(benchmark::State& state) {
    const std::vector<Rect>& frames = program().frames;
    for (auto _ : state) {
        long inside = 0;
        for (const Rect& f : frames) inside += PtInRect(kClick, &f);
        benchmark::DoNotOptimize(inside);
    }
}

BENCHMARK(BM_findObjSubClick)
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(0.3)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_ptInRectFrames)
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(0.3)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv) {
    // The repetitions of both sides take turns, so that a shared machine's load falls on both
    // alike.
    std::vector<char*> args(argv, argv + argc);
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    args.push_back(interleave);
    int n = int(args.size());
    benchmark::Initialize(&n, args.data());
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto ratio = [](std::map<std::string, double>& m) {
        const double ours = m["BM_drawObjToWorld"], cairo = m["BM_cairoStrokeFrames"];
        return cairo > 0 ? ours / cairo : 0.0;
    };
    std::printf(
        "drawObjToWorld, 20,000 objects / Cairo stroking the %zu frames it drew (medians): %.2f real time, "
        "%.2f processor time (aim <= 2)\n",
        program().frames.size(), ratio(reporter.medians), ratio(reporter.cpuMedians));
    const double click = reporter.medians["BM_findObjSubClick"], loop = reporter.medians["BM_ptInRectFrames"];
    std::printf(
        "findObjSub, one click over 20,000 objects: %.1f us per click (aim < 1000); / PtInRect over the "
        "%zu frames: %.1f\n",
        click, program().frames.size(), loop > 0 ? click / loop : 0.0);
    benchmark::Shutdown();
    return 0;
}
