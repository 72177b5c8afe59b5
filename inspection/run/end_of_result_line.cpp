// The result line of a finished board.
#include "inspection/run/end_of_result_line.h"

#include <cstdio>

namespace q7n::inspection {

std::string makeResultLine(long total, long ng, double average, unsigned long elapsedTicks,
                           std::string_view barcode) {
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, "TTL %ld NG %ld AV.%0.2fmm/sec LAP %0.2fsec", total, ng,
                  average * 1000.0, double(elapsedTicks) / 60.0);
    std::string line = buffer;
    if (!barcode.empty()) {
        line += ' ';
        line += barcode;
    }
    return cutResultLine(std::move(line));
}

std::string cutResultLine(std::string line) {
    if (line.size() < kResultLineLimit) return line;
    // The first byte of the character that holds byte kResultLineKept (the first byte cut off):
    // continuation bytes are 10xxxxxx.
    std::size_t start = kResultLineKept;
    while (start > 0 && (static_cast<unsigned char>(line[start]) & 0xC0) == 0x80) --start;
    const bool splits = start < kResultLineKept && static_cast<unsigned char>(line[start]) >= 0xC0;
    line.resize(kResultLineKept);
    if (splits)
        for (std::size_t i = start; i < kResultLineKept; ++i) line[i] = '.';
    line += "...";
    return line;
}

} // namespace q7n::inspection
