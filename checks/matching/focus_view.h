// The focus level bar's levels: the up-down camera window asks it, from its timer, for the noise
// level of the live frame while the operator focuses, and shows the level against the largest seen
// so far. The drawing itself is a widget of the panels library; this class holds the levels and
// the bar's geometry so that both can be checked without a screen.
#pragma once

#include <functional>

namespace q7n::matching {

// What the bar draws in bounds of width × height, in coordinates whose y grows upward from the
// bottom edge (as the bar grows): the background (the whole bounds, white at alpha 0.8, framed
// black), the bar (blue at alpha 0.8) and the line of the maximum (red at alpha 0.8) across the
// whole width.
struct FocusBarGeometry {
    double barX, barY, barWidth, barHeight;
    double maxLineY;
};

class FocusView {
public:
    char isCalcEnabled() const { return isCalcEnabled_; }
    void setIsCalcEnabled(char on) { isCalcEnabled_ = on; }
    float focusLevel() const { return focusLevel_; }
    void setFocusLevel(float level) { focusLevel_ = level; }
    float maxFocusLevel() const { return maxFocusLevel_; }
    void setMaxFocusLevel(float level) { maxFocusLevel_ = level; }

    // The live frame's noise level scaled to 100 becomes the focus level; true when it exceeds the
    // maximum, which then takes it. The view is marked for redrawing. False, levels unchanged, with
    // no live frame.
    bool calcFocusLevel();
    // Both levels to 0.
    void clear();

    // Called whenever the levels changed and the bar must be drawn again (the widget's update).
    std::function<void()> needsDisplay;

    // The full scale is 0.9 of the height; the bar stands 1 inside the left, right and bottom
    // edges, as high as focusLevel / maxFocusLevel of the full scale and never lower than 1 (also
    // when the maximum is 0 and the ratio has no value); it is cut 1 below the top edge.
    static FocusBarGeometry geometry(double width, double height, float focusLevel, float maxFocusLevel);

private:
    char isCalcEnabled_ = 0;
    float focusLevel_ = 0;
    float maxFocusLevel_ = 0;
};

} // namespace q7n::matching
