// The global view's assembly against the nearest OpenCV operator, in one run: 12 x 9 grabbed
// 1280 x 960 fields of 16-bit pixels pasted, reduced by the nearest pixel, into the 16-bit picture
// at their half-turned places (cells of 160 x 120), against cv::resize (INTER_NEAREST) of the same
// tiles into one cv::Mat at the same places. The scan grabs into one live world and pastes from
// it; four frames take turns here so that the source is not always in the cache.
// The ratio (ours / reference) is printed after the table.
#include <benchmark/benchmark.h>

#include "bench/ratio_reporter.h"

#include <opencv2/imgproc.hpp>

#include <array>
#include <cstdint>
#include <cstdio>

#include "editor/globalview/global_view.h"
#include "editor/globalview/global_view_scan.h"
#include "platform/system/system_globals.h"
#include "platform/toolbox/quickdraw.h"

namespace {

constexpr long kColumns = 12, kRows = 9;
constexpr short kFrameW = 1280, kFrameH = 960, kCellW = 160, kCellH = 120;
constexpr Rect kFrame{0, 0, kFrameH, kFrameW};
constexpr Rect kPicture{0, 0, short(kCellH* kRows), short(kCellW* kColumns)};

struct World {
    GWorldPtr w = nullptr;
    World(const Rect& r, unsigned seed) {
        NewGWorld(&w, 16, &r, nullptr, nullptr, 0);
        PixMap& pm = **GetGWorldPixMap(w);
        auto* p = reinterpret_cast<unsigned char*>(pm.baseAddr);
        for (long i = 0; i < long(pm.rowBytes) * (r.bottom - r.top); ++i)
            p[i] = static_cast<unsigned char>(i * 131 + seed);
    }
    ~World() { DisposeGWorld(w); }
    World(const World&) = delete;
    World& operator=(const World&) = delete;
    PixMap& pm() const { return **GetGWorldPixMap(w); }
    cv::Mat mat() const {
        return cv::Mat(pm().bounds.bottom - pm().bounds.top, pm().bounds.right - pm().bounds.left, CV_16UC1,
                       pm().baseAddr, std::size_t(pm().rowBytes));
    }
};

void BM_assembleGlobalView(benchmark::State& state) {
    std::array<World, 4> frames{World(kFrame, 7), World(kFrame, 11), World(kFrame, 13), World(kFrame, 17)};
    World picture(kPicture, 0);
    for (auto _ : state) {
        for (long r = 0; r < kRows; ++r)
            for (long c = 0; c < kColumns; ++c) {
                const LongRect f = q7n::globalview::globalViewFieldRect(kPicture.right, kPicture.bottom,
                                                                        kColumns, kRows, c, r);
                const Rect cell{short(f.top), short(f.left), short(f.bottom), short(f.right)};
                q7n::globalview::pasteGlobalViewField(frames[std::size_t(r * kColumns + c) % 4].w, kFrame,
                                                      picture.w, cell);
            }
        benchmark::DoNotOptimize(picture.pm().baseAddr);
        benchmark::ClobberMemory();
    }
}

void BM_cvResizeNearest(benchmark::State& state) {
    std::array<World, 4> frames{World(kFrame, 7), World(kFrame, 11), World(kFrame, 13), World(kFrame, 17)};
    World picture(kPicture, 0);
    cv::Mat out = picture.mat();
    for (auto _ : state) {
        for (long r = 0; r < kRows; ++r)
            for (long c = 0; c < kColumns; ++c) {
                const int left = int(kPicture.right - (c + 1) * kCellW),
                          top = int(kPicture.bottom - (r + 1) * kCellH);
                cv::Mat cell = out(cv::Rect(left, top, kCellW, kCellH));
                cv::resize(frames[std::size_t(r * kColumns + c) % 4].mat(), cell, cell.size(), 0, 0,
                           cv::INTER_NEAREST);
            }
        benchmark::DoNotOptimize(picture.pm().baseAddr);
        benchmark::ClobberMemory();
    }
}

BENCHMARK(BM_assembleGlobalView)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(BM_cvResizeNearest)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

} // namespace

int main(int argc, char** argv) {
    gHasSSE = detectSSE();
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("global view assembly / cv::resize nearest: %.2f (aim <= 1.5)\n",
                reporter.ratio("BM_assembleGlobalView/min_time:1.000", "BM_cvResizeNearest/min_time:1.000"));
    benchmark::Shutdown();
    return 0;
}
