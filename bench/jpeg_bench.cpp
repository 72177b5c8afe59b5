// JPEG of a 5 MP (2448 x 2048) 32-bit world against OpenCV's codec calls on the same pixels, in one
// run:
//  - IJG_GWorld2jpeg at quality 75 against cv::imencode(".jpg") of a three-channel image at
//    quality 75;
//  - Jpeg2Gworld into a 32-bit world against cv::imdecode (colour) of the same JPEG data.
// The ratios (ours / OpenCV) are printed after the table.
#include <benchmark/benchmark.h>

#include "bench/ratio_reporter.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "imaging/formats/jpeg_memory.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/quickdraw.h"

namespace {

constexpr short kWidth = 2448;
constexpr short kHeight = 2048;
const Rect kFrame{0, 0, kHeight, kWidth};

// A board-like picture: smooth shading, pads and tracks with sharp edges, a little noise.
struct Picture {
    GWorldPtr world = nullptr;
    cv::Mat bgr;
    Picture() {
        NewGWorld(&world, 32, &kFrame, nullptr, nullptr, 0);
        PixMapHandle pm = GetGWorldPixMap(world);
        auto* base = reinterpret_cast<UInt8*>(GetPixBaseAddr(pm));
        const long rowBytes = GetPixRowBytes(pm);
        bgr.create(kHeight, kWidth, CV_8UC3);
        unsigned noise = 12345;
        for (int y = 0; y < kHeight; ++y) {
            UInt8* p = base + std::ptrdiff_t(y) * rowBytes;
            auto* q = bgr.ptr<UInt8>(y);
            for (int x = 0; x < kWidth; ++x, p += 4, q += 3) {
                noise = noise * 1103515245u + 12345u;
                const int n = int((noise >> 16) & 15) - 8;
                const bool pad = ((x / 37) % 5 == 0) && ((y / 53) % 3 == 0);
                const bool track = (y % 97) < 6;
                int r = 40 + (x * 60) / kWidth + n, g = 110 + (y * 50) / kHeight + n, b = 50 + n;
                if (pad) r = g = b = 200 + n;
                if (track) g = 160 + n;
                p[0] = 0xFF;
                p[1] = UInt8(std::clamp(r, 0, 255));
                p[2] = UInt8(std::clamp(g, 0, 255));
                p[3] = UInt8(std::clamp(b, 0, 255));
                q[0] = p[3];
                q[1] = p[2];
                q[2] = p[1];
            }
        }
    }
    ~Picture() { DisposeGWorld(world); }
};

Picture& picture() {
    static Picture p;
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
    Picture& p = picture();
    for (auto _ : state) {
        UInt32 length = 0;
        Ptr jpeg = IJG_GWorld2jpeg(p.world, kFrame, 75, &length);
        benchmark::DoNotOptimize(jpeg);
        DisposePtr(jpeg);
    }
}

void BM_cvImencode(benchmark::State& state) {
    Picture& p = picture();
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
