// The histogram check of a 200 x 200 object on a 32-bit camera field against cv::calcHist of the
// same area's grey image into 32 bins; and the right-angle turn of a 512 x 512 field against the
// rotations it makes alone (cv::warpAffine at the sizes of its small and large copies, as many
// times as its levels turn them). The ratios (ours / OpenCV) are printed after the table.
#include <benchmark/benchmark.h>

#include "bench/ratio_reporter.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "checks/matching/right_angle_turn.h"
#include "checks/measure/histogram_check.h"
#include "inspection/diff_cell_grid.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/quickdraw.h"

namespace {

constexpr int kFieldW = 640, kFieldH = 480, kObjSide = 200;

// A camera field of grey noise around mid-level, as ARGB bytes.
cv::Mat noisyField(int w, int h, unsigned seed) {
    cv::Mat m(h, w, CV_8UC4);
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> grey(40, 220);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const auto g = static_cast<std::uint8_t>(grey(rng));
            m.at<cv::Vec4b>(y, x) = cv::Vec4b(255, g, static_cast<std::uint8_t>(g / 2 + 40), g);
        }
    return m;
}

struct Field {
    GWorldPtr w = nullptr;
    explicit Field(const cv::Mat& pixels) {
        const Rect b{0, 0, short(pixels.rows), short(pixels.cols)};
        NewGWorld(&w, 32, &b, nullptr, nullptr, 0);
        PixMapHandle pm = GetGWorldPixMap(w);
        for (int y = 0; y < pixels.rows; ++y)
            std::memcpy((**pm).baseAddr + std::size_t(y) * std::size_t((**pm).rowBytes & 0x3FFF),
                        pixels.ptr(y), std::size_t(pixels.cols) * 4);
    }
    ~Field() { DisposeGWorld(w); }
};

void BM_HistogramCheckObj(benchmark::State& state) {
    Field field(noisyField(kFieldW, kFieldH, 5));
    iniDiffCell();
    OBJ** obj = reinterpret_cast<OBJ**>(NewHandleClear(kObjBaseSize));
    (**obj).kind = kKindRECT;
    (**obj).rect = Rect{100, 200, 100 + kObjSide, 200 + kObjSide};
    q7n::obj::set<UInt8>(obj, kObjHistogramRequired, 90);
    q7n::obj::set<SInt8>(obj, kObjHistogramUpper, 80);
    q7n::obj::set<SInt8>(obj, kObjHistogramLower, 20);
    for (auto _ : state) {
        (**obj).flags = 0;
        benchmark::DoNotOptimize(HistogramCheckObj(field.w, obj));
    }
    state.counters["share"] = double((**obj).score);
    DisposeHandle(reinterpret_cast<Handle>(obj));
    disposeDCell();
}

void BM_cvCalcHist(benchmark::State& state) {
    const cv::Mat field = noisyField(kFieldW, kFieldH, 5);
    const cv::Mat area = field(cv::Rect(200, 100, kObjSide, kObjSide));
    cv::Mat grey(kObjSide, kObjSide, CV_8U);
    const int channels[] = {0};
    const int bins[] = {32};
    const float range[] = {0, 256};
    const float* ranges[] = {range};
    cv::Mat hist;
    for (auto _ : state) {
        // The mean of red, green and blue (bytes 1 to 3 of each pixel), then 32 bins.
        cv::transform(area, grey, cv::Matx14f(0.f, 1.f / 3, 1.f / 3, 1.f / 3));
        cv::calcHist(&grey, 1, channels, cv::Mat(), hist, 1, bins, ranges);
        benchmark::DoNotOptimize(hist.data);
    }
}

// A board's wiring (traces 10 to 22 pixels wide, 50 to 100 apart, both ways) turned by 7 degrees,
// with camera noise.
cv::Mat turnedWiring(int side) {
    cv::Mat m(side, side, CV_8UC4);
    std::mt19937 rng(9);
    std::uniform_int_distribution<int> noise(-12, 12), gap(50, 100), width(10, 22);
    std::vector<bool> across(2048), down(2048);
    for (auto* traces : {&across, &down})
        for (int at = gap(rng) % 60; at < 2048; at += gap(rng))
            for (int k = at, end = std::min(2048, at + width(rng)); k < end; ++k)
                (*traces)[std::size_t(k)] = true;
    const double rad = 7.0 * 3.141592653589793 / 180.0, c = std::cos(rad), s = std::sin(rad);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const double dx = x + 0.5 - side / 2.0, dy = y + 0.5 - side / 2.0;
            const int u = int(std::floor(dx * c - dy * s)) + 1024,
                      t = int(std::floor(dx * s + dy * c)) + 1024;
            const bool trace =
                down[std::size_t(std::clamp(u, 0, 2047))] || across[std::size_t(std::clamp(t, 0, 2047))];
            const auto g = static_cast<std::uint8_t>(std::clamp((trace ? 190 : 50) + noise(rng), 0, 255));
            m.at<cv::Vec4b>(y, x) = cv::Vec4b(255, g, g, g);
        }
    return m;
}

constexpr int kTurnSide = 512;

void BM_Turn2RightAngle(benchmark::State& state) {
    Field field(turnedWiring(kTurnSide));
    const Rect whole{0, 0, kTurnSide, kTurnSide};
    // Every area with edges counts as clear, so that both fine levels run as well.
    const float keptLimit = getTurn2RightAngleLimit();
    setTurn2RightAngleLimit(1.0f);
    float angle = 0;
    for (auto _ : state) {
        angle = Turn2RightAngle(field.w, whole, 0);
        benchmark::DoNotOptimize(angle);
    }
    state.counters["angle"] = double(angle);
    setTurn2RightAngleLimit(keptLimit);
}

// The rotations alone: 21 angles in two directions on the 1/8 copy, then 10 and 8 angles on the
// 1/4 copy.
void BM_cvWarpAffineOfTheTurn(benchmark::State& state) {
    const cv::Mat field = turnedWiring(kTurnSide);
    cv::Mat small, large;
    cv::resize(field, small, cv::Size(kTurnSide / 8, kTurnSide / 8), 0, 0, cv::INTER_LANCZOS4);
    cv::resize(field, large, cv::Size(kTurnSide / 4, kTurnSide / 4), 0, 0, cv::INTER_LANCZOS4);
    cv::Mat smallOut(small.size(), small.type()), largeOut(large.size(), large.type());
    auto turn = [](const cv::Mat& from, cv::Mat& to, double degrees) {
        const cv::Point2f c((float(from.cols) - 1) * 0.5f, (float(from.rows) - 1) * 0.5f);
        cv::warpAffine(from, to, cv::getRotationMatrix2D(c, degrees, 1.0), to.size(), cv::INTER_LINEAR,
                       cv::BORDER_CONSTANT, cv::Scalar(255, 0, 0, 0));
    };
    for (auto _ : state) {
        for (int i = 0; i < 21; ++i)
            for (int d = 0; d < 2; ++d) turn(small, smallOut, -20.0 + 2.0 * i);
        for (int i = 0; i < 10; ++i) turn(large, largeOut, -7.0 + 0.5 * i);
        for (int i = 0; i < 8; ++i) turn(large, largeOut, -8.0 + 0.25 * i);
        benchmark::DoNotOptimize(largeOut.data);
    }
}

BENCHMARK(BM_HistogramCheckObj)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(BM_cvCalcHist)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(BM_Turn2RightAngle)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_cvWarpAffineOfTheTurn)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("HistogramCheckObj / cv::calcHist: %.2f (aim <= 1.5)\n",
                reporter.ratio("BM_HistogramCheckObj/min_time:1.000", "BM_cvCalcHist/min_time:1.000"));
    std::printf(
        "Turn2RightAngle / its 60 cv::warpAffine calls: %.2f (aim <= 2)\n",
        reporter.ratio("BM_Turn2RightAngle/min_time:2.000", "BM_cvWarpAffineOfTheTurn/min_time:2.000"));
    // On a shared machine the wall clock also counts other programs; processor time does not.
    const double turnCpu = reporter.timeOf("BM_Turn2RightAngle", true);
    const double warpCpu = reporter.timeOf("BM_cvWarpAffineOfTheTurn", true);
    std::printf("  in processor time: %.2f\n", warpCpu > 0 ? turnCpu / warpCpu : 0.0);
    benchmark::Shutdown();
    return 0;
}
