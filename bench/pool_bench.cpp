// The worker pool and the smoothing filter against the nearest OpenCV operators, in one run:
//  - the half-scale live-frame copy of a 2448 × 2048 32-bit frame into its 1224 × 1024 view
//    (OpenCV: cv::resize with INTER_NEAREST, which picks the same pixels);
//  - GradeBig size 7 (a 15 × 15 box mean) on 1280 × 1024 (OpenCV: cv::boxFilter 15 × 15);
//  - the pool's speed-up over one task: the live copy and the saturation painting of the frame,
//    each on every task of this machine (at most 8) and on the calling thread alone.
// Ratios are printed after the run (ours / OpenCV, one task / pool).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <thread>

#include <opencv2/imgproc.hpp>

#include "imaging/imaging.h"
#include "platform/system/system_globals.h"

namespace {

// Measures the live-frame copy, the smoothing filter and the saturation painting on shared noise
// worlds, with OpenCV counterparts for the first two. Each benchmark fetches the worlds, opens a
// pool of the wanted size where it compares pool sizes, and hands its work to timed, which files
// the seconds per round under a short key. After the runs main divides pairs of those times, so
// the keys in the benchmarks and in main must agree.
constexpr short kFrameW = 2448, kFrameH = 2048, kGradeW = 1280, kGradeH = 1024;

cv::Mat matOf(GWorldPtr w, int type) {
    PixMapHandle pm = GetGWorldPixMap(w);
    const Rect& b = (**pm).bounds;
    // The matrix is only a header over the world's own pixels: nothing is copied, and the world
    // must outlive it. Passing the row bytes as the step skips any row padding.
    return cv::Mat(b.bottom - b.top, b.right - b.left, type, GetPixBaseAddr(pm),
                   std::size_t(GetPixRowBytes(pm)));
}

GWorldPtr noiseWorld(short depth, short width, short height, unsigned seed) {
    GWorldPtr w = nullptr;
    Rect r{0, 0, height, width};
    if (NewGWorld(&w, depth, &r, nullptr, nullptr, 0) != noErr) std::abort();
    PixMapHandle pm = GetGWorldPixMap(w);
    std::mt19937 rng(seed);
    auto* p = reinterpret_cast<std::uint8_t*>(GetPixBaseAddr(pm));
    // Fills whole rows, padding included. The fixed seed repeats the same noise on every run, and
    // writing every byte touches the memory before any timing.
    for (std::size_t i = 0, n = std::size_t(GetPixRowBytes(pm)) * std::size_t(height); i < n; ++i)
        p[i] = std::uint8_t(rng());
    return w;
}

struct Worlds {
    GWorldPtr frame = noiseWorld(32, kFrameW, kFrameH, 1);
    GWorldPtr view = noiseWorld(32, kFrameW / 2, kFrameH / 2, 2);
    GWorldPtr grade = noiseWorld(32, kGradeW, kGradeH, 3);
    GWorldPtr gradeOut = noiseWorld(32, kGradeW, kGradeH, 4);
    GWorldPtr paint = noiseWorld(32, kFrameW, kFrameH, 5);
    Worlds() {
        gHasSSE = detectSSE();
        // VDWorld2World takes no arguments, so its worlds and zoom are set up through these
        // globals.
        gVDWorld = frame;
        gWorld = view;
        gNowDZoom2 = -1;
    }
};

Worlds& worlds() {
    // Built once, on the first benchmark's call and outside the timed part, then shared by all of
    // them.
    static Worlds w;
    return w;
}

int poolTasks() {
    // 12 processors give 8 tasks, 4 give 4.
    return std::min(8, int(std::thread::hardware_concurrency()));
}

void openPool(int tasks) {
    // The old pool is stopped before the count changes, and the new one is opened after it, so
    // each benchmark starts with its own task count.
    StopMPTasks();
    q7n::tasks::setScheduledProcessors(tasks);
    OpenMPTasks();
}

std::map<std::string, double>& times() {
    static std::map<std::string, double> t;
    return t;
}

template <typename Fn> void timed(benchmark::State& state, const char* name, Fn fn) {
    // Wall time is taken here because CPU time of the calling thread would miss work done by the
    // pool's tasks.
    auto start = std::chrono::steady_clock::now();
    long n = 0;
    for (auto _ : state) {
        fn();
        ++n;
    }
    // The library may call a benchmark several times with growing round counts; each call
    // overwrites the entry, so the last one counts. 120 rounds in 0.6 s store 0.005.
    times()[name] =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / double(n);
}

void BM_Ours_LiveCopyPool(benchmark::State& s) {
    worlds();
    openPool(poolTasks());
    timed(s, "live_pool", [] { VDWorld2World(); });
}
void BM_Ours_LiveCopyOneTask(benchmark::State& s) {
    worlds();
    openPool(1);
    timed(s, "live_one", [] { VDWorld2World(); });
}
void BM_OpenCV_ResizeNearest(benchmark::State& s) {
    auto& w = worlds();
    cv::Mat src = matOf(w.frame, CV_8UC4), dst = matOf(w.view, CV_8UC4);
    // The target already has the requested size and type, so OpenCV writes into the view's pixels
    // instead of allocating.
    timed(s, "opencv_nearest", [&] { cv::resize(src, dst, dst.size(), 0, 0, cv::INTER_NEAREST); });
}
void BM_Ours_GradeBig7(benchmark::State& s) {
    auto& w = worlds();
    Rect r{0, 0, kGradeH, kGradeW};
    PixMapHandle pm = GetGWorldPixMap(w.grade);
    timed(s, "grade7", [&] { GradeBig(pm, &r, 7, 3); });
}
void BM_OpenCV_BoxFilter15(benchmark::State& s) {
    auto& w = worlds();
    cv::Mat src = matOf(w.grade, CV_8UC4), dst = matOf(w.gradeOut, CV_8UC4);
    timed(s, "opencv_box15", [&] {
        // -1 keeps the source depth, the anchor (-1, -1) is the box centre, and true divides the
        // sum by 225 to give a mean.
        cv::boxFilter(src, dst, -1, cv::Size(15, 15), cv::Point(-1, -1), true, cv::BORDER_REPLICATE);
    });
}
void BM_Ours_SaturationPool(benchmark::State& s) {
    auto& w = worlds();
    openPool(poolTasks());
    Rect r{0, 0, kFrameH, kFrameW};
    timed(s, "satu_pool", [&] { MP_BWbySaturation(w.frame, w.paint, r, -20, 0); });
}
void BM_Ours_SaturationOneTask(benchmark::State& s) {
    auto& w = worlds();
    openPool(1);
    Rect r{0, 0, kFrameH, kFrameW};
    timed(s, "satu_one", [&] { MP_BWbySaturation(w.frame, w.paint, r, -20, 0); });
}

} // namespace

// UseRealTime makes the library choose its round count by wall time, which suits work spread over
// several threads.
BENCHMARK(BM_Ours_LiveCopyPool)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Ours_LiveCopyOneTask)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OpenCV_ResizeNearest)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Ours_GradeBig7)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCV_BoxFilter15)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ours_SaturationPool)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Ours_SaturationOneTask)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    StopMPTasks();
    auto& t = times();
    auto ratio = [&](const char* name, const char* a, const char* b, const char* what) {
        // A command-line filter can leave a time out; checking count first skips that ratio, where
        // operator[] would insert a zero. Below 1 means ours is faster than OpenCV; in the one
        // task / pool lines, above 1 means the pool helps.
        if (t.count(a) && t.count(b)) std::printf("ratio %-34s %s = %.2f\n", name, what, t[a] / t[b]);
    };
    std::printf("pool tasks: %d (processors: %u)\n", poolTasks(), std::thread::hardware_concurrency());
    ratio("half-scale live copy vs INTER_NEAREST", "live_pool", "opencv_nearest", "ours / OpenCV");
    ratio("GradeBig 7 vs boxFilter 15x15", "grade7", "opencv_box15", "ours / OpenCV");
    ratio("pool speed-up, saturation painting", "satu_one", "satu_pool", "one task / pool");
    ratio("pool speed-up, live copy", "live_one", "live_pool", "one task / pool");
    return 0;
}
