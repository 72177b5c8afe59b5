// The area editor's live preview of the paste rendering: PaintAreaMeasure on a 1600 x 1200 frame of
// a board under solder mask with grey paste deposits and camera noise, against cv::inRange plus
// cv::countNonZero for the same colour on the same frame. The ratio (ours / OpenCV) is printed
// after the table.
#include <benchmark/benchmark.h>

#include "bench/ratio_reporter.h"

#include <QApplication>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdio>
#include <cstdlib>

#include "checks/measure/area_record.h"
#include "checks/measure/area_rendering.h"
#include "editor/params/panels/area_vuzo.h"
#include "imaging/pixels/live_view_worlds.h"
#include "model/settings/prefers.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/quickdraw.h"

namespace {

constexpr int kWidth = 1600, kHeight = 1200;

// Solder mask with 12 x 8 deposits of grey paste, lit unevenly, with noise (BGR).
cv::Mat boardFrame() {
    cv::Mat m(kHeight, kWidth, CV_8UC3, cv::Scalar(40, 90, 30));
    cv::RNG rng(7);
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 12; ++c) {
            const int w = 40 + rng.uniform(0, 40), h = 30 + rng.uniform(0, 30);
            cv::rectangle(m, cv::Rect(60 + 128 * c, 60 + 140 * r, w, h), cv::Scalar(165, 165, 165),
                          cv::FILLED);
        }
    cv::Mat noise(m.size(), CV_16SC3);
    rng.fill(noise, cv::RNG::NORMAL, 0, 2);
    cv::Mat out;
    m.convertTo(out, CV_16SC3);
    out += noise;
    out.convertTo(m, CV_8UC3);
    return m;
}

struct Frame {
    cv::Mat picture = boardFrame();
    GWorldPtr world = nullptr;
    Frame() {
        const Rect b{0, 0, kHeight, kWidth};
        NewGWorld(&world, 32, &b, nullptr, nullptr, 0);
        refill();
        gWorld = gVDWorld = world;
    }
    ~Frame() {
        gWorld = gVDWorld = nullptr;
        DisposeGWorld(world);
    }
    // The camera's frame again (the preview paints into the world).
    void refill() {
        PixMapHandle pm = GetGWorldPixMap(world);
        auto* base = reinterpret_cast<UInt8*>(GetPixBaseAddr(pm));
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                UInt8* p = base + std::ptrdiff_t(y) * GetPixRowBytes(pm) + 4 * x;
                const cv::Vec3b c = picture.at<cv::Vec3b>(y, x);
                p[0] = 255;
                p[1] = c[2];
                p[2] = c[1];
                p[3] = c[0];
            }
    }
};

Frame* gFrame = nullptr;

void BM_PaintAreaMeasure(benchmark::State& state) {
    q7n::params::AreaVuzo* panel = q7n::params::AreaVuzo::shared();
    q7n::params::Open_AreaVuzo(nullptr);
    for (auto _ : state) {
        state.PauseTiming();
        gFrame->refill();
        state.ResumeTiming();
        panel->PaintAreaMeasure();
    }
    q7n::params::Close_AreaVuzo();
}

void BM_cvInRangeCount(benchmark::State& state) {
    const cv::Mat& m = gFrame->picture;
    cv::Mat mask;
    int n = 0;
    for (auto _ : state) {
        cv::inRange(m, cv::Scalar(140, 140, 140), cv::Scalar(190, 190, 190), mask);
        n = cv::countNonZero(mask);
        benchmark::DoNotOptimize(n);
    }
    state.counters["pixels"] = double(n);
}

BENCHMARK(BM_PaintAreaMeasure)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_cvInRangeCount)->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    gPreH = NewHandleClear(kPrefersSize);
    InitSolPasteParam();
    Frame frame;
    gFrame = &frame;
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("PaintAreaMeasure / cv::inRange + cv::countNonZero: %.2f (aim <= 3)\n",
                reporter.ratio("BM_PaintAreaMeasure/min_time:1.000", "BM_cvInRangeCount/min_time:1.000"));
    benchmark::Shutdown();
    DisposeAreaMeasureWorlds();
    gFrame = nullptr;
    return 0;
}
