// Assembling a 20,000 × 20,000 file-backed whole-board map of 500 × 500 frames (40 × 40 fields,
// 16-bit pixels, 800 MB): through the staging area written in 20 MiB pieces against a write of
// every frame row into the same file. The file lies in the temporary folder and is deleted after
// each run. The ratio (direct / staged) is printed after the table; aim: at least 3.
#include <benchmark/benchmark.h>

#include "bench/ratio_reporter.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "editor/globalview/map_staging.h"
#include "editor/globalview/vr_screen.h"
#include "platform/toolbox/file_manager.h"

namespace {

namespace fs = std::filesystem;
using q7n::globalview::MapStaging;

constexpr std::int64_t kFrame = 500, kFields = 40;
constexpr std::int64_t kWidth = kFrame * kFields, kHeight = kFrame * kFields;
constexpr std::int64_t kRowBytes = (kWidth * 2 + 15) & ~std::int64_t(15);

void assemble(benchmark::State& state, bool staging) {
    const fs::path file =
        fs::temp_directory_path() / ("q7n-map-bench-" + std::to_string(::getpid()) + "_vs1");
    std::vector<std::uint16_t> row(kFrame);
    for (auto _ : state) {
        FSSpec spec{};
        q7n::fm::makeSpec(file, &spec);
        gIsBig = true;
        gBigFileSize = q7n::globalview::kMapDataOffset + kRowBytes * kHeight;
        if (OpenBigFile(&spec) != noErr) {
            state.SkipWithError("the map file cannot be made");
            break;
        }
        {
            MapStaging rows(gGVTempRef, kRowBytes, kHeight, staging);
            for (std::int64_t n = 0; n < kFields; ++n)
                for (std::int64_t i = 0; i < kFields; ++i) {
                    // The first field is the map's bottom-right corner.
                    const std::int64_t top = kHeight - (n + 1) * kFrame, left = kWidth - (i + 1) * kFrame;
                    for (std::int64_t y = 0; y < kFrame; ++y) {
                        row[0] = std::uint16_t(n * kFields + i);
                        rows.putRow(top + y, left, row.data(), row.size() * 2);
                    }
                }
            rows.finish();
        }
        FSClose(gGVTempRef);
        gGVTempRef = 0;
        std::error_code ec;
        fs::remove(file, ec);
    }
    gIsBig = false;
    gBigFileSize = 0;
}

void BM_mapThroughStaging(benchmark::State& state) {
    assemble(state, true);
}

void BM_mapRowByRow(benchmark::State& state) {
    assemble(state, false);
}

BENCHMARK(BM_mapThroughStaging)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_mapRowByRow)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("row by row / through the staging area: %.2f (aim >= 3)\n",
                reporter.ratio("BM_mapRowByRow/iterations:2", "BM_mapThroughStaging/iterations:2"));
    benchmark::Shutdown();
    return 0;
}
