// Reading NC placement data: countNCStep and makeNCdata on a native NC text of 200,000 part lines
// (positions, angles, stamp numbers, symbols, part names and packages, as a large panel's CAD
// export gives them), against the same records made by splitting the text with an
// std::istringstream and reading the fields with std::strtol, sorted in the same order.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "platform/toolbox/memory.h"
#include "teach/nc_data.h"

namespace {

using namespace q7n::teach;

// Both benchmarks read one generated text and build a full set of sorted records from it in each
// round, with allocation inside the timed loop on both sides. Ours works on a handle in two
// passes, counting first and then filling; the reference grows a vector line by line. Each reports
// its record count as a counter, which shows whether the two kept the same number of lines, and
// main prints the quotient of their times.
constexpr int kLines = 200000;

// Built once, on the first call, from a fixed seed. The benchmarks make that call before their
// loops, so generating the text is not timed.
const std::string& ncText() {
    static const std::string text = [] {
        std::mt19937 rng(156);
        std::uniform_int_distribution<int> pos(0, 4500000), angle(0, 3), stamp(1, 400), part(0, 999);
        static const char* kPackages[] = {"1608", "1005", "2012", "SOT23", "QFP64", "SOP8"};
        std::string t = "$NC DATA\r";
        char line[160];
        for (int i = 0; i < kLines; ++i) {
            // The part number is drawn once because name and package must agree: 7 gives 7 % 6 =
            // 1, so the line ends in CAP0007-1005<PKG>1005</PKG>.
            const int p = part(rng);
            std::snprintf(line, sizeof line, "X%dY%dW%dZ%d;C%d\\CAP%04d-%s<PKG>%s</PKG>\r", pos(rng),
                          pos(rng), angle(rng) * 90, stamp(rng), i, p, kPackages[p % 6], kPackages[p % 6]);
            t += line;
        }
        t += "*\r";
        return t;
    }();
    return text;
}

// The caller disposes of the handle. The text is copied without a terminating zero, so its length
// is known only from the handle's size.
Handle textHandle() {
    const std::string& t = ncText();
    Handle h = NewHandle(Size(t.size()));
    std::memcpy(*h, t.data(), t.size());
    return h;
}

void BM_Ours_CountAndMake(benchmark::State& s) {
    Handle text = textHandle();
    long records = 0;
    for (auto _ : s) {
        const long n = countNCStep(text);
        // The count from the first pass fixes the size of the record block, so countNCStep has to
        // run before makeNCdata.
        Handle r = NewHandleClear(Size(n) * Size(kNCFormatSize));
        benchmark::DoNotOptimize(makeNCdata(text, r, 0));
        records = ncRecordCount(r);
        DisposeHandle(r);
    }
    s.counters["records"] = double(records);
    DisposeHandle(text);
}

// The same records by the standard library's stream and number reading.
void BM_Stream_Strtol(benchmark::State& s) {
    const std::string& t = ncText();
    long records = 0;
    for (auto _ : s) {
        std::istringstream in(t);
        std::vector<NCFormat> recs;
        std::string line;
        while (std::getline(in, line, '\r')) {
            if (line.empty() || line[0] == '$') continue;
            if (line[0] == '*') break;
            // Zeroed because the copies below add no terminator, while the sort reads the name up
            // to a zero byte.
            NCFormat r{};
            const char* c = line.c_str();
            // The first X in the line is taken, which works because the coordinates stand before
            // the symbol and name. strtol stops at the next letter, and the sign is turned:
            // X1200Y50 gives x = -1200.
            if (const char* x = std::strchr(c, 'X')) r.x = -SInt32(std::strtol(x + 1, nullptr, 10));
            if (const char* y = std::strchr(c, 'Y')) r.y = SInt32(std::strtol(y + 1, nullptr, 10));
            // Skipped before a sequence number is given, so the numbers of the kept records run
            // from 0 without gaps.
            if (r.x == 0 && r.y == 0) continue;
            if (const char* w = std::strchr(c, 'W')) r.angle = SInt32(std::strtol(w + 1, nullptr, 10));
            if (const char* z = std::strchr(c, 'Z')) r.z = SInt32(std::strtol(z + 1, nullptr, 10));
            if (const char* sym = std::strchr(c, ';')) {
                const std::size_t n = std::min<std::size_t>(std::strcspn(sym + 1, "\\"), 15);
                std::memcpy(r.symbol, sym + 1, n);
            }
            if (const char* name = std::strchr(c, '\\')) {
                const char* end = std::strstr(name + 1, "<PKG>");
                // The difference counts the characters between the backslash and the tag, 12 for
                // CAP0007-1005.
                const std::size_t n = std::min<std::size_t>(end ? std::size_t(end - name - 1) : 31, 31);
                std::memcpy(r.name, name + 1, n);
                if (end) {
                    // The 5 steps over <PKG>. Without a closing tag the package stays empty.
                    const char* close = std::strstr(end + 5, "</PKG>");
                    if (close)
                        std::memcpy(r.package, end + 5,
                                    std::min<std::size_t>(std::size_t(close - end - 5), 31));
                }
            }
            r.sequence = SInt32(recs.size());
            recs.push_back(r);
        }
        // With 1,000 possible part names, about 200 records share each one; the sequence number
        // keeps those in file order.
        std::stable_sort(recs.begin(), recs.end(), [](const NCFormat& a, const NCFormat& b) {
            const int d = std::strcmp(a.name, b.name);
            return d != 0 ? d < 0 : a.sequence < b.sequence;
        });
        records = long(recs.size());
        benchmark::DoNotOptimize(recs.data());
    }
    s.counters["records"] = double(records);
}

} // namespace

// Registered without MinTime or arguments, so the reported names are the plain function names that
// main passes to ratio().
BENCHMARK(BM_Ours_CountAndMake)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Stream_Strtol)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf(
        "200,000 NC lines counted and made into records, ours / istringstream + strtol: %.2f (aim <= 2)\n",
        reporter.ratio("BM_Ours_CountAndMake", "BM_Stream_Strtol"));
    benchmark::Shutdown();
    return 0;
}
