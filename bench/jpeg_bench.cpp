// JPEG of a 5 MP (2448 x 2048) 32-bit world against libjpeg-turbo called plainly on the same
// pixels in B, G, R order (as a vision library's codec calls it), in one run:
//  - IJG_GWorld2jpeg at quality 75 against the library's compression at quality 75;
//  - Jpeg2Gworld into a 32-bit world against the library's decompression of the same JPEG data.
// The ratios (ours / the library's) are printed after the table.
#include <benchmark/benchmark.h>

#include "bench/board_picture.h"
#include "bench/library_codecs.h"
#include "bench/ratio_reporter.h"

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

// Built on first use and then shared, so the two encoders compress the same picture. The
// benchmarks fetch it ahead of their loops, which keeps its construction out of the timing.
q7n::bench::BoardPicture& picture() {
    static q7n::bench::BoardPicture p(kWidth, kHeight);
    return p;
}

// Encodes the picture once and keeps the bytes, so both decoders work on identical data.
const std::vector<UInt8>& jpegData() {
    static const std::vector<UInt8> data = [] {
        UInt32 length = 0;
        Ptr jpeg = IJG_GWorld2jpeg(picture().world, kFrame, 75, &length);
        // The bytes have to be copied out before DisposePtr releases the block they lie in.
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
        // The caller owns the returned block. Freeing it in each pass keeps memory use level over
        // many iterations and counts the release in the time.
        DisposePtr(jpeg);
    }
}

void BM_libjpegEncode(benchmark::State& state) {
    q7n::bench::BoardPicture& p = picture();
    for (auto _ : state) {
        // The vector is freed at the end of each pass, the counterpart of DisposePtr in
        // BM_IJG_GWorld2jpeg.
        const std::vector<std::uint8_t> out = q7n::bench::libjpegEncode(p.bgr, 75);
        benchmark::DoNotOptimize(out.data());
    }
}

void BM_Jpeg2Gworld(benchmark::State& state) {
    const auto& data = jpegData();
    for (auto _ : state) {
        // Each pass starts from a null pointer and disposes of the world it received, so no world
        // is carried over to the next pass.
        GWorldPtr out = nullptr;
        Jpeg2Gworld(data.data(), long(data.size()), &out, 32);
        benchmark::DoNotOptimize(out);
        DisposeGWorld(out);
    }
}

void BM_libjpegDecode(benchmark::State& state) {
    const auto& data = jpegData();
    for (auto _ : state) {
        // out goes out of scope in each pass, as the world is disposed of in BM_Jpeg2Gworld.
        cv::Mat out = q7n::bench::libjpegDecode(data);
        benchmark::DoNotOptimize(out.data);
    }
}

// The names looked up in main must carry the suffix that MinTime(2.0) produces, "/min_time:2.000".
BENCHMARK(BM_IJG_GWorld2jpeg)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_libjpegEncode)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Jpeg2Gworld)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_libjpegDecode)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Gives our time over the reference time: 30 ms against 25 ms is 1.20. If either benchmark
    // didn't run, for example because of a command-line filter, or the reference time is zero, the
    // result is 0.0, so a printed 0.00 means "not measured".
    auto ratio = [&](const char* ours, const char* ref) {
        auto a = reporter.times.find(ours), b = reporter.times.find(ref);
        return (a != reporter.times.end() && b != reporter.times.end() && b->second > 0)
                   ? a->second / b->second
                   : 0.0;
    };
    // If the decoding benchmarks were filtered out, this call is the one that encodes the picture.
    std::printf("JPEG data: %zu bytes of a %d x %d 32-bit world at quality 75\n", jpegData().size(), kWidth,
                kHeight);
    std::printf("IJG_GWorld2jpeg / libjpeg compression:   %.2f (aim <= 1.3)\n",
                ratio("BM_IJG_GWorld2jpeg/min_time:2.000", "BM_libjpegEncode/min_time:2.000"));
    std::printf("Jpeg2Gworld / libjpeg decompression:     %.2f (aim <= 1.3)\n",
                ratio("BM_Jpeg2Gworld/min_time:2.000", "BM_libjpegDecode/min_time:2.000"));
    benchmark::Shutdown();
    return 0;
}
