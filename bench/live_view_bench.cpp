// The live view's pixel kernels against the nearest OpenCV operators, in one run:
//  - the 180-degree turn of a 16-bit 1280 x 960 frame in place against cv::flip(-1) into a second
//    image (on the calling thread, and split over the worker pool);
//  - the corner luminance of a 32-bit frame against four cv::mean over the same squares.
// The ratios (ours / reference) are printed after the table.
#include <benchmark/benchmark.h>

#include "bench/ratio_reporter.h"

#include <opencv2/core.hpp>

#include <cstdio>

#include "camera/camera_registration.h"
#include "camera/frame_kernels.h"
#include "imaging/tasks/mp_tasks.h"
#include "platform/system/system_globals.h"
#include "platform/toolbox/quickdraw.h"

namespace {

// Each benchmark builds its own World before the timed loop, so only the kernel or its OpenCV
// counterpart is measured, on pictures filled with the same byte pattern. The library runs the
// benchmarks in the order they are registered and passes the times to RatioReporter. After the
// run, main looks the times up by benchmark name and prints their quotients.
constexpr short kWidth = 1280;
constexpr short kHeight = 960;
const Rect kFrame{0, 0, kHeight, kWidth};

// Owns one GWorld of the frame's size and frees it on destruction. A picture from mat() only
// borrows the pixels, so it must not outlive its World, and its type has to fit the depth:
// CV_16UC1 for 16, CV_8UC4 for 32.
struct World {
    GWorldPtr w = nullptr;
    explicit World(short depth) {
        NewGWorld(&w, depth, &kFrame, nullptr, nullptr, 0);
        PixMap& pm = **GetGWorldPixMap(w);
        auto* p = reinterpret_cast<unsigned char*>(pm.baseAddr);
        // Because 131 is odd, the bytes take all 256 values before they repeat: 7, 138, 13 and so
        // on.
        for (long i = 0; i < long(pm.rowBytes) * kHeight; ++i) p[i] = static_cast<unsigned char>(i * 131 + 7);
    }
    ~World() { DisposeGWorld(w); }
    PixMap& pm() const { return **GetGWorldPixMap(w); }
    cv::Mat mat(int type) const {
        return cv::Mat(kHeight, kWidth, type, pm().baseAddr, std::size_t(pm().rowBytes));
    }
};

void BM_Turn180gWorld(benchmark::State& state) {
    World w(16);
    for (auto _ : state) {
        Turn180gWorld(w.w);
        benchmark::DoNotOptimize(w.pm().baseAddr);
        benchmark::ClobberMemory();
    }
}

void BM_Turn180gWorldPooled(benchmark::State& state) {
    World w(16);
    // The pool is opened before the timed loop and stopped after it, so neither step counts
    // towards the time of a turn.
    OpenMPTasks();
    for (auto _ : state) {
        Turn180gWorld(w.w);
        benchmark::DoNotOptimize(w.pm().baseAddr);
        benchmark::ClobberMemory();
    }
    StopMPTasks();
}

void BM_cvFlip(benchmark::State& state) {
    World s(16), d(16);
    cv::Mat src = s.mat(CV_16UC1), dst = d.mat(CV_16UC1);
    for (auto _ : state) {
        // dst already has the size and type of src, so OpenCV writes into d's pixels and allocates
        // nothing. The code -1 flips both axes, which is a half turn.
        cv::flip(src, dst, -1);
        benchmark::DoNotOptimize(d.pm().baseAddr);
        benchmark::ClobberMemory();
    }
}

void BM_GetCornerLuminance(benchmark::State& state) {
    World w(32);
    vImage_Buffer buf{w.pm().baseAddr, kHeight, kWidth, std::size_t(w.pm().rowBytes)};
    float out[4];
    for (auto _ : state) {
        GetCornerLuminance(&buf, out, 20);
        benchmark::DoNotOptimize(out);
    }
}

void BM_fourMeans(benchmark::State& state) {
    World w(32);
    cv::Mat m = w.mat(CV_8UC4);
    const int margin = 20;
    // The right squares start at 1280 - 20 - 20 = 1240 and the lower ones at 960 - 20 - 20 = 920,
    // which leaves 20 pixels to the edges.
    const cv::Rect squares[4] = {{margin, margin, 20, 20},
                                 {kWidth - margin - 20, margin, 20, 20},
                                 {margin, kHeight - margin - 20, 20, 20},
                                 {kWidth - margin - 20, kHeight - margin - 20, 20, 20}};
    float out[4];
    for (auto _ : state) {
        for (int i = 0; i < 4; ++i) {
            const cv::Scalar s = cv::mean(m(squares[i]));
            // Channel 0, the first byte of the pixel, stays out of the luminance; the other three
            // weigh the same, so means of 30, 60 and 90 give 60.
            out[i] = float((s[1] + s[2] + s[3]) / 3.0);
        }
        benchmark::DoNotOptimize(out);
    }
}

// MinTime adds /min_time:1.000 to the reported name, and main looks the times up by that full
// name, so both must change together.
BENCHMARK(BM_Turn180gWorld)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(BM_Turn180gWorldPooled)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(BM_cvFlip)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(BM_GetCornerLuminance)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(BM_fourMeans)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

} // namespace

int main(int argc, char** argv) {
    gHasSSE = detectSSE();
    q7n::camera::registerPoolJobs();
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto ratio = [&](const char* ours, const char* ref) {
        auto a = reporter.times.find(ours), b = reporter.times.find(ref);
        // A benchmark left out by a filter has no entry and yields 0.0, so a printed 0.00 means
        // that nothing was measured.
        return (a != reporter.times.end() && b != reporter.times.end() && b->second > 0)
                   ? a->second / b->second
                   : 0.0;
    };
    std::printf("Turn180gWorld / cv::flip(-1):              %.2f (aim <= 1.5)\n",
                ratio("BM_Turn180gWorld/min_time:1.000", "BM_cvFlip/min_time:1.000"));
    std::printf("Turn180gWorld, pooled / cv::flip(-1):      %.2f\n",
                ratio("BM_Turn180gWorldPooled/min_time:1.000", "BM_cvFlip/min_time:1.000"));
    std::printf("GetCornerLuminance / four cv::mean:        %.2f (aim <= 2)\n",
                ratio("BM_GetCornerLuminance/min_time:1.000", "BM_fourMeans/min_time:1.000"));
    benchmark::Shutdown();
    return 0;
}
