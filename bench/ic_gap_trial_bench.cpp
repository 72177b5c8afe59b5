// One auto-repeat trial of the IC gap editor on a 400 x 200 lead row (the 16-bit work copy of the
// object's area and the lead-gap check's counting pass over it) against cv::threshold plus
// cv::connectedComponents of the same area's grey image, which finds the bright leads alone. The
// ratio (ours / OpenCV) and the trial's time are printed after the table.
#include <benchmark/benchmark.h>

#include "bench/ratio_reporter.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>

#include "checks/chip/lead_gap_settings.h"
#include "model/objects/obj_record.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/qd_copy.h"
#include "platform/toolbox/quickdraw.h"

namespace {

constexpr int kW = 400, kH = 200;

// Twenty leads 10 wide at a pitch of 19 on a dark board, with camera noise; ARGB bytes.
cv::Mat leadRow() {
    cv::Mat m(kH, kW, CV_8UC4);
    std::mt19937 rng(3);
    std::uniform_int_distribution<int> noise(-8, 8);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const int at = x - 10;
            const bool lead = at >= 0 && at < 20 * 19 && at % 19 < 10;
            const auto g = static_cast<std::uint8_t>(std::clamp((lead ? 235 : 20) + noise(rng), 0, 255));
            m.at<cv::Vec4b>(y, x) = cv::Vec4b(255, g, g, g);
        }
    return m;
}

const BitMap* bits(GWorldPtr w) {
    return reinterpret_cast<const BitMap*>(*GetGWorldPixMap(w));
}

void BM_ICGapTrial(benchmark::State& state) {
    const cv::Mat pixels = leadRow();
    const Rect b{0, 0, kH, kW};
    GWorldPtr frame = nullptr;
    NewGWorld(&frame, 32, &b, nullptr, nullptr, 0);
    PixMapHandle pm = GetGWorldPixMap(frame);
    for (int y = 0; y < kH; ++y)
        std::memcpy((**pm).baseAddr + std::size_t(y) * std::size_t((**pm).rowBytes & 0x3FFF), pixels.ptr(y),
                    std::size_t(kW) * 4);
    OBJ** obj = reinterpret_cast<OBJ**>(NewHandleClear(kObjBaseSize));
    (**obj).kind = kKindICGAP;
    (**obj).rect = b;
    q7n::obj::set<UInt16>(obj, kObjGapFlags, 0xC005);
    q7n::chip::LeadGapSettings s = q7n::chip::leadGapSettingsOf(obj);
    for (auto _ : state) {
        GWorldPtr work = nullptr;
        NewGWorld(&work, 16, &b, nullptr, nullptr, 0);
        CopyBits(bits(frame), bits(work), &b, &b, srcCopy, nullptr);
        benchmark::DoNotOptimize(q7n::chip::previewLeadGaps(work, obj, b, s));
        DisposeGWorld(work);
    }
    state.counters["gaps"] = s.lastGapCount;
    if (Handle list = q7n::obj::pointMem(obj)) DisposeHandle(list);
    DisposeHandle(reinterpret_cast<Handle>(obj));
    DisposeGWorld(frame);
}

void BM_cvThresholdComponents(benchmark::State& state) {
    const cv::Mat pixels = leadRow();
    cv::Mat grey, binary, labels;
    int found = 0;
    for (auto _ : state) {
        cv::cvtColor(pixels, grey, cv::COLOR_BGRA2GRAY);
        cv::threshold(grey, binary, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
        found = cv::connectedComponents(binary, labels, 8, CV_32S);
        benchmark::DoNotOptimize(labels.data);
    }
    state.counters["components"] = found;
}

BENCHMARK(BM_ICGapTrial)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_cvThresholdComponents)->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("IC gap trial / cv::threshold + cv::connectedComponents: %.2f (aim <= 5)\n",
                reporter.ratio("BM_ICGapTrial/min_time:1.000", "BM_cvThresholdComponents/min_time:1.000"));
    std::printf("  one trial: %.2f ms (aim < 50)\n", reporter.timeOf("BM_ICGapTrial", false));
    benchmark::Shutdown();
    return 0;
}
