// The masked template search, the mean colour and the horizontal mirror against the nearest OpenCV
// operators, on 1600 x 1200 images, in one run:
//  - VecFind16WithMask, a 64 x 64 template searched +-32 pixels in a 16-bit world (the template
//    lies 11 columns right and 7 rows up of its own place, so the ring walk reaches it on ring
//    11), against cv::matchTemplate(TM_SQDIFF) of the same template over the same 128 x 128 area,
//    both as 3-channel 8-bit images holding the 5-bit channels;
//  - getAverageRGB of a 32-bit world against cv::mean;
//  - reversHorizontal of a 32-bit world against cv::flip about the vertical axis.
// Ratios (ours / OpenCV) are printed after the run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <random>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "bench/ratio_reporter.h"
#include "imaging/imaging.h"
#include "platform/system/system_globals.h"

namespace {

constexpr short kW = 1600, kH = 1200;
const Rect kAll{0, 0, kH, kW};
const Rect kTempl{600, 800, 664, 864};
constexpr int kDh = 11, kDv = -7, kReach = 32;

GWorldPtr makeWorld(short depth, unsigned seed) {
    GWorldPtr w = nullptr;
    if (NewGWorld(&w, depth, &kAll, nullptr, nullptr, 0) != noErr) std::abort();
    PixMapHandle pm = GetGWorldPixMap(w);
    std::mt19937 rng(seed);
    for (int v = 0; v < kH; ++v) {
        auto* p =
            reinterpret_cast<std::uint8_t*>(GetPixBaseAddr(pm)) + std::ptrdiff_t(v) * GetPixRowBytes(pm);
        for (int h = 0; h < kW; ++h) {
            const int base = ((h / 40 + v / 40) % 2) ? 22 : 8;
            auto ch = [&] { return std::clamp(base + int(rng() % 7) - 3, 0, 31); };
            if (depth == 16) {
                const int c = ch() << 10 | ch() << 5 | ch();
                p[2 * h] = std::uint8_t(c >> 8);
                p[2 * h + 1] = std::uint8_t(c);
            } else {
                p[4 * h] = 255;
                for (int c = 1; c < 4; ++c) p[4 * h + c] = std::uint8_t(ch() * 8);
            }
        }
    }
    return w;
}

cv::Mat matOf32(GWorldPtr w) {
    PixMapHandle pm = GetGWorldPixMap(w);
    return cv::Mat(kH, kW, CV_8UC4, GetPixBaseAddr(pm), std::size_t(GetPixRowBytes(pm)));
}

// The 5-bit channels of a 16-bit world's rectangle as a 3-channel 8-bit image.
cv::Mat channels16(GWorldPtr w, Rect r) {
    PixMapHandle pm = GetGWorldPixMap(w);
    cv::Mat out(r.bottom - r.top, r.right - r.left, CV_8UC3);
    for (int v = r.top; v < r.bottom; ++v)
        for (int h = r.left; h < r.right; ++h) {
            const UInt16 p = load16(pixelAddress(pm, h, v));
            out.at<cv::Vec3b>(v - r.top, h - r.left) = cv::Vec3b(p & 31, (p >> 5) & 31, (p >> 10) & 31);
        }
    return out;
}

struct SearchFixture {
    SearchFixture() : image(makeWorld(16, 1)), templ(makeWorld(16, 2)), mask(makeWorld(16, 3)) {
        PixMapHandle ip = GetGWorldPixMap(image), tp = GetGWorldPixMap(templ), mp = GetGWorldPixMap(mask);
        for (int v = kTempl.top; v < kTempl.bottom; ++v)
            for (int h = kTempl.left; h < kTempl.right; ++h) {
                std::memcpy(pixelAddress(ip, h + kDh, v + kDv), pixelAddress(tp, h, v), 2);
                // A mask that leaves out one 8 x 8 block of the template.
                const bool out = v < kTempl.top + 8 && h < kTempl.left + 8;
                store16(pixelAddress(mp, h, v), out ? 0x7C00 : 0);
            }
    }
    ~SearchFixture() {
        DisposeGWorld(image);
        DisposeGWorld(templ);
        DisposeGWorld(mask);
    }
    Rect area() const {
        return Rect{short(kTempl.top - kReach), short(kTempl.left - kReach), short(kTempl.bottom + kReach),
                    short(kTempl.right + kReach)};
    }
    GWorldPtr image, templ, mask;
};

void BM_Ours_VecFind16WithMask(benchmark::State& s) {
    SearchFixture f;
    GWorldPtr list[] = {f.templ, nullptr};
    for (auto _ : s) {
        Rect area = f.area(), maskRect = kTempl, templRect = kTempl;
        Point point{0, 0};
        short best = 0;
        const short score =
            VecFind16WithMask(f.image, f.mask, list, &area, &maskRect, &templRect, &point, &best);
        if (score != 100 || point.h != kDh || point.v != kDv) s.SkipWithError("search missed the template");
        benchmark::DoNotOptimize(score);
    }
}
void BM_OpenCV_MatchTemplate(benchmark::State& s) {
    SearchFixture f;
    const cv::Mat area = channels16(f.image, f.area()), templ = channels16(f.templ, kTempl);
    cv::Mat result;
    for (auto _ : s) {
        cv::matchTemplate(area, templ, result, cv::TM_SQDIFF);
        double lo;
        cv::Point at;
        cv::minMaxLoc(result, &lo, nullptr, &at, nullptr);
        benchmark::DoNotOptimize(at);
    }
}

void BM_Ours_GetAverageRGB(benchmark::State& s) {
    GWorldPtr w = makeWorld(32, 4);
    Rect r = kAll;
    for (auto _ : s) {
        RGBColor c;
        getAverageRGB(GetGWorldPixMap(w), &r, &c);
        benchmark::DoNotOptimize(c);
    }
    DisposeGWorld(w);
}
void BM_OpenCV_Mean(benchmark::State& s) {
    GWorldPtr w = makeWorld(32, 4);
    const cv::Mat m = matOf32(w);
    for (auto _ : s) benchmark::DoNotOptimize(cv::mean(m));
    DisposeGWorld(w);
}

void BM_Ours_ReversHorizontal(benchmark::State& s) {
    GWorldPtr w = makeWorld(32, 5);
    Rect r = kAll;
    for (auto _ : s) benchmark::DoNotOptimize(reversHorizontal(GetGWorldPixMap(w), &r));
    DisposeGWorld(w);
}
void BM_OpenCV_Flip(benchmark::State& s) {
    GWorldPtr w = makeWorld(32, 5);
    cv::Mat m = matOf32(w);
    for (auto _ : s) cv::flip(m, m, 1); // in place, as ours
    DisposeGWorld(w);
}

} // namespace

BENCHMARK(BM_Ours_VecFind16WithMask)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCV_MatchTemplate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ours_GetAverageRGB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCV_Mean)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ours_ReversHorizontal)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCV_Flip)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    gHasSSE = detectSSE();
    // Both sides on one thread, so that the ratios compare kernels.
    cv::setNumThreads(1);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("VecFind16WithMask / cv::matchTemplate SQDIFF: %.2f (aim <= 3)\n",
                reporter.ratio("BM_Ours_VecFind16WithMask", "BM_OpenCV_MatchTemplate"));
    std::printf("getAverageRGB / cv::mean:                     %.2f (aim <= 1.5)\n",
                reporter.ratio("BM_Ours_GetAverageRGB", "BM_OpenCV_Mean"));
    std::printf("reversHorizontal / cv::flip:                  %.2f (aim <= 1.5)\n",
                reporter.ratio("BM_Ours_ReversHorizontal", "BM_OpenCV_Flip"));
    benchmark::Shutdown();
    return 0;
}
