// The arithmetic of stamp snapping.
#include "model/stamps/stamp_snapping.h"

#include <algorithm>
#include <cmath>

namespace q7n::snapping {

namespace {
long snapArea(const Rect& r) {
    return long(r.right - r.left) * long(r.bottom - r.top);
}
} // namespace

short reductionLevel(const Rect& stamp, const Rect& view) {
    const long viewArea = snapArea(view);
    if (viewArea <= 0) return 2;
    // A stamp covering a quarter of the view gives 2 + 8 / 4 = 4, one as large as the view 10.
    return short(2 + 8 * snapArea(stamp) / viewArea);
}

long scoreToBeat(long threshold, const Rect& box) {
    const long area = std::max(0L, snapArea(box));
    const long side = long(std::sqrt(double(area)));
    // A 300 by 300 box has side 300, so a threshold of 80 drops by 20 to 60.
    return std::max(30L, threshold - std::min(20L, side / 15));
}

short snapLevel(long score, long bar) {
    if (score <= bar) return 0;
    // Also keeps the division below from meeting a zero divisor.
    if (bar >= 100) return 3;
    // Score 75 against bar 60 gives 75 / 40 + 1 = 2.
    return short(std::min(3L, 5 * (score - bar) / (100 - bar) + 1));
}

bool tooSmallToSnap(const Rect& box, long smallest) {
    return box.right - box.left < smallest || box.bottom - box.top < smallest;
}

} // namespace q7n::snapping
