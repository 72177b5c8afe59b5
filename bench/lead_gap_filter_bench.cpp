// The third-version lead filter against the nearest OpenCV operators, on one 400 x 40 32-bit lead
// row with 20 leads, in one run:
//  - ICLeadGap3::Filtering (profile of the red brightness per column, smoothing, redraw of the
//    clean lead pattern, the lead list) against cv::threshold of the red plane followed by
//    cv::connectedComponentsWithStats, which finds the same bright leads as blobs.
// The filter redraws the row it reads, so every round starts from a fresh copy of the picture; the
// OpenCV side copies the same bytes first, so both sides pay for the copy. The ratio (ours /
// OpenCV) is printed after the run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "bench/ratio_reporter.h"
#include "checks/chip/lead_gap.h"
#include "model/objects/obj_record.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/quickdraw.h"

namespace {

constexpr short kW = 400, kH = 40;
constexpr int kLeads = 20;
const Rect kRow{0, 0, kH, kW};

// Bright leads 12 pixels wide on a 20-pixel pitch over a dark board, with noise.
GWorldPtr leadRowWorld() {
    GWorldPtr w = nullptr;
    if (NewGWorld(&w, 32, &kRow, nullptr, nullptr, 0) != noErr) std::abort();
    PixMapHandle pm = GetGWorldPixMap(w);
    std::mt19937 rng(7);
    for (int v = 0; v < kH; ++v) {
        auto* p =
            reinterpret_cast<std::uint8_t*>(GetPixBaseAddr(pm)) + std::ptrdiff_t(v) * GetPixRowBytes(pm);
        for (int h = 0; h < kW; ++h, p += 4) {
            const bool lead = h % (kW / kLeads) >= 4 && h % (kW / kLeads) < 16;
            const int base = lead ? 210 : 40;
            p[0] = 255;
            for (int c = 1; c < 4; ++c) p[c] = std::uint8_t(base + int(rng() % 7) - 3);
        }
    }
    return w;
}

void copyPixels(GWorldPtr from, GWorldPtr to) {
    PixMapHandle a = GetGWorldPixMap(from), b = GetGWorldPixMap(to);
    std::memcpy(GetPixBaseAddr(b), GetPixBaseAddr(a), std::size_t(GetPixRowBytes(a)) * kH);
}

void BM_Ours_LeadFilter(benchmark::State& s) {
    GWorldPtr picture = leadRowWorld();
    GWorldPtr work = leadRowWorld();
    Handle h = NewHandleClear(kObjBaseSize);
    OBJ** obj = reinterpret_cast<OBJ**>(h);
    (**obj).kind = kKindICGAP;
    Rect r = kRow;
    long leads = 0;
    for (auto _ : s) {
        copyPixels(picture, work);
        ICLeadGap3 gap;
        leads = gap.Filtering(work, obj, &r);
        benchmark::DoNotOptimize(leads);
    }
    if (leads != kLeads) s.SkipWithError("the filter did not find every lead");
    DisposeHandle(h);
    DisposeGWorld(work);
    DisposeGWorld(picture);
}

void BM_OpenCV_ThresholdComponents(benchmark::State& s) {
    GWorldPtr picture = leadRowWorld();
    PixMapHandle pm = GetGWorldPixMap(picture);
    const cv::Mat argb(kH, kW, CV_8UC4, GetPixBaseAddr(pm), std::size_t(GetPixRowBytes(pm)));
    cv::Mat copy, red, binary, labels, stats, centroids;
    int found = 0;
    for (auto _ : s) {
        argb.copyTo(copy);
        cv::extractChannel(copy, red, 1);
        cv::threshold(red, binary, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
        found = cv::connectedComponentsWithStats(binary, labels, stats, centroids, 4) - 1;
        benchmark::DoNotOptimize(found);
    }
    if (found != kLeads) s.SkipWithError("OpenCV did not find every lead");
    DisposeGWorld(picture);
}

} // namespace

BENCHMARK(BM_Ours_LeadFilter)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OpenCV_ThresholdComponents)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    cv::setNumThreads(1);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("ICLeadGap3::Filtering / cv::threshold + connectedComponentsWithStats: %.2f (aim <= 3)\n",
                reporter.ratio("BM_Ours_LeadFilter", "BM_OpenCV_ThresholdComponents"));
    benchmark::Shutdown();
    return 0;
}
