// Review pictures: 100 MakeSimpleWorldPtr pictures of a 640 x 480 32-bit live view at quality 75,
// against the same composition in OpenCV on the same pixels (a black canvas of 765 x 480, the view
// put in by cv::resize, the strip set white, libjpeg-turbo's plain encoding at quality 75), in one run:
//  - the view at full size (no object);
//  - the view shrunk to 520 x 390 beside a wide object.
// The ratios (ours / OpenCV) are printed after the table.
#include <benchmark/benchmark.h>

#include "bench/board_picture.h"
#include "bench/library_codecs.h"
#include "bench/ratio_reporter.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

#include "imaging/pixels/live_view_worlds.h"
#include "inspection/results/result_pictures.h"
#include "inspection/view_zoom.h"
#include "model/objects/obj_record.h"
#include "platform/cocoa/small_controls.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/quickdraw.h"

namespace {

constexpr short kWidth = 640;
constexpr short kHeight = 480;
constexpr int kPictures = 100;
const Rect kView{0, 0, kHeight, kWidth};

q7n::bench::BoardPicture& liveView() {
    static q7n::bench::BoardPicture v(kWidth, kHeight);
    return v;
}

// A wide object: 400 of the 640 pixels.
OBJ** wideObject() {
    static OBJ** obj = [] {
        auto** o = reinterpret_cast<OBJ**>(NewHandleClear(kObjBaseSize));
        (**o).rect = Rect{100, 100, 150, 500};
        return o;
    }();
    return obj;
}

void BM_MakeSimpleWorldPtr(benchmark::State& state) {
    q7n::bench::BoardPicture& v = liveView();
    OBJ** obj = state.range(0) ? wideObject() : nullptr;
    for (auto _ : state) {
        for (int i = 0; i < kPictures; ++i) {
            unsigned long length = 0;
            char name[256];
            Ptr jpeg = MakeSimpleWorldPtr(obj, v.world, kView, nullptr, &length, name, 0);
            benchmark::DoNotOptimize(std::as_const(jpeg));
            DisposePtr(jpeg);
        }
    }
}

void BM_cvResizeLibjpeg(benchmark::State& state) {
    q7n::bench::BoardPicture& v = liveView();
    const bool wide = state.range(0) != 0;
    const cv::Rect content = wide ? cv::Rect(0, 45, 520, 390) : cv::Rect(0, 0, kWidth, kHeight);
    const cv::Rect strip = wide ? cv::Rect(525, 0, 240, kHeight) : cv::Rect(645, 0, 120, kHeight);
    for (auto _ : state) {
        for (int i = 0; i < kPictures; ++i) {
            cv::Mat canvas(kHeight, kWidth + 125, CV_8UC3, cv::Scalar(0, 0, 0));
            cv::Mat roi = canvas(content);
            cv::resize(v.bgr, roi, content.size(), 0, 0, cv::INTER_NEAREST);
            canvas(strip).setTo(cv::Scalar(255, 255, 255));
            const std::vector<std::uint8_t> out = q7n::bench::libjpegEncode(canvas, 75);
            benchmark::DoNotOptimize(out.data());
        }
    }
}

BENCHMARK(BM_MakeSimpleWorldPtr)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_cvResizeLibjpeg)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char** argv) {
    ::tvRect = kView;
    gNowDZoom2 = 0;
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("%d pictures of a %d x %d live view at quality 75 per iteration\n", kPictures, kWidth,
                kHeight);
    std::printf(
        "MakeSimpleWorldPtr / cv::resize + libjpeg, whole view:  %.2f (aim <= 1.5)\n",
        reporter.ratio("BM_MakeSimpleWorldPtr/0/min_time:2.000", "BM_cvResizeLibjpeg/0/min_time:2.000"));
    std::printf(
        "MakeSimpleWorldPtr / cv::resize + libjpeg, wide object: %.2f (aim <= 1.5)\n",
        reporter.ratio("BM_MakeSimpleWorldPtr/1/min_time:2.000", "BM_cvResizeLibjpeg/1/min_time:2.000"));
    benchmark::Shutdown();
    return 0;
}
