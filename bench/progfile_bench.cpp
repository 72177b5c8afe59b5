// Loading a program of 20,000 board objects (each with a picture and its information record)
// against reading the same file's bytes with read(2). Prints the ratio of the two, from the
// medians of the repetitions when the run repeats.
//
// The store asks the free-memory figure before every allocation; by default that figure reads
// the process's size from /proc, which is the platform's cost, not the loader's. The first pair
// holds the resident size constant, the second uses /proc as the running system does.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <span>
#include <unistd.h>

#include "bench/fixed_memory.h"
#include "bench/ratio_reporter.h"
#include "files/files.h"
#include "files/tests/save_generator.h"
#include "model/model.h"
#include "platform/log/debug_log.h"

namespace {

constexpr long kObjects = 20000;

std::filesystem::path gFolder;
std::filesystem::path gPath;
FSSpec gSpec{};

void fixedMemory(bool fixed) {
    if (fixed)
        q7n::bench::fixMemory(std::int64_t(1) << 42);
    else
        q7n::bench::releaseMemory();
}

void clearProgram() {
    for (long s = 0; s < 3; ++s) {
        SideScope scope(s);
        clearObjHiSpeed();
    }
}

void makeProgramFile() {
    gFolder = std::filesystem::temp_directory_path() / ("q7n_progfile_bench_" + std::to_string(getpid()));
    std::filesystem::create_directories(gFolder);
    setenv("Q7N_ROOT", gFolder.c_str(), 1);
    fixedMemory(true);
    OBJ** tail = nullptr;
    for (long i = 0; i < kObjects; ++i) {
        OBJ** o = appendObj(tail);
        (**o).stampNo = SInt16(i % 500 + 1);
        (**o).rect = Rect{SInt16(i % 1000), SInt16(i % 700), SInt16(i % 1000 + 20), SInt16(i % 700 + 30)};
        (**o).moveX = i * 10;
        // A picture as the codec leaves one (its size word set): the load keeps it.
        addPic(o, q7n::test::gen::picture(200, std::uint32_t(i)));
        clearInfo(o);
        setObjNumber(o, i);
        tail = o;
    }
    updatePrevious();
    gPath = gFolder / "bench_program";
    q7n::fm::makeSpec(gPath, &gSpec);
    q7n::fm::makeSpec(gPath, &gSpec);
    q7n::files::writeProgramFile(gSpec);
    clearProgram();
}

void BM_doLoad(benchmark::State& state) {
    fixedMemory(state.range(0) != 0);
    for (auto _ : state) {
        FSSpec spec = gSpec;
        doLoad(nullptr, &spec);
        state.PauseTiming();
        OBJ** first = getHeadObjSide(kSideA);
        if (countObj(kSideA) != kObjects) state.SkipWithError("program not loaded");
        if (!first || (**first).picNum != 1) state.SkipWithError("pictures dropped by the load");
        clearProgram();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) *
                            std::int64_t(std::filesystem::file_size(gPath)));
}
BENCHMARK(BM_doLoad)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// The bytes of the file read into a page-aligned buffer. The kernel copies into a buffer that
// starts 16 bytes past a cache line at less than half the speed (6.4 against 2.7 ms here), and
// where the allocator put a plain vector decided which of the two the ratio was taken against.
void BM_read(benchmark::State& state) {
    constexpr std::size_t kPage = 4096;
    const std::size_t size = std::filesystem::file_size(gPath);
    const std::unique_ptr<char, decltype(&std::free)> storage(
        static_cast<char*>(std::aligned_alloc(kPage, (size + kPage - 1) / kPage * kPage)), &std::free);
    if (!storage) {
        state.SkipWithError("no memory for the file's bytes");
        return;
    }
    const std::span<char> buffer(storage.get(), size);
    std::memset(buffer.data(), 0, buffer.size());
    for (auto _ : state) {
        const int fd = open(gPath.c_str(), O_RDONLY);
        std::size_t got = 0;
        while (got < buffer.size()) {
            const ssize_t n = read(fd, buffer.data() + got, buffer.size() - got);
            if (n <= 0) break;
            got += std::size_t(n);
        }
        close(fd);
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(buffer.size()));
}
BENCHMARK(BM_read)->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace

int main(int argc, char** argv) {
    makeProgramFile();
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const double held = reporter.timeOf("BM_doLoad/1");
    const double proc = reporter.timeOf("BM_doLoad/0");
    const double read = reporter.timeOf("BM_read");
    const double heldCpu = reporter.timeOf("BM_doLoad/1", true);
    const double procCpu = reporter.timeOf("BM_doLoad/0", true);
    const double readCpu = reporter.timeOf("BM_read", true);
    if (read > 0 && readCpu > 0) {
        std::printf("file %ld bytes, %ld objects\n", long(std::filesystem::file_size(gPath)), kObjects);
        std::printf(
            "doLoad / read ratio: %.2f (free-memory figure held), %.2f (free-memory figure from /proc)\n",
            held / read, proc / read);
        std::printf("doLoad / read ratio in processor time: %.2f (held), %.2f (from /proc)\n",
                    heldCpu / readCpu, procCpu / readCpu);
    }
    Debug_Close();
    std::filesystem::remove_all(gFolder);
    return 0;
}
