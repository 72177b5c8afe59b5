// Connected-group labelling of a 2048 × 2048 picture against OpenCV's 8-connected component
// labelling with statistics of the same picture as an 8-bit mask.
//
// The picture is white groups on black: a few thousand discs of many sizes, some overlapping, and
// single-pixel noise. The labeller reads the 32-bit picture and makes its own label map each call;
// OpenCV gets the mask ready-made.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "bench/ratio_reporter.h"
#include "imaging/labelling/colour_groups.h"

namespace {

constexpr int kSide = 2048;

struct GroupPicture {
    std::vector<unsigned char> pixels = std::vector<unsigned char>(std::size_t(kSide) * kSide * 4);
    vImage_Buffer buffer{pixels.data(), kSide, kSide, std::size_t(kSide) * 4};
    cv::Mat mask = cv::Mat(kSide, kSide, CV_8U, cv::Scalar(0));

    GroupPicture() {
        std::mt19937 rng(2048);
        std::uniform_int_distribution<int> pos(0, kSide - 1), radius(2, 24), noise(0, 99);
        for (int i = 0; i < 3000; ++i)
            cv::circle(mask, cv::Point(pos(rng), pos(rng)), radius(rng), 255, cv::FILLED);
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x)
                if (noise(rng) < 2) mask.at<unsigned char>(y, x) = 255;
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) {
                unsigned char* p = pixels.data() + (std::size_t(y) * kSide + std::size_t(x)) * 4;
                const unsigned char v = mask.at<unsigned char>(y, x);
                p[0] = 255, p[1] = p[2] = p[3] = v;
            }
    }
};

GroupPicture& picture() {
    static GroupPicture p;
    return p;
}

void BM_labeling_Group(benchmark::State& state) {
    GroupPicture& p = picture();
    const q7n::labelling::LabelChannelRange white{255, 0};
    std::size_t groups = 0;
    for (auto _ : state) {
        const auto list =
            q7n::labelling::labeling_Group(&p.buffer, white, white, white, nullptr, 0, 0, nullptr, nullptr);
        groups = list.size();
        benchmark::DoNotOptimize(list.data());
    }
    state.counters["groups"] = double(groups);
}

void BM_cvConnectedComponentsWithStats(benchmark::State& state) {
    GroupPicture& p = picture();
    cv::Mat labels, stats, centroids;
    int n = 0;
    for (auto _ : state) {
        n = cv::connectedComponentsWithStats(p.mask, labels, stats, centroids, 8, CV_32S);
        benchmark::DoNotOptimize(labels.data);
    }
    state.counters["groups"] = double(n - 1);
}

BENCHMARK(BM_labeling_Group)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_cvConnectedComponentsWithStats)->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    picture();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // OpenCV labels on several threads: on a busy machine its wall-clock time grows with the load,
    // so the processor-time ratio is printed as well.
    const double ours = reporter.timeOf("BM_labeling_Group"),
                 theirs = reporter.timeOf("BM_cvConnectedComponentsWithStats");
    const double oursCpu = reporter.timeOf("BM_labeling_Group", true),
                 theirsCpu = reporter.timeOf("BM_cvConnectedComponentsWithStats", true);
    std::printf("labeling_Group / cv::connectedComponentsWithStats: %.2f wall clock, %.2f processor time "
                "(aim <= 2.5)\n",
                theirs > 0 ? ours / theirs : 0.0, theirsCpu > 0 ? oursCpu / theirsCpu : 0.0);
    benchmark::Shutdown();
    return 0;
}
