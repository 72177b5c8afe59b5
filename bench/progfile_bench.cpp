// Loading a program of 20,000 board objects (each with a picture and its information record)
// against reading the same file's bytes with read(2). Prints the ratio of the two.
//
// The store asks the free-memory figure before every allocation; by default that figure reads
// the process's size from /proc, which is the platform's cost, not the loader's. The first pair
// holds the resident size constant, the second uses /proc as the running system does.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>
#include <vector>

#include "files/files.h"
#include "model/model.h"
#include "platform/log/debug_log.h"
#include "platform/system/memory_budget.h"

namespace {

constexpr long kObjects = 20000;

std::filesystem::path gFolder;
std::filesystem::path gPath;
FSSpec gSpec{};
double gLoadSeconds[2] = {0, 0};
double gReadSeconds = 0;

void fixedMemory(bool fixed) {
    if (!fixed) {
        q7n::memory::setMemorySource(nullptr);
        q7n::memory::setBudget(0);
        return;
    }
    constexpr std::int64_t kBudget = std::int64_t(1) << 42;
    q7n::memory::setBudget(kBudget);
    q7n::memory::setMemorySource(
        [] { return std::optional<q7n::memory::ProcessMemory>(q7n::memory::ProcessMemory{}); });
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
        Handle pic = NewHandleClear(200);
        Rect frame{0, 0, 20, 30};
        std::memcpy(*pic + 2, &frame, sizeof frame);
        addPic(o, reinterpret_cast<PicHandle>(pic));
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
    const bool fixed = state.range(0) != 0;
    fixedMemory(fixed);
    double total = 0;
    for (auto _ : state) {
        FSSpec spec = gSpec;
        const auto t0 = std::chrono::steady_clock::now();
        doLoad(nullptr, &spec);
        const auto t1 = std::chrono::steady_clock::now();
        total += std::chrono::duration<double>(t1 - t0).count();
        state.PauseTiming();
        if (countObj(kSideA) != kObjects) state.SkipWithError("program not loaded");
        clearProgram();
        state.ResumeTiming();
    }
    gLoadSeconds[fixed ? 0 : 1] = total / double(state.iterations());
    state.SetBytesProcessed(std::int64_t(state.iterations()) *
                            std::int64_t(std::filesystem::file_size(gPath)));
}
BENCHMARK(BM_doLoad)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_read(benchmark::State& state) {
    std::vector<char> buffer(std::filesystem::file_size(gPath));
    double total = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        const int fd = open(gPath.c_str(), O_RDONLY);
        std::size_t got = 0;
        while (got < buffer.size()) {
            const ssize_t n = read(fd, buffer.data() + got, buffer.size() - got);
            if (n <= 0) break;
            got += std::size_t(n);
        }
        close(fd);
        benchmark::DoNotOptimize(buffer.data());
        const auto t1 = std::chrono::steady_clock::now();
        total += std::chrono::duration<double>(t1 - t0).count();
    }
    gReadSeconds = total / double(state.iterations());
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(buffer.size()));
}
BENCHMARK(BM_read)->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace

int main(int argc, char** argv) {
    makeProgramFile();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (gReadSeconds > 0) {
        std::printf("file %ld bytes, %ld objects\n", long(std::filesystem::file_size(gPath)), kObjects);
        std::printf(
            "doLoad / read ratio: %.2f (free-memory figure held), %.2f (free-memory figure from /proc)\n",
            gLoadSeconds[0] / gReadSeconds, gLoadSeconds[1] / gReadSeconds);
    }
    Debug_Close();
    std::filesystem::remove_all(gFolder);
    return 0;
}
