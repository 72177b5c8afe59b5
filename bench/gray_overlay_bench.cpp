// The grey outline over the live view: a copy of a 1600 × 1200 base image with a dashed rectangle
// drawn on it, against memcpy of the same bytes (the copy alone is the floor of the work).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "app/gray_overlay.h"
#include "bench/ratio_reporter.h"
#include "platform/qd/cg_context.h"

namespace {

constexpr long kWidth = 1600, kHeight = 1200;
constexpr std::size_t kRowBytes = kWidth * 4 + 16;

CGImageRef baseImage() {
    static CGImageRef base = [] {
        CGImageRef image = q7n::cg::createImage(kWidth, kHeight, kRowBytes);
        auto* p = static_cast<std::uint8_t*>(q7n::cg::imagePixels(image));
        for (std::size_t i = 0; i < kRowBytes * kHeight; ++i) p[i] = std::uint8_t(i * 7 + (i >> 11));
        return image;
    }();
    return base;
}

void BM_grayOutline(benchmark::State& state) {
    CGImageRef base = baseImage();
    const CGRect r{{100, 80}, {1400, 1000}};
    for (auto _ : state) {
        CGImageRef copy = q7n::app::grayOverlayImage(base, q7n::app::kGrayRect, r, 1);
        benchmark::DoNotOptimize(q7n::cg::imagePixels(copy));
        CGImageRelease(copy);
    }
}

void BM_memcpy(benchmark::State& state) {
    CGImageRef base = baseImage();
    std::vector<std::uint8_t> out(kRowBytes * kHeight);
    for (auto _ : state) {
        std::memcpy(out.data(), q7n::cg::imagePixels(base), out.size());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}

BENCHMARK(BM_grayOutline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_memcpy)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("grey outline (copy + dashed rectangle) / memcpy: %.2f (aim <= 3)\n",
                reporter.ratio("BM_grayOutline", "BM_memcpy"));
    benchmark::Shutdown();
    return 0;
}
