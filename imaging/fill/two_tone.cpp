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
    auto white = [&](int h, int v) {
        const UInt32 p = a.get(h, v);
        return a.pb.depth == 16 ? p != 0 : p == 0xFFFFFFFFu;
    };
    std::vector<Run> runs;
    std::vector<std::size_t> rowStart;
    for (int v = a.r.top; v < a.r.bottom; ++v) {
        rowStart.push_back(runs.size());
        for (int h = a.r.left; h < a.r.right;) {
            if (!white(h, v)) {
                ++h;
                continue;
            }
            const int h0 = h;
            while (h < a.r.right && white(h, v)) ++h;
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
    if (a.pb.depth == 32)
        for (int v = a.r.top; v < a.r.bottom; ++v)
            for (int h = a.r.left; h < a.r.right; ++h)
                if (!white(h, v)) a.set(h, v, 0);
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const UInt32 label = UInt32(findRoot(parent, int(i)) + 1);
        for (int h = runs[i].h0; h < runs[i].h1; ++h) a.set(h, runs[i].v, label);
    }
    return 1;
}

short getMostBigRun(PixMapHandle map, Rect* rect) {
    PixelArea a;
    if (!rect || !q7n::px::areaOf(map, *rect, a)) return 0;
    std::map<UInt32, long, std::greater<UInt32>> counts;
    for (int v = a.r.top; v < a.r.bottom; ++v)
        for (int h = a.r.left; h < a.r.right; ++h) ++counts[a.get(h, v)];
    if (counts.size() < 2) return 0;
    counts.erase(std::prev(counts.end())); // the last stretch has no follower and is not counted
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
