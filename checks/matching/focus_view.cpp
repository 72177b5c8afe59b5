/*
 * Measures the noise of the live frame as a focus level, keeps the largest level seen, and sizes a
 * bar that compares the two. Repeated calls to calcFocusLevel can only raise the maximum; clear
 * starts it again from 0.
 */
#include "checks/matching/focus_view.h"

#include <algorithm>
#include <cmath>

#include "imaging/filters/noise.h"
#include "imaging/pixels/live_view_worlds.h"
#include "platform/toolbox/quickdraw.h"

namespace q7n::matching {

bool FocusView::calcFocusLevel() {
    GWorldPtr frame = gVDWorld;
    if (!frame) return false;
    const Rect bounds = (**GetGWorldPixMap(frame)).bounds;
    focusLevel_ = getNoiseLevel_100(frame, bounds);
    const bool newMax = focusLevel_ > maxFocusLevel_;
    if (newMax) maxFocusLevel_ = focusLevel_;
    if (needsDisplay) needsDisplay();
    return newMax;
}

void FocusView::clear() {
    focusLevel_ = 0;
    maxFocusLevel_ = 0;
    if (needsDisplay) needsDisplay();
}

FocusBarGeometry FocusView::geometry(double width, double height, float focusLevel, float maxFocusLevel) {
    const double full = 0.9 * height;
    const double ratio = maxFocusLevel > 0 ? double(focusLevel) / double(maxFocusLevel) : 0.0;
    // With height 100 and levels 3 and 4 the bar is 0.75 × 90 = 67.5 high.
    double bar = std::isfinite(ratio) ? std::max(1.0, ratio * full) : 1.0;
    bar = std::min(bar, std::max(1.0, height - 2));
    return FocusBarGeometry{1, 1, std::max(0.0, width - 2), bar, full};
}

} // namespace q7n::matching
