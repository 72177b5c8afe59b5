// The image toolkit against the nearest OpenCV operators on the same 1600 × 1200 picture, in one
// run: 16 → 32-bit conversion (OpenCV: byte swap, then BGR555 → BGRA), 5 × 5 blur (filter2D with
// the same kernel; cv::blur for reference), 15 × 15 erosion (cv::erode) and resize (cv::resize).
// Each pair reports the ratio ours / OpenCV as a counter of our run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>

#include <opencv2/imgproc.hpp>

#include "checks/matching/matching.h"
#include "imaging/vimage/mat_view.h"
#include "platform/system/system_globals.h"

namespace {

// These must stay compile-time constants: the braced Rect and vImage_Buffer initialisers below
// narrow or convert them, which C++ allows only for constants whose values fit.
constexpr int kW = 1600, kH = 1200;

// The vImage_Buffers don't own their pixels; they point into the vectors beside them. A copied
// Pictures would still point at the source's vectors, and resizing a vector after the constructor
// could leave its buffer dangling.
struct Pictures {
    std::vector<std::uint8_t> p16, p32, out32, small32;
    vImage_Buffer b16, b32, o32, s32;
    Pictures() {
        // Each row is rounded to a multiple of 16 bytes with 16 spare: 2 * 1600 + 31 = 3231
        // becomes 3216, against 3200 bytes of pixels. Rows are therefore not contiguous, and code
        // must step by the row bytes, not the width.
        std::size_t rb16 = (2 * kW + 31) & ~15, rb32 = (4 * kW + 31) & ~15, rbs = (4 * kW / 2 + 31) & ~15;
        p16.resize(rb16 * kH);
        p32.resize(rb32 * kH);
        out32.resize(rb32 * kH);
        small32.resize(rbs * (kH / 2));
        std::mt19937 rng(1);
        for (auto& v : p16) v = std::uint8_t(rng());
        // The remainder binds before the XOR, so the noise changes only the low four bits of a
        // gradient shared by a pixel's four bytes. At pixel 2 of row 2 the base is 14 + 6 = 20,
        // giving bytes from 16 to 31.
        for (std::size_t y = 0; y < kH; ++y)
            for (std::size_t x = 0; x < std::size_t(kW) * 4; ++x)
                p32[y * rb32 + x] = std::uint8_t((x / 4 * 7 + y * 3) ^ rng() % 16);
        b16 = vImage_Buffer{p16.data(), kH, kW, rb16};
        b32 = vImage_Buffer{p32.data(), kH, kW, rb32};
        o32 = vImage_Buffer{out32.data(), kH, kW, rb32};
        s32 = vImage_Buffer{small32.data(), kH / 2, kW / 2, rbs};
        // Set here because main doesn't set it; every benchmark calls pics() before its timed
        // loop.
        gHasSSE = detectSSE();
    }
};

// Built on the first call, outside the timing, then shared: benchmarks overwrite the same output
// buffers but leave the inputs alone.
Pictures& pics() {
    static Pictures p;
    return p;
}

std::map<std::string, double>& times() {
    static std::map<std::string, double> t;
    return t;
}

template <typename Fn> void timed(benchmark::State& state, const char* name, Fn fn) {
    auto start = std::chrono::steady_clock::now();
    long n = 0;
    for (auto _ : state) {
        fn();
        ++n;
    }
    double per = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / double(n);
    // The library may call a benchmark several times while it settles the iteration count;
    // assignment keeps only the last call's mean.
    times()[name] = per;
}

void BM_Ours_16to32(benchmark::State& s) {
    auto& p = pics();
    Rect r{0, 0, kH, kW};
    timed(s, "ours_16to32", [&] { SSE_vImage16to32(&p.b16, &p.o32, r, r); });
}
void BM_OpenCV_16to32(benchmark::State& s) {
    auto& p = pics();
    cv::Mat src = q7n::vimage::matOver(p.b16, CV_16UC1), swapped(kH, kW, CV_16UC1),
            dst = q7n::vimage::matOver(p.o32, CV_8UC4);
    timed(s, "opencv_16to32", [&] {
        // The swap runs inside the timed function, so its cost counts on OpenCV's side. 0x1234
        // becomes 0x3412.
        for (int y = 0; y < kH; ++y) {
            const auto* a = src.ptr<std::uint16_t>(y);
            auto* b = swapped.ptr<std::uint16_t>(y);
            for (int x = 0; x < kW; ++x) b[x] = std::uint16_t(a[x] << 8 | a[x] >> 8);
        }
        // OpenCV takes packed 555 pixels as two 8-bit channels, so this header relabels the
        // swapped data without copying it.
        cv::cvtColor(cv::Mat(kH, kW, CV_8UC2, swapped.data, swapped.step), dst, cv::COLOR_BGR5552BGRA);
    });
}
void BM_Ours_Blur5(benchmark::State& s) {
    auto& p = pics();
    KernelParam k = blurKernel(5);
    Pixel_8888 bg = {0, 0, 0, 0};
    timed(s, "ours_blur5", [&] {
        // The divisor 20 and the edge extension must match the scaling and BORDER_REPLICATE in the
        // filter2D benchmark.
        vImageConvolve_ARGB8888(&p.b32, &p.o32, nullptr, 0, 0, k.kernel, 5, 5, 20, bg,
                                kvImageLeaveAlphaUnchanged | kvImageEdgeExtend);
    });
}
void BM_OpenCV_Filter2D5(benchmark::State& s) {
    auto& p = pics();
    KernelParam k = blurKernel(5);
    cv::Mat kern(5, 5, CV_32F);
    // Index 13 lands at row 2, column 3.
    for (int i = 0; i < 25; ++i) kern.at<float>(i / 5, i % 5) = float(k.kernel[i]) / 20.0f;
    cv::Mat src = q7n::vimage::matOver(p.b32, CV_8UC4), dst = q7n::vimage::matOver(p.o32, CV_8UC4);
    timed(s, "opencv_blur5",
          [&] { cv::filter2D(src, dst, -1, kern, cv::Point(-1, -1), 0, cv::BORDER_REPLICATE); });
}
void BM_OpenCV_BoxBlur5(benchmark::State& s) {
    auto& p = pics();
    cv::Mat src = q7n::vimage::matOver(p.b32, CV_8UC4), dst = q7n::vimage::matOver(p.o32, CV_8UC4);
    timed(s, "opencv_boxblur5",
          [&] { cv::blur(src, dst, cv::Size(5, 5), cv::Point(-1, -1), cv::BORDER_REPLICATE); });
}
void BM_Ours_Erode15(benchmark::State& s) {
    auto& p = pics();
    // An all-zero kernel is flat, the counterpart of the MORPH_RECT element on OpenCV's side.
    std::vector<unsigned char> k(15 * 15, 0);
    timed(s, "ours_erode15",
          [&] { vImageErode_ARGB8888(&p.b32, &p.o32, 0, 0, k.data(), 15, 15, kvImageNoFlags); });
}
void BM_OpenCV_Erode15(benchmark::State& s) {
    auto& p = pics();
    cv::Mat src = q7n::vimage::matOver(p.b32, CV_8UC4), dst = q7n::vimage::matOver(p.o32, CV_8UC4);
    cv::Mat k = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(15, 15));
    timed(s, "opencv_erode15", [&] { cv::erode(src, dst, k, cv::Point(-1, -1), 1, cv::BORDER_REPLICATE); });
}
void BM_Ours_Resize(benchmark::State& s) {
    auto& p = pics();
    timed(s, "ours_resize", [&] { cv_Resize(&p.b32, &p.s32); });
}
void BM_OpenCV_Resize(benchmark::State& s) {
    auto& p = pics();
    cv::Mat src = q7n::vimage::matOver(p.b32, CV_8UC4), dst = q7n::vimage::matOver(p.s32, CV_8UC4);
    // With zero scale factors, the scale comes from the two sizes: 1600 x 1200 to 800 x 600.
    timed(s, "opencv_resize", [&] { cv::resize(src, dst, dst.size(), 0, 0, cv::INTER_LINEAR); });
}

} // namespace

BENCHMARK(BM_Ours_16to32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCV_16to32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ours_Blur5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCV_Filter2D5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCV_BoxBlur5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ours_Erode15)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCV_Erode15)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ours_Resize)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCV_Resize)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    auto& t = times();
    // Both names are checked first because indexing the map would insert a zero time. A benchmark
    // filter that drops either side therefore drops the line; 3 ms against 2 ms prints 1.50.
    auto ratio = [&](const char* name, const char* ours, const char* theirs) {
        if (t.count(ours) && t.count(theirs))
            std::printf("ratio %-22s ours / OpenCV = %.2f\n", name, t[ours] / t[theirs]);
    };
    ratio("16->32 conversion", "ours_16to32", "opencv_16to32");
    ratio("5x5 blur (filter2D)", "ours_blur5", "opencv_blur5");
    ratio("5x5 blur (box blur)", "ours_blur5", "opencv_boxblur5");
    ratio("15x15 erode", "ours_erode15", "opencv_erode15");
    ratio("resize", "ours_resize", "opencv_resize");
    return 0;
}
