// The brightness check on a 200 x 200 area of a noisy 32-bit board world: VolumeCheck (the area's
// mean level, its percent and the band) against cv::mean on the same pixels as an 8-bit
// four-channel image. The ratio (ours / OpenCV) is printed after the table.
#include <benchmark/benchmark.h>

#include "bench/ratio_reporter.h"

#include <opencv2/core.hpp>

#include <cstdio>
#include <cstring>
#include <random>

#include "checks/measure/volume_check.h"
#include "model/objects/obj_lists.h"
#include "model/program_state.h"
#include "platform/toolbox/quickdraw.h"

namespace {

constexpr int kSide = 200;
const Rect kArea{20, 30, 20 + kSide, 30 + kSide};

// A board of grey levels around 120 with camera noise, alpha first as the worlds hold it.
cv::Mat boardPixels() {
    cv::Mat m(240, 320, CV_8UC4);
    std::mt19937 noise(9);
    std::normal_distribution<double> n(120.0, 25.0);
    for (int y = 0; y < m.rows; ++y)
        for (int x = 0; x < m.cols; ++x) {
            cv::Vec4b& p = m.at<cv::Vec4b>(y, x);
            p[0] = 255;
            for (int c = 1; c < 4; ++c) p[c] = cv::saturate_cast<uchar>(n(noise));
        }
    return m;
}

struct Board {
    GWorldPtr w = nullptr;
    OBJ** obj = nullptr;
    explicit Board(const cv::Mat& pixels) {
        const Rect b{0, 0, short(pixels.rows), short(pixels.cols)};
        NewGWorld(&w, 32, &b, nullptr, nullptr, 0);
        PixMapHandle pm = GetGWorldPixMap(w);
        for (int y = 0; y < pixels.rows; ++y)
            std::memcpy((**pm).baseAddr + std::ptrdiff_t(y) * (**pm).rowBytes, pixels.ptr(y),
                        std::size_t(pixels.cols) * 4);
        obj = newObj();
        q7n::obj::set<UInt8>(obj, kObjVolumeStandard, 47);
        q7n::obj::set<SInt8>(obj, kObjVolumeUpper, 10);
        q7n::obj::set<SInt8>(obj, kObjVolumeLower, -5);
        q7n::obj::set<SInt16>(obj, kObjOwnPercent, 60);
    }
    ~Board() {
        q7n::model::resetProgramState();
        DisposeGWorld(w);
    }
};

void BM_VolumeCheck(benchmark::State& state) {
    Board board(boardPixels());
    short code = 0;
    for (auto _ : state) {
        long score = 0;
        code = VolumeCheck(board.obj, board.w, kArea, &score);
        benchmark::DoNotOptimize(code);
        benchmark::DoNotOptimize(score);
    }
    state.counters["percent"] = double(q7n::measure::areaBrightnessPercent(board.w, kArea));
}

void BM_cvMean(benchmark::State& state) {
    const cv::Mat pixels = boardPixels();
    const cv::Mat area = pixels(cv::Rect(kArea.left, kArea.top, kSide, kSide));
    cv::Scalar m;
    for (auto _ : state) {
        m = cv::mean(area);
        benchmark::DoNotOptimize(m);
    }
    state.counters["percent"] = double(long((m[1] + m[2] + m[3]) / 3) * 100 / 255);
}

BENCHMARK(BM_VolumeCheck)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(BM_cvMean)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("VolumeCheck / cv::mean: %.2f (aim <= 1.5)\n",
                reporter.ratio("BM_VolumeCheck/min_time:1.000", "BM_cvMean/min_time:1.000"));
    benchmark::Shutdown();
    return 0;
}
