// Labelling of white areas.
#include "imaging/fill/two_tone.h"

#include <algorithm>
#include <map>
#include <numeric>
#include <vector>

#include "imaging/pixels/pixel_area.h"

using q7n::px::PixelArea;

namespace {

struct Run {
    int v, h0, h1; // columns [h0, h1)
};

int findRoot(std::vector<int>& parent, int i) {
    while (parent[std::size_t(i)] != i) {
        parent[std::size_t(i)] = parent[std::size_t(parent[std::size_t(i)])];
        i = parent[std::size_t(i)];
    }
    return i;
}

} // namespace

short makeRun(PixMapHandle map, Rect* rect) {
    PixelArea a;
    if (!rect || !q7n::px::areaOf(map, *rect, a)) return 0;
    const bool deep = a.pb.depth == 32;
    std::vector<Run> runs;
    std::vector<std::size_t> rowStart;
    const std::ptrdiff_t step = a.pb.pixBytes;
    auto whiteAt = [deep](const UInt8* p) {
        return deep ? (p[0] & p[1] & p[2] & p[3]) == 0xFF : (p[0] | p[1]) != 0;
    };
    for (int v = a.r.top; v < a.r.bottom; ++v) {
        rowStart.push_back(runs.size());
        const UInt8* p = a.at(a.r.left, v);
        for (int h = a.r.left; h < a.r.right;) {
            if (!whiteAt(p)) {
                ++h;
                p += step;
                continue;
            }
            const int h0 = h;
            while (h < a.r.right && whiteAt(p)) {
                ++h;
                p += step;
            }
            runs.push_back({v, h0, h});
        }
    }
    rowStart.push_back(runs.size());
    if (runs.empty()) return 0;
    // Runs of neighbouring rows that touch (8-connected: overlapping or diagonal) join one area,
    // whose root is its smallest run number.
    std::vector<int> parent(runs.size());
    std::iota(parent.begin(), parent.end(), 0);
    const int rows = a.r.bottom - a.r.top;
    for (int row = 1; row < rows; ++row)
        for (std::size_t i = rowStart[std::size_t(row)]; i < rowStart[std::size_t(row) + 1]; ++i)
            for (std::size_t j = rowStart[std::size_t(row) - 1]; j < rowStart[std::size_t(row)]; ++j)
                if (runs[j].h0 <= runs[i].h1 && runs[i].h0 <= runs[j].h1) {
                    const int x = findRoot(parent, int(i)), y = findRoot(parent, int(j));
                    parent[std::size_t(std::max(x, y))] = std::min(x, y);
                }
    if (deep)
        for (int v = a.r.top; v < a.r.bottom; ++v) {
            UInt8* p = a.at(a.r.left, v);
            for (int h = a.r.left; h < a.r.right; ++h, p += step)
                if (!whiteAt(p)) store32(p, 0);
        }
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const UInt32 label = UInt32(findRoot(parent, int(i)) + 1);
        UInt8* p = a.at(runs[i].h0, runs[i].v);
        for (int h = runs[i].h0; h < runs[i].h1; ++h, p += step) {
            if (deep)
                store32(p, label);
            else
                store16(p, UInt16(label));
        }
    }
    return 1;
}

short getMostBigRun(PixMapHandle map, Rect* rect) {
    PixelArea a;
    if (!rect || !q7n::px::areaOf(map, *rect, a)) return 0;
    // The values of a labelled area are small (black 0 and the labels), so they are counted in a
    // table; any other value sends the count to an ordered map. Either way the smallest value found
    // is dropped and, among the rest, the most frequent wins, the larger value on a tie.
    constexpr UInt32 kTable = 1u << 16;
    std::vector<long> table;
    std::map<UInt32, long, std::greater<UInt32>> large;
    for (int v = a.r.top; v < a.r.bottom; ++v) {
        const UInt8* p = a.at(a.r.left, v);
        for (int h = a.r.left; h < a.r.right; ++h, p += a.pb.pixBytes) {
            const UInt32 value = a.pb.depth == 16 ? load16(p) : load32(p);
            if (value < kTable) {
                if (value >= table.size()) table.resize(std::size_t(value) + 1, 0);
                ++table[value];
            } else
                ++large[value];
        }
    }
    std::vector<std::pair<UInt32, long>> counts; // descending values
    for (const auto& entry : large) counts.push_back(entry);
    for (std::size_t value = table.size(); value-- > 0;)
        if (table[value]) counts.emplace_back(UInt32(value), table[value]);
    if (counts.size() < 2) return 0;
    counts.pop_back(); // the last stretch has no follower and is not counted
    UInt32 best = 0;
    long bestCount = 0;
    for (const auto& [value, n] : counts)
        if (n > bestCount) {
            best = value;
            bestCount = n;
        }
    return short(best);
}

int compareRun(const void* a, const void* b) {
    const SInt32 x = *static_cast<const SInt32*>(a), y = *static_cast<const SInt32*>(b);
    return x < y ? 1 : x > y ? -1 : 0;
}
