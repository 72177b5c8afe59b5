// The widths of the panes of a split view after the view was resized, keeping every pane at
// least kMinPaneWidth wide where it can. Pure geometry, so that the window only applies it.
#pragma once

#include <vector>

namespace q7n::files {

inline constexpr int kMinPaneWidth = 150;

// The panes' widths (left to right) after the split view's width changed by delta. The first pane
// keeps its width and the change goes to the panes after it; when that would leave a pane after
// the first narrower than kMinPaneWidth, the panes are scaled together instead, and any pane still
// narrower is widened towards the minimum with width taken, in pane order, from the panes above it.
std::vector<int> splitPaneWidths(const std::vector<int>& widths, int delta);

// Where a divider may go: no nearer than kMinPaneWidth to either end of its range.
inline int splitMinCoordinate(int proposed) {
    return proposed + kMinPaneWidth;
}
inline int splitMaxCoordinate(int proposed) {
    return proposed - kMinPaneWidth;
}

} // namespace q7n::files
