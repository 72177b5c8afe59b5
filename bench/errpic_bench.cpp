// An NG picture of a camera-sized world (640 × 480) at the error pictures' quality 25 against
// libjpeg-turbo's plain encoding of the same pixels (B, G, R) at the same quality, in one run. The ratio
// (ours / reference) is printed after the table.
#include <benchmark/benchmark.h>

#include "bench/library_codecs.h"
#include "bench/ratio_reporter.h"

#include <opencv2/core.hpp>

#include <cstdio>
#include <utility>
#include <vector>

#include "imaging/quartz/picture_handles.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/quickdraw.h"

namespace {

constexpr short kWidth = 640;
constexpr short kHeight = 480;
const Rect kFrame{0, 0, kHeight, kWidth};

// A board-like picture: smooth shading with fine texture, so that the encoder has real work.
struct World {
    GWorldPtr w = nullptr;
    World() {
        NewGWorld(&w, 32, &kFrame, nullptr, nullptr, 0);
        PixMap& pm = **GetGWorldPixMap(w);
        for (int y = 0; y < kHeight; ++y) {
            auto* row =
                reinterpret_cast<unsigned char*>(pm.baseAddr) + std::size_t(y) * std::size_t(pm.rowBytes);
            for (int x = 0; x < kWidth; ++x) {
                const unsigned noise = (unsigned(x) * 2654435761u ^ unsigned(y) * 40503u) >> 27;
                row[x * 4] = 255;
                row[x * 4 + 1] = static_cast<unsigned char>((x / 3 + noise) & 0xFF);
                row[x * 4 + 2] = static_cast<unsigned char>((y / 2 + 2 * noise) & 0xFF);
                row[x * 4 + 3] = static_cast<unsigned char>(((x + y) / 5 + noise) & 0xFF);
            }
        }
    }
    ~World() { DisposeGWorld(w); }
    PixMap& pm() const { return **GetGWorldPixMap(w); }
};

void BM_MakeErrPic(benchmark::State& state) {
    World world;
    set_errPic_jpeg_quality(25);
    for (auto _ : state) {
        PicHandle jpeg = MakeErrPic(world.w, kFrame);
        benchmark::DoNotOptimize(std::as_const(jpeg));
        DisposeHandle(reinterpret_cast<Handle>(jpeg));
    }
}

void BM_libjpegEncode(benchmark::State& state) {
    World world;
    // The same pixels as B, G, R rows, made once outside the timing.
    cv::Mat argb(kHeight, kWidth, CV_8UC4, world.pm().baseAddr, std::size_t(world.pm().rowBytes));
    cv::Mat bgr(kHeight, kWidth, CV_8UC3);
    const int fromTo[] = {1, 2, 2, 1, 3, 0};
    cv::mixChannels(&argb, 1, &bgr, 1, fromTo, 3);
    for (auto _ : state) {
        const std::vector<std::uint8_t> out = q7n::bench::libjpegEncode(bgr, 25);
        benchmark::DoNotOptimize(out.data());
    }
}

BENCHMARK(BM_MakeErrPic)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_libjpegEncode)->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto a = reporter.times.find("BM_MakeErrPic/min_time:1.000");
    auto b = reporter.times.find("BM_libjpegEncode/min_time:1.000");
    const double ratio = (a != reporter.times.end() && b != reporter.times.end() && b->second > 0)
                             ? a->second / b->second
                             : 0.0;
    std::printf("MakeErrPic 640 x 480 q25 / libjpeg compression: %.2f (aim <= 1.2)\n", ratio);
    benchmark::Shutdown();
    return 0;
}
