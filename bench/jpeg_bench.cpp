// JPEG of a 5 MP (2448 x 2048) 32-bit world against OpenCV's codec calls on the same pixels, in one
// run:
//  - IJG_GWorld2jpeg at quality 75 against cv::imencode(".jpg") of a three-channel image at
//    quality 75;
//  - Jpeg2Gworld into a 32-bit world against cv::imdecode (colour) of the same JPEG data.
// The ratios (ours / OpenCV) are printed after the table.
#include <benchmark/benchmark.h>

#include "bench/board_picture.h"
#include "bench/ratio_reporter.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

#include "imaging/formats/jpeg_memory.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/quickdraw.h"

namespace {

constexpr short kWidth = 2448;
constexpr short kHeight = 2048;
const Rect kFrame{0, 0, kHeight, kWidth};

q7n::bench::BoardPicture& picture() {
    static q7n::bench::BoardPicture p(kWidth, kHeight);
    return p;
}

const std::vector<UInt8>& jpegData() {
    static const std::vector<UInt8> data = [] {
        UInt32 length = 0;
        Ptr jpeg = IJG_GWorld2jpeg(picture().world, kFrame, 75, &length);
        std::vector<UInt8> bytes(jpeg, jpeg + length);
        DisposePtr(jpeg);
        return bytes;
    }();
    return data;
}

void BM_IJG_GWorld2jpeg(benchmark::State& state) {
    q7n::bench::BoardPicture& p = picture();
    for (auto _ : state) {
        UInt32 length = 0;
        Ptr jpeg = IJG_GWorld2jpeg(p.world, kFrame, 75, &length);
        benchmark::DoNotOptimize(std::as_const(jpeg));
        DisposePtr(jpeg);
    }
}

void BM_cvImencode(benchmark::State& state) {
    q7n::bench::BoardPicture& p = picture();
    const std::vector<int> params{cv::IMWRITE_JPEG_QUALITY, 75};
    std::vector<uchar> out;
    for (auto _ : state) {
        cv::imencode(".jpg", p.bgr, out, params);
        benchmark::DoNotOptimize(out.data());
    }
}

void BM_Jpeg2Gworld(benchmark::State& state) {
    const auto& data = jpegData();
    for (auto _ : state) {
        GWorldPtr out = nullptr;
        Jpeg2Gworld(data.data(), long(data.size()), &out, 32);
        benchmark::DoNotOptimize(out);
        DisposeGWorld(out);
    }
}

void BM_cvImdecode(benchmark::State& state) {
    const auto& data = jpegData();
    const cv::Mat in(1, int(data.size()), CV_8UC1, const_cast<UInt8*>(data.data()));
    for (auto _ : state) {
        cv::Mat out = cv::imdecode(in, cv::IMREAD_COLOR);
        benchmark::DoNotOptimize(out.data);
    }
}

BENCHMARK(BM_IJG_GWorld2jpeg)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_cvImencode)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Jpeg2Gworld)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_cvImdecode)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto ratio = [&](const char* ours, const char* ref) {
        auto a = reporter.times.find(ours), b = reporter.times.find(ref);
        return (a != reporter.times.end() && b != reporter.times.end() && b->second > 0)
                   ? a->second / b->second
                   : 0.0;
    };
    std::printf("JPEG data: %zu bytes of a %d x %d 32-bit world at quality 75\n", jpegData().size(), kWidth,
                kHeight);
    std::printf("IJG_GWorld2jpeg / cv::imencode: %.2f (aim <= 1.3)\n",
                ratio("BM_IJG_GWorld2jpeg/min_time:2.000", "BM_cvImencode/min_time:2.000"));
    std::printf("Jpeg2Gworld / cv::imdecode:     %.2f (aim <= 1.3)\n",
                ratio("BM_Jpeg2Gworld/min_time:2.000", "BM_cvImdecode/min_time:2.000"));
    benchmark::Shutdown();
    return 0;
}
