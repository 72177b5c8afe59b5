#include "files/panels/split_panes.h"

#include <algorithm>
#include <numeric>

namespace q7n::files {

namespace {

// The toolkit's own adjustment: every pane scaled by the same factor, the last pane taking what
// rounding leaves so that the total is exact.
std::vector<int> scaledPanes(const std::vector<int>& widths, int delta) {
    const long total = std::accumulate(widths.begin(), widths.end(), 0L);
    const long wanted = std::max(0L, total + delta);
    std::vector<int> out(widths.size(), 0);
    if (total <= 0) {
        if (!out.empty()) out.back() = int(wanted);
        return out;
    }
    long given = 0;
    for (std::size_t i = 0; i + 1 < widths.size(); ++i) {
        out[i] = int(widths[i] * wanted / total);
        given += out[i];
    }
    out.back() = int(wanted - given);
    return out;
}

// Widens every pane narrower than the minimum, in pane order, with width the other panes have
// above the minimum, taken from them in pane order.
void widenNarrowPanes(std::vector<int>& panes) {
    for (std::size_t i = 0; i < panes.size(); ++i) {
        for (std::size_t j = 0; j < panes.size() && panes[i] < kMinPaneWidth; ++j) {
            if (j == i || panes[j] <= kMinPaneWidth) continue;
            const int take = std::min(kMinPaneWidth - panes[i], panes[j] - kMinPaneWidth);
            panes[j] -= take;
            panes[i] += take;
        }
    }
}

} // namespace

std::vector<int> splitPaneWidths(const std::vector<int>& widths, int delta) {
    if (widths.size() < 2) return scaledPanes(widths, delta);
    bool tooNarrow = false;
    for (std::size_t i = 1; i < widths.size(); ++i)
        if (widths[i] + delta < kMinPaneWidth) tooNarrow = true;
    if (tooNarrow) {
        std::vector<int> panes = scaledPanes(widths, delta);
        widenNarrowPanes(panes);
        return panes;
    }
    // The first pane keeps its width; the panes after it take the change (the last one, so that
    // the total stays the view's width whatever the number of panes).
    std::vector<int> panes = widths;
    panes.back() += delta;
    return panes;
}

} // namespace q7n::files
