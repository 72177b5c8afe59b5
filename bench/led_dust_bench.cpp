// Dust by averaging on a 400 x 300 LED package picture (a 320 x 240 lit body on its base, camera
// noise, three dust specks): dustDetectByAverage against the per-pixel core it is built on in
// OpenCV, cv::absdiff of shot and average, cv::subtract of the edge mask and cv::threshold, all on
// the same four-channel pictures and one thread. Both sides restore the shot from a pristine copy
// every iteration, since ours paints into it. The ratio (ours / OpenCV) is printed after the run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "bench/ratio_reporter.h"
#include "checks/led/led_dust.h"
#include "checks/led/led_settings.h"

namespace {

// Both benchmarks draw on one generated scene, built on the first call of scene() before timing
// starts and then kept. Each round first copies the noisy shot over the shared work picture P, so
// neither side depends on what the previous round left there. The vImage and cv::Mat views address
// the same bytes, laid out as alpha, red, green, blue. After the run main divides the two times by
// benchmark name.
constexpr int kW = 400, kH = 300;
constexpr Rect kBody{30, 40, 270, 360};

// Keep bytes declared before b: members are initialised in that order and b takes its pointer from
// bytes. A copied Picture would have its b still pointing at the source's pixels, so pass pictures
// by reference.
struct Picture {
    std::vector<UInt8> bytes = std::vector<UInt8>(std::size_t(kW) * kH * 4, 0);
    vImage_Buffer b{bytes.data(), kH, kW, std::size_t(kW) * 4};
    UInt8* at(int x, int y) { return bytes.data() + (std::size_t(y) * kW + std::size_t(x)) * 4; }
    void put(int x, int y, double r, double g, double bl) {
        // Clamping after rounding makes noise outside 0 to 255 saturate instead of wrapping: -2.4
        // becomes 0.
        auto c = [](double v) { return UInt8(std::clamp(std::lround(v), 0L, 255L)); };
        UInt8* p = at(x, y);
        p[0] = 255, p[1] = c(r), p[2] = c(g), p[3] = c(bl);
    }
    cv::Mat mat() { return cv::Mat(kH, kW, CV_8UC4, bytes.data(), std::size_t(kW) * 4); }
};

bool inside(Rect r, int x, int y) {
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

struct Scene {
    Picture A, E, L, B, shot, P;
    Rect parts[9]{};
    Scene() {
        std::mt19937 rng(5);
        std::normal_distribution<double> n(0.0, 1.5);
        // The base reaches 8 pixels past the body on each side, rows 22 to 277 and columns 32 to
        // 367. Since onBase excludes the body, it marks only the ring around it.
        const Rect base{short(kBody.top - 8), short(kBody.left - 8), short(kBody.bottom + 8),
                        short(kBody.right + 8)};
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const bool body = inside(kBody, x, y), onBase = inside(base, x, y) && !body;
                const double r = body     ? 200
                                 : onBase ? 90
                                          : 40,
                             g = body     ? 180
                                 : onBase ? 90
                                          : 45,
                             bl = body     ? 60
                                  : onBase ? 85
                                           : 35;
                A.put(x, y, r, g, bl);
                E.put(x, y, 3, 3, 3);
                L.put(x, y, body ? 255 : 0, 0, 0);
                B.put(x, y, 0, onBase ? 255 : 0, 0);
                shot.put(x, y, r + n(rng), g + n(rng), bl + n(rng));
            }
        // Centre x, centre y and reach: the squares are 13, 5 and 9 pixels wide, all inside the
        // body.
        const int specks[3][3] = {{100, 100, 6}, {200, 150, 2}, {300, 60, 4}};
        for (const auto& s : specks)
            for (int y = s[1] - s[2]; y <= s[1] + s[2]; ++y)
                for (int x = s[0] - s[2]; x <= s[0] + s[2]; ++x) {
                    UInt8* p = shot.at(x, y);
                    // Blue is only about 60 on the body, so this can go below zero and relies on
                    // the clamp in put.
                    shot.put(x, y, p[1] - 60, p[2] - 60, p[3] - 60);
                }
        // Rect order is top, left, bottom, right. Part 5 ends at the body's top edge, parts 7 and
        // 8 are 10 x 10 squares in its left corners, and the other six stay empty.
        parts[5] = Rect{5, 330, 30, 360};
        parts[7] = Rect{30, 40, 40, 50};
        parts[8] = Rect{260, 40, 270, 50};
    }
};

Scene& scene() {
    static Scene s;
    return s;
}

void BM_Ours_DustDetectByAverage(benchmark::State& st) {
    Scene& s = scene();
    DustFindParam prm{};
    prm.version = 1;
    prm.exDotsMinW = prm.exDotsMinB = 3;
    int32_t n = 0;
    for (auto _ : st) {
        std::memcpy(s.P.bytes.data(), s.shot.bytes.data(), s.shot.bytes.size());
        uint16_t flags = 0;
        n = dustDetectByAverage(s.A.b, s.E.b, s.L.b, s.B.b, &s.P.b, 0, 20, &prm, &flags, s.parts, nullptr,
                                kBody, 0);
        benchmark::DoNotOptimize(n);
    }
    st.counters["ng"] = double(n);
}

void BM_OpenCV_AbsdiffSubtractThreshold(benchmark::State& st) {
    Scene& s = scene();
    const cv::Mat a = s.A.mat(), e = s.E.mat(), shot = s.shot.mat();
    cv::Mat p = s.P.mat(), d, t;
    for (auto _ : st) {
        // The size and type already match, so copyTo fills P's own buffer and allocates nothing.
        shot.copyTo(p);
        cv::absdiff(a, p, d);
        // Subtraction saturates at 0, which also removes alpha: 0 difference less 255 stays 0.
        cv::subtract(d, e, d);
        // THRESH_BINARY keeps values above 19, so 20 is the first to pass. A speck gives about 60
        // - 3 = 57 and passes; noise would have to reach 23.
        cv::threshold(d, t, 19, 255, cv::THRESH_BINARY);
        benchmark::DoNotOptimize(t.data);
    }
}

} // namespace

BENCHMARK(BM_Ours_DustDetectByAverage)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OpenCV_AbsdiffSubtractThreshold)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    // Set before any benchmark runs, so that OpenCV does not spread its side over several threads.
    cv::setNumThreads(1);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("dustDetectByAverage / cv::absdiff + cv::subtract + cv::threshold:   %.2f (aim <= 2)\n",
                reporter.ratio("BM_Ours_DustDetectByAverage", "BM_OpenCV_AbsdiffSubtractThreshold"));
    benchmark::Shutdown();
    return 0;
}
