// Saving a program of 20,000 objects (doSaveSub: new file, bytes, fsync, rename) against writing
// the same number of bytes with write(2) to a file in the same folder, plain and followed by
// fsync as the save's durability requires. Prints the ratios.
//
// The store asks the free-memory figure before every allocation; the figure is held constant
// here, as the load benchmark does, so that the platform's /proc reading does not count.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "bench/fixed_memory.h"
#include "bench/ratio_reporter.h"
#include "files/files.h"
#include "files/tests/save_generator.h"
#include "model/model.h"
#include "platform/log/debug_log.h"

namespace {

constexpr long kObjects = 20000;

std::filesystem::path gFolder;
FSSpec gSpec{};
std::size_t gBytes = 0;

void fixedMemory() {
    q7n::bench::fixMemory(std::int64_t(1) << 42);
}

void BM_doSaveSub(benchmark::State& state) {
    for (auto _ : state) {
        upeddata = 1;
        FSSpec spec = gSpec;
        if (doSaveSub(nullptr, &spec, 0) != 1) state.SkipWithError("save failed");
    }
    gBytes = std::filesystem::file_size(gFolder / "bench_program");
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(gBytes));
}
BENCHMARK(BM_doSaveSub)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void writeBytes(benchmark::State& state, bool sync) {
    std::vector<char> buffer(gBytes, 'x');
    const auto path = gFolder / "bench_write";
    for (auto _ : state) {
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        std::size_t done = 0;
        while (done < buffer.size()) {
            const ssize_t n = write(fd, buffer.data() + done, buffer.size() - done);
            if (n <= 0) break;
            done += std::size_t(n);
        }
        if (sync) fsync(fd);
        close(fd);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(buffer.size()));
}
void BM_write(benchmark::State& state) {
    writeBytes(state, false);
}
void BM_writeFsync(benchmark::State& state) {
    writeBytes(state, true);
}
BENCHMARK(BM_write)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_writeFsync)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char** argv) {
    gFolder = std::filesystem::temp_directory_path() / ("q7n_save_bench_" + std::to_string(getpid()));
    std::filesystem::create_directories(gFolder);
    setenv("Q7N_ROOT", gFolder.c_str(), 1);
    fixedMemory();
    q7n::test::generateProgram(kObjects);
    q7n::fm::makeSpec(gFolder / "bench_program", &gSpec);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const double save = reporter.timeOf("BM_doSaveSub");
    const double plain = reporter.timeOf("BM_write");
    const double synced = reporter.timeOf("BM_writeFsync");
    if (save > 0 && plain > 0 && synced > 0) {
        std::printf("file %zu bytes, %ld objects\n", gBytes, kObjects);
        std::printf("doSaveSub / write ratio: %.2f (write(2) alone), %.2f (write(2) and fsync)\n",
                    save / plain, save / synced);
        const double saveCpu = reporter.timeOf("BM_doSaveSub", true);
        const double syncedCpu = reporter.timeOf("BM_writeFsync", true);
        if (syncedCpu > 0)
            std::printf(
                "doSaveSub / (write(2) and fsync) in processor time: %.2f (the wait for the disk left out)\n",
                saveCpu / syncedCpu);
    }
    for (long s = 0; s < 3; ++s) {
        SideScope scope(s);
        clearObjHiSpeed();
    }
    Debug_Close();
    std::filesystem::remove_all(gFolder);
    return 0;
}
