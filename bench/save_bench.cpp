// Saving a program of 20,000 objects (doSaveSub: new file, bytes, fsync, rename over the old file,
// the old file's blocks let go on a thread) against writing the same bytes with write(2) in the
// same folder: plain into one file, and like for like, the way the save must for its durability (a
// new file beside the target, its bytes, fsync, rename over the target, fsync of the folder, the
// replaced file closed on a thread). Prints the ratios; the saved file is checked to hold the
// bytes of the first save after the run.
//
// The store asks the free-memory figure before every allocation; the figure is held constant
// here, as the load benchmark does, so that the platform's /proc reading does not count.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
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

std::vector<char> fileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The bytes of the first save: every save of the unchanged program writes them again.
std::vector<char> gFirstSave;

void BM_doSaveSub(benchmark::State& state) {
    for (auto _ : state) {
        upeddata = 1;
        FSSpec spec = gSpec;
        if (doSaveSub(nullptr, &spec, 0) != 1) state.SkipWithError("save failed");
        if (gFirstSave.empty()) {
            state.PauseTiming();
            gFirstSave = fileBytes(gFolder / "bench_program");
            state.ResumeTiming();
        }
    }
    gBytes = std::filesystem::file_size(gFolder / "bench_program");
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(gBytes));
}
BENCHMARK(BM_doSaveSub)->Unit(benchmark::kMillisecond)->MinTime(2.0);

bool writeAll(int fd, const std::vector<char>& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) return false;
        done += std::size_t(n);
    }
    return true;
}

// The save's bytes written into one file, truncated and written again at every iteration.
void BM_write(benchmark::State& state) {
    const std::vector<char> bytes = fileBytes(gFolder / "bench_program");
    const auto path = gFolder / "bench_write";
    for (auto _ : state) {
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (!writeAll(fd, bytes)) state.SkipWithError("write failed");
        close(fd);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(bytes.size()));
}
BENCHMARK(BM_write)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The save's bytes saved the way a save must: a new file, its bytes, fsync, the rename over the
// target and the fsync of the folder, the replaced file held open over the rename and closed on a
// thread, so that freeing its blocks is not timed here either.
void BM_newFileFsyncRename(benchmark::State& state) {
    const std::vector<char> bytes = fileBytes(gFolder / "bench_program");
    const auto target = gFolder / "bench_write";
    const auto temp = gFolder / ".bench_write.saving";
    {
        const int fd = open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        writeAll(fd, bytes);
        close(fd);
    }
    for (auto _ : state) {
        const int old = open(target.c_str(), O_RDONLY | O_CLOEXEC);
        const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (!writeAll(fd, bytes) || fsync(fd) != 0) state.SkipWithError("write failed");
        close(fd);
        if (rename(temp.c_str(), target.c_str()) != 0) state.SkipWithError("rename failed");
        const int dir = open(gFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        fsync(dir);
        close(dir);
        if (old >= 0) std::thread([old] { close(old); }).detach();
    }
    if (fileBytes(target) != bytes) state.SkipWithError("the renamed file lost bytes");
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(bytes.size()));
}
BENCHMARK(BM_newFileFsyncRename)->Unit(benchmark::kMillisecond)->MinTime(2.0);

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
    const double synced = reporter.timeOf("BM_newFileFsyncRename");
    if (save > 0 && plain > 0 && synced > 0) {
        std::printf("file %zu bytes, %ld objects\n", gBytes, kObjects);
        std::printf(
            "doSaveSub / write ratio: %.2f (write(2) into one file), %.2f (new file, fsync, rename, the "
            "old file let go on a thread: like for like, aim <= 1.3)\n",
            save / plain, save / synced);
        const double saveCpu = reporter.timeOf("BM_doSaveSub", true);
        const double syncedCpu = reporter.timeOf("BM_newFileFsyncRename", true);
        if (syncedCpu > 0)
            std::printf(
                "doSaveSub / (new file, fsync, rename) in processor time: %.2f (the wait for the disk left "
                "out)\n",
                saveCpu / syncedCpu);
        // Every save stamps its date and counts its revision in the program's table: six bytes.
        const std::vector<char> last = fileBytes(gFolder / "bench_program");
        long differing = 0;
        for (std::size_t i = 0; i < std::min(last.size(), gFirstSave.size()); ++i)
            differing += last[i] != gFirstSave[i];
        const bool same = !gFirstSave.empty() && last.size() == gFirstSave.size() && differing <= 6;
        std::printf("the last save's file %s the first save's bytes (%ld bytes differ: date and revision)\n",
                    same ? "holds" : "DOES NOT hold", differing);
    }
    for (long s = 0; s < 3; ++s) {
        SideScope scope(s);
        clearObjHiSpeed();
    }
    Debug_Close();
    std::filesystem::remove_all(gFolder);
    return 0;
}
