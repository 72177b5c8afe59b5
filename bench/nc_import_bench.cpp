// The NC import of a large panel's placement table: 10,000, 100,000 and 250,000 parts in the
// import's eleven-column comma table (millimetres, quoted values with decimal commas, as a CAD
// export rearranged in a spreadsheet gives them). "Parse" converts the table and makes its records;
// "Import" makes the NC objects of the same records on a side and puts them in NC sequence order,
// as the import does after the position window. The import should cost at most three times the
// parse of the same file and grow linearly with the parts.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>

#include "bench/ratio_reporter.h"
#include "model/objects/obj_lists.h"
#include "platform/toolbox/memory.h"
#include "teach/nc_data.h"
#include "teach/nc_import.h"

namespace {

using namespace q7n::teach;

const std::string& tableOf(long parts) {
    static std::map<long, std::string> tables;
    std::string& t = tables[parts];
    if (!t.empty()) return t;
    std::mt19937 rng(202);
    std::uniform_int_distribution<int> pos(0, 3000000), angle(0, 3), stamp(1, 400), value(0, 99);
    static const char* kPackages[] = {"R_0603", "C_0805", "SOT-23", "QFP-64", "SOIC-8", "L_1210"};
    char line[200];
    for (long i = 0; i < parts; ++i) {
        const int v = value(rng);
        std::snprintf(line, sizeof line, "%d.%02d,-%d.%02d,%d,%d,C%ld,\"%d,%duF\",160,80,%s,1,0\r\n",
                      pos(rng) / 100, pos(rng) % 100, pos(rng) / 100, pos(rng) % 100, angle(rng) * 90,
                      stamp(rng), i, v / 10, v % 10, kPackages[v % 6]);
        t += line;
    }
    return t;
}

Handle handleOf(const std::string& text) {
    Handle h = NewHandle(Size(text.size()));
    std::memcpy(*h, text.data(), text.size());
    return h;
}

// The records of the table: converted, counted and made.
Handle parse(Handle table) {
    NCFileClass kind;
    classifyNCBlock(kind, std::string_view(*table, std::size_t(GetHandleSize(table))), true);
    clearNCUnit();
    Handle text = convertNCTable(table, kind);
    const long n = countNCStep(text);
    Handle records = NewHandleClear(Size(n) * Size(kNCFormatSize));
    makeNCdata(text, records, 0);
    DisposeHandle(text);
    return records;
}

void BM_Parse(benchmark::State& s) {
    Handle table = handleOf(tableOf(s.range(0)));
    for (auto _ : s) {
        Handle records = parse(table);
        benchmark::DoNotOptimize(*records);
        DisposeHandle(records);
    }
    s.counters["per part"] = benchmark::Counter(
        double(s.range(0)), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    DisposeHandle(table);
}

void BM_Import(benchmark::State& s) {
    Handle table = handleOf(tableOf(s.range(0)));
    Handle records = parse(table);
    const Size bytes = GetHandleSize(records);
    Handle work = NewHandle(bytes);
    for (auto _ : s) {
        std::memcpy(*work, *records, std::size_t(bytes));
        benchmark::DoNotOptimize(ncToQ7NFormat(work));
        sortNumOfSequence();
        s.PauseTiming();
        clearObjHiSpeed();
        s.ResumeTiming();
    }
    s.counters["per part"] = benchmark::Counter(
        double(s.range(0)), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    DisposeHandle(work);
    DisposeHandle(records);
    DisposeHandle(table);
}

} // namespace

// A 250,000-part run is one iteration: the median of three, in processor time, keeps the
// figures of a machine busy with other programs from looking like a cost that grows.
BENCHMARK(BM_Parse)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(250000)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_Import)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(250000)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto cpu = [&](const std::string& name) { return reporter.timeOf(name, true); };
    for (const char* n : {"10000", "100000", "250000"}) {
        const double parse = cpu(std::string("BM_Parse/") + n), import = cpu(std::string("BM_Import/") + n);
        std::printf("%s parts, import / parse: %.2f (aim <= 3)\n", n, parse > 0 ? import / parse : 0.0);
    }
    const double per10k = cpu("BM_Import/10000") / 10000, per250k = cpu("BM_Import/250000") / 250000;
    std::printf("import time per part, 250,000 / 10,000 parts: %.2f (aim <= 1.5)\n",
                per10k > 0 ? per250k / per10k : 0.0);
    benchmark::Shutdown();
    return 0;
}
