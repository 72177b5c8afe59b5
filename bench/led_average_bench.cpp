// The LED reference's average of 100 stored pictures (makeAverageVim: each object's PNG bytes
// decoded into a 32-bit buffer and summed in float arrays, then the mean, its edge mask and blur)
// against the same summing by libpng and OpenCV: each PNG decoded by libpng, cv::accumulate into a float
// image, and the mean by convertTo. The pictures are 160 x 120 generated LEDs with camera noise,
// stored in LED package objects of the current side as the LED check stores them. The ratio
// (ours / OpenCV) is printed after the table.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "bench/library_codecs.h"
#include "bench/ratio_reporter.h"
#include "checks/led/led_check.h"
#include "checks/led/led_reference.h"
#include "checks/led/led_settings.h"
#include "model/objects/obj_lists.h"
#include "platform/toolbox/memory.h"

namespace {

constexpr int kPictures = 100;
constexpr int kW = 160, kH = 120;

// PNG bytes of a lit yellow package on a dark board, a little different in every picture.
std::vector<uchar> ledPng(unsigned seed) {
    std::mt19937 rng(seed);
    std::normal_distribution<double> noise(0.0, 3.0);
    cv::Mat m(kH, kW, CV_8UC3);
    const int shift = int(seed % 3);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const bool body = x >= 30 + shift && x < 130 + shift && y >= 20 && y < 100;
            const double r = body ? 235 : 40, g = body ? 205 : 45, b = body ? 70 : 35;
            auto c = [&](double v) { return uchar(std::clamp(v + noise(rng), 0.0, 255.0)); };
            m.at<cv::Vec3b>(y, x) = cv::Vec3b(c(b), c(g), c(r));
        }
    return q7n::bench::libpngEncode(m);
}

std::vector<std::vector<uchar>>& stored() {
    static std::vector<std::vector<uchar>> pictures = [] {
        std::vector<std::vector<uchar>> p;
        for (int i = 0; i < kPictures; ++i) p.push_back(ledPng(unsigned(i + 1)));
        return p;
    }();
    return pictures;
}

// The objects of the current side, made once.
void makeObjects() {
    static bool made = false;
    if (made) return;
    made = true;
    for (const auto& bytes : stored()) {
        OBJ** o = newObj();
        (**o).kind = 136;
        Handle h = NewHandle(Size(bytes.size()));
        std::memcpy(*h, bytes.data(), bytes.size());
        setLedStoredPicture(o, h, 0, 0);
    }
}

void BM_makeAverageVim(benchmark::State& s) {
    makeObjects();
    gBubbleCheckItem = 0;
    for (auto _ : s) {
        vImage_Buffer average{}, edge{};
        const int32_t n = makeAverageVim(&average, &edge, nullptr);
        benchmark::DoNotOptimize(n);
        std::free(average.data);
        std::free(edge.data);
    }
}

void BM_cvAccumulate(benchmark::State& s) {
    const auto& pictures = stored();
    for (auto _ : s) {
        cv::Mat sum(kH, kW, CV_32FC3, cv::Scalar::all(0));
        int n = 0;
        for (const auto& bytes : pictures) {
            const cv::Mat decoded = q7n::bench::libpngDecode(bytes);
            if (decoded.empty() || decoded.size() != sum.size()) continue;
            cv::accumulate(decoded, sum);
            ++n;
        }
        cv::Mat mean;
        sum.convertTo(mean, CV_8UC3, 1.0 / std::max(n, 1));
        benchmark::DoNotOptimize(mean.data);
    }
}

BENCHMARK(BM_makeAverageVim)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_cvAccumulate)->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double ours = reporter.timeOf("BM_makeAverageVim"), theirs = reporter.timeOf("BM_cvAccumulate");
    std::printf("makeAverageVim of %d stored pictures / libpng + cv::accumulate: %.2f (aim <= 2)\n",
                kPictures, theirs > 0 ? ours / theirs : 0.0);
    benchmark::Shutdown();
    return 0;
}
