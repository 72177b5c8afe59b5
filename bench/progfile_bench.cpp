// Loading programs against reading the same file's bytes with read(2), in one run, ratios printed
// from the medians of the repetitions when the run repeats:
//  - 20,000 and 100,000 plain objects (each with a picture and its information record, no groups);
//  - the save generator's programs (stamps, pictures, masks, packs, every 20 objects a group of four
//    whose first member alone holds the group record) of 10,000, 20,000, 40,000 and 100,000 objects:
//    the load repairs every member without a record, and its time per object must stay flat.
// Every load is checked against what the generated program must give: its object count, its
// pictures, and for the grouped programs that on side A every member of a group with a record
// holder holds a byte-equal copy of that record, and no other member holds one.
//
// The store asks the free-memory figure before every allocation; by default that figure reads
// the process's size from /proc, which is the platform's cost, not the loader's. The figure is
// held constant, except for one run of the 20,000-object plain program that uses /proc as the
// running system does.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench/fixed_memory.h"
#include "bench/ratio_reporter.h"
#include "files/files.h"
#include "files/tests/save_generator.h"
#include "model/model.h"
#include "platform/log/debug_log.h"

namespace {

struct Program {
    const char* name;
    long objects;
    bool grouped;
    std::filesystem::path path{};
    FSSpec spec{};
    long boardObjects = 0; // sides A and B
    long holders = 0;      // members of side A that must hold a group record after a load
};

Program gPrograms[] = {
    {"plain", 20000, false},  {"plain", 100000, false}, {"grouped", 10000, true},
    {"grouped", 20000, true}, {"grouped", 40000, true}, {"grouped", 100000, true},
};
constexpr int kPrograms = int(std::size(gPrograms));

std::filesystem::path gFolder;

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

void makePlain(long objects) {
    OBJ** tail = nullptr;
    for (long i = 0; i < objects; ++i) {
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
}

// The group state of side A in memory (side B keeps no group of these programs through a load):
// the members of the groups that have a record holder, the records held, and whether the records
// of each group are byte-equal.
struct GroupCensus {
    long holders = 0;
    long records = 0;
    bool consistent = true;
};

GroupCensus census() {
    GroupCensus c;
    struct Seen {
        long members = 0;
        long holding = 0;
        std::vector<std::uint8_t> record;
    };
    std::map<SInt16, Seen> groups;
    for (OBJ** o = getHeadObjSide(kSideA); o; o = q7n::obj::next(o)) {
        if ((**o).groupNo == 0) continue;
        Seen& s = groups[(**o).groupNo];
        ++s.members;
        UniObj** g = getGroupRecord(o);
        if (!g) continue;
        ++c.records;
        const auto* p = reinterpret_cast<const std::uint8_t*>(*g);
        const std::vector<std::uint8_t> bytes(p, p + GetHandleSize(reinterpret_cast<Handle>(g)));
        if (s.holding++ == 0)
            s.record = bytes;
        else if (bytes != s.record)
            c.consistent = false;
    }
    for (const auto& [number, s] : groups)
        if (s.holding > 0) c.holders += s.members;
    return c;
}

void makeProgramFiles() {
    gFolder = std::filesystem::temp_directory_path() / ("q7n_progfile_bench_" + std::to_string(getpid()));
    std::filesystem::create_directories(gFolder);
    setenv("Q7N_ROOT", gFolder.c_str(), 1);
    fixedMemory(true);
    for (Program& p : gPrograms) {
        if (p.grouped)
            q7n::test::generateProgram(p.objects);
        else
            makePlain(p.objects);
        p.boardObjects = countObj(kSideA) + countObj(kSideB);
        p.holders = p.grouped ? census().holders : 0;
        p.path = gFolder / (std::string(p.name) + "_" + std::to_string(p.objects));
        q7n::fm::makeSpec(p.path, &p.spec);
        q7n::files::writeProgramFile(p.spec);
        clearProgram();
    }
}

// What a load of the program must have given; empty when it did.
std::string loadFault(const Program& p) {
    if (countObj(kSideA) + countObj(kSideB) != p.boardObjects) return "program not loaded";
    OBJ** first = getHeadObjSide(kSideA);
    if (!p.grouped) return !first || (**first).picNum != 1 ? "pictures dropped by the load" : "";
    const GroupCensus c = census();
    if (c.holders != p.holders || c.records != p.holders)
        return "group records not repaired as the program's groups ask";
    if (!c.consistent) return "a member holds another record than its group's";
    return "";
}

void BM_doLoad(benchmark::State& state) {
    const Program& p = gPrograms[state.range(0)];
    fixedMemory(state.range(1) != 0);
    for (auto _ : state) {
        FSSpec spec = p.spec;
        doLoad(nullptr, &spec);
        state.PauseTiming();
        if (const std::string fault = loadFault(p); !fault.empty()) {
            state.SkipWithError(fault.c_str());
            clearProgram();
            break;
        }
        clearProgram();
        state.ResumeTiming();
    }
    fixedMemory(true);
    state.SetBytesProcessed(std::int64_t(state.iterations()) *
                            std::int64_t(std::filesystem::file_size(p.path)));
}

// The bytes of the file read into a page-aligned buffer. The kernel copies into a buffer that
// starts 16 bytes past a cache line at less than half the speed (6.4 against 2.7 ms here), and
// where the allocator put a plain vector decided which of the two the ratio was taken against.
void BM_read(benchmark::State& state) {
    const Program& p = gPrograms[state.range(0)];
    constexpr std::size_t kPage = 4096;
    const std::size_t size = std::filesystem::file_size(p.path);
    const std::unique_ptr<char, decltype(&std::free)> storage(
        static_cast<char*>(std::aligned_alloc(kPage, (size + kPage - 1) / kPage * kPage)), &std::free);
    if (!storage) {
        state.SkipWithError("no memory for the file's bytes");
        return;
    }
    const std::span<char> buffer(storage.get(), size);
    std::memset(buffer.data(), 0, buffer.size());
    for (auto _ : state) {
        const int fd = open(p.path.c_str(), O_RDONLY);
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

std::string loadName(int k, bool held) {
    return "BM_doLoad/" + std::to_string(k) + (held ? "/1" : "/0");
}
std::string readName(int k) {
    return "BM_read/" + std::to_string(k);
}

} // namespace

int main(int argc, char** argv) {
    makeProgramFiles();
    for (int k = 0; k < kPrograms; ++k) {
        benchmark::RegisterBenchmark("BM_doLoad", BM_doLoad)
            ->Args({k, 1})
            ->Unit(benchmark::kMillisecond)
            ->MinTime(1.0);
        if (k == 0)
            benchmark::RegisterBenchmark("BM_doLoad", BM_doLoad)
                ->Args({k, 0})
                ->Unit(benchmark::kMillisecond)
                ->MinTime(1.0);
        benchmark::RegisterBenchmark("BM_read", BM_read)->Arg(k)->Unit(benchmark::kMillisecond)->MinTime(1.0);
    }
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    double flatLow = 0, flatHigh = 0;
    for (int k = 0; k < kPrograms; ++k) {
        const Program& p = gPrograms[k];
        const double load = reporter.timeOf(loadName(k, true)), read = reporter.timeOf(readName(k));
        const double loadCpu = reporter.timeOf(loadName(k, true), true),
                     readCpu = reporter.timeOf(readName(k), true);
        if (load <= 0 || read <= 0 || readCpu <= 0) continue;
        std::printf(
            "%-7s %6ld objects, file %9ld bytes: doLoad / read %.2f (aim <= 4), in processor time %.2f; "
            "%.2f us per object\n",
            p.name, p.objects, long(std::filesystem::file_size(p.path)), load / read, loadCpu / readCpu,
            load * 1e3 / double(p.objects));
        if (k == 0)
            if (const double proc = reporter.timeOf(loadName(k, false)); proc > 0)
                std::printf("%-7s %6ld objects, free-memory figure from /proc: doLoad / read %.2f\n", p.name,
                            p.objects, proc / read);
        if (p.grouped) {
            const double perObject = load / double(p.objects);
            flatLow = flatLow == 0 ? perObject : std::min(flatLow, perObject);
            flatHigh = std::max(flatHigh, perObject);
        }
    }
    if (flatLow > 0)
        std::printf("grouped programs, 10,000 to 100,000 objects: largest / smallest time per object %.2f "
                    "(aim <= 1.5)\n",
                    flatHigh / flatLow);
    Debug_Close();
    std::filesystem::remove_all(gFolder);
    return 0;
}
