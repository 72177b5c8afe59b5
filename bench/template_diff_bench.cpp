// The template searches and the IC image operations against the nearest OpenCV operators, in one
// run (both sides on one thread):
//  - cvVecFind16 of a 64 x 64 picture over a whole 2592 x 1944 (5 MP) 16-bit world, which searches
//    reduced copies and refines at full size, against cv::matchTemplate(TM_CCOEFF_NORMED) +
//    cv::minMaxLoc over the same image at full size (3-channel 8-bit);
//  - FindImage_SSE of a 64 x 64 picture searched +-32 pixels in a 16-bit world against
//    cv::matchTemplate(TM_SQDIFF) + cv::minMaxLoc of the same picture over the same 128 x 128 area;
//  - OtsuThreshold of a 2048 x 2048 ARGB buffer against cv::threshold(THRESH_OTSU) of its grey;
//  - vImageRotate90 (a quarter turn into a new buffer) of a 1600 x 1200 ARGB buffer against
//    cv::rotate into a new matrix.
// Ratios (ours / OpenCV) are printed after the run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "bench/ratio_reporter.h"
#include "checks/matching/ic_image_ops.h"
#include "checks/matching/template_diff.h"
#include "imaging/imaging.h"
#include "platform/system/system_globals.h"
#include "platform/toolbox/memory.h"

namespace {

// A 16-bit world of 4 x 4 blocks of random colours (texture that survives a reduction).
GWorldPtr tdbWorld(short w, short h, unsigned seed) {
    GWorldPtr world = nullptr;
    const Rect bounds{0, 0, h, w};
    if (NewGWorld(&world, 16, &bounds, nullptr, nullptr, 0) != noErr) std::abort();
    PixMapHandle pm = GetGWorldPixMap(world);
    std::mt19937 rng(seed);
    std::vector<UInt16> blocks(std::size_t(w / 4 + 1));
    for (int v = 0; v < h; ++v) {
        if (v % 4 == 0)
            for (UInt16& b : blocks) b = UInt16(rng() & 0x7FFF);
        for (int x = 0; x < w; ++x) store16(pixelAddress(pm, x, v), blocks[std::size_t(x / 4)]);
    }
    return world;
}

// The 5-bit channels of a 16-bit world's rectangle, scaled to 8 bits, as a 3-channel image.
cv::Mat tdbChannels(GWorldPtr w, Rect r) {
    PixMapHandle pm = GetGWorldPixMap(w);
    cv::Mat out(r.bottom - r.top, r.right - r.left, CV_8UC3);
    for (int v = r.top; v < r.bottom; ++v)
        for (int h = r.left; h < r.right; ++h) {
            const UInt16 p = load16(pixelAddress(pm, h, v));
            out.at<cv::Vec3b>(v - r.top, h - r.left) =
                cv::Vec3b(UInt8((p & 31) << 3), UInt8((p >> 5 & 31) << 3), UInt8((p >> 10 & 31) << 3));
        }
    return out;
}

// The image holds the picture (dh, dv) away from the pattern's own place.
struct TdbSearch {
    TdbSearch(short w, short h, Rect p, int dh, int dv)
        : image(tdbWorld(w, h, 1)), picture(tdbWorld(w, h, 2)), pattern(p) {
        PixMapHandle ip = GetGWorldPixMap(image), pp = GetGWorldPixMap(picture);
        for (int v = pattern.top; v < pattern.bottom; ++v)
            for (int x = pattern.left; x < pattern.right; ++x)
                std::memcpy(pixelAddress(ip, x + dh, v + dv), pixelAddress(pp, x, v), 2);
    }
    ~TdbSearch() {
        DisposeGWorld(image);
        DisposeGWorld(picture);
    }
    GWorldPtr image, picture;
    Rect pattern;
};

constexpr short kFiveW = 2592, kFiveH = 1944;
const Rect kFivePattern{900, 1200, 964, 1264};
constexpr int kFiveDh = 37, kFiveDv = -23;

void BM_Ours_CvVecFind16(benchmark::State& s) {
    TdbSearch f(kFiveW, kFiveH, kFivePattern, kFiveDh, kFiveDv);
    GWorldPtr list[] = {f.picture, nullptr};
    for (auto _ : s) {
        Rect area{0, 0, kFiveH, kFiveW}, pattern = f.pattern;
        Point offset{0, 0};
        short best = 0;
        benchmark::DoNotOptimize(cvVecFind16(f.image, list, &area, &pattern, &offset, &best));
        if (offset.h != kFiveDh || offset.v != kFiveDv) s.SkipWithError("cvVecFind16 missed the picture");
    }
}
void BM_OpenCV_MatchTemplateCcoeffNormed(benchmark::State& s) {
    TdbSearch f(kFiveW, kFiveH, kFivePattern, kFiveDh, kFiveDv);
    const cv::Mat image = tdbChannels(f.image, Rect{0, 0, kFiveH, kFiveW}),
                  templ = tdbChannels(f.picture, f.pattern);
    for (auto _ : s) {
        cv::Mat result;
        cv::matchTemplate(image, templ, result, cv::TM_CCOEFF_NORMED);
        double hi;
        cv::Point at;
        cv::minMaxLoc(result, nullptr, &hi, nullptr, &at);
        if (at.x != kFivePattern.left + kFiveDh || at.y != kFivePattern.top + kFiveDv)
            s.SkipWithError("missed");
    }
}

const Rect kNearPattern{600, 800, 664, 864};
constexpr int kNearDh = 11, kNearDv = -7, kReach = 32;

void BM_Ours_FindImageSSE(benchmark::State& s) {
    TdbSearch f(1600, 1200, kNearPattern, kNearDh, kNearDv);
    GWorldPtr list[] = {f.picture};
    OBJ** obj = reinterpret_cast<OBJ**>(NewHandleClear(kObjBaseSize));
    (**obj).searchMargins = UInt16(kReach << 8 | kReach);
    for (auto _ : s) {
        Point offset{0, 0};
        short count = 1;
        benchmark::DoNotOptimize(FindImage_SSE(obj, f.image, list, f.pattern, &offset, &count));
        if (offset.h != kNearDh || offset.v != kNearDv) s.SkipWithError("FindImage_SSE missed the picture");
    }
    DisposeHandle(reinterpret_cast<Handle>(obj));
}
void BM_OpenCV_MatchTemplateSqdiff(benchmark::State& s) {
    TdbSearch f(1600, 1200, kNearPattern, kNearDh, kNearDv);
    const Rect area{short(kNearPattern.top - kReach), short(kNearPattern.left - kReach),
                    short(kNearPattern.bottom + kReach), short(kNearPattern.right + kReach)};
    const cv::Mat image = tdbChannels(f.image, area), templ = tdbChannels(f.picture, f.pattern);
    cv::Mat result;
    for (auto _ : s) {
        cv::matchTemplate(image, templ, result, cv::TM_SQDIFF);
        double lo;
        cv::Point at;
        cv::minMaxLoc(result, &lo, nullptr, &at, nullptr);
        benchmark::DoNotOptimize(at);
    }
}

// An ARGB buffer of two grey populations with noise, and its grey as one channel.
struct TdbGrey {
    explicit TdbGrey(std::size_t n) : grey(int(n), int(n), CV_8UC1) {
        b = vImage_Buffer{std::malloc(n * n * 4), n, n, n * 4};
        std::mt19937 rng(5);
        auto* p = static_cast<UInt8*>(b.data);
        for (std::size_t y = 0; y < n; ++y)
            for (std::size_t x = 0; x < n; ++x, p += 4) {
                const int g = std::clamp(((x / 64 + y / 64) % 2 ? 170 : 70) + int(rng() % 41) - 20, 0, 255);
                p[0] = 255;
                p[1] = p[2] = p[3] = UInt8(g);
                grey.at<UInt8>(int(y), int(x)) = UInt8(g);
            }
    }
    ~TdbGrey() { std::free(b.data); }
    vImage_Buffer b;
    cv::Mat grey;
};

void BM_Ours_OtsuThreshold(benchmark::State& s) {
    TdbGrey g(2048);
    for (auto _ : s) benchmark::DoNotOptimize(OtsuThreshold(&g.b));
}
void BM_OpenCV_ThresholdOtsu(benchmark::State& s) {
    TdbGrey g(2048);
    cv::Mat out;
    for (auto _ : s)
        benchmark::DoNotOptimize(cv::threshold(g.grey, out, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU));
}

void BM_Ours_Rotate90(benchmark::State& s) {
    TdbGrey g(1);
    std::free(g.b.data);
    g.b = vImage_Buffer{std::malloc(1600 * 1200 * 4), 1200, 1600, 1600 * 4};
    std::memset(g.b.data, 0x5A, 1600 * 1200 * 4);
    for (auto _ : s) {
        vImage_Buffer dst;
        vImageRotate90(&g.b, &dst, 0);
        benchmark::DoNotOptimize(dst.data);
        std::free(dst.data);
    }
}
void BM_OpenCV_Rotate(benchmark::State& s) {
    cv::Mat src(1200, 1600, CV_8UC4, cv::Scalar(0x5A, 0x5A, 0x5A, 0x5A));
    for (auto _ : s) {
        cv::Mat dst;
        cv::rotate(src, dst, cv::ROTATE_90_CLOCKWISE);
        benchmark::DoNotOptimize(dst.data);
    }
}

} // namespace

BENCHMARK(BM_Ours_CvVecFind16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCV_MatchTemplateCcoeffNormed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ours_FindImageSSE)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCV_MatchTemplateSqdiff)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ours_OtsuThreshold)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCV_ThresholdOtsu)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ours_Rotate90)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCV_Rotate)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    gHasSSE = detectSSE();
    cv::setNumThreads(1);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("cvVecFind16 / cv::matchTemplate CCOEFF_NORMED (5 MP): %.2f (aim <= 0.5)\n",
                reporter.ratio("BM_Ours_CvVecFind16", "BM_OpenCV_MatchTemplateCcoeffNormed"));
    std::printf("FindImage_SSE / cv::matchTemplate SQDIFF (+-32 px):   %.2f (aim <= 1.0)\n",
                reporter.ratio("BM_Ours_FindImageSSE", "BM_OpenCV_MatchTemplateSqdiff"));
    std::printf("OtsuThreshold / cv::threshold OTSU (2048 x 2048):     %.2f (aim <= 2)\n",
                reporter.ratio("BM_Ours_OtsuThreshold", "BM_OpenCV_ThresholdOtsu"));
    std::printf("vImageRotate90 / cv::rotate (1600 x 1200):            %.2f (aim <= 1.5)\n",
                reporter.ratio("BM_Ours_Rotate90", "BM_OpenCV_Rotate"));
    benchmark::Shutdown();
    return 0;
}
