// The split view's pane widths after a resize: the first pane keeps its width while the others
// can take the change, and no pane is left below the minimum where the total allows it.
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "files/panels/split_panes.h"

namespace q7n::test {
namespace {

struct PaneCase {
    std::vector<int> before;
    int delta;
    std::vector<int> after;
};

TEST(SplitPanes, ResizeKeepsTheFirstPaneAndTheMinimum) {
    const PaneCase cases[] = {
        {{300, 400}, 100, {300, 500}},  // grown: the second pane takes it
        {{300, 400}, -100, {300, 300}}, // shrunk while the second stays above the minimum
        {{300, 400}, -250, {300, 150}}, // down to the minimum exactly
        {{300, 400}, -300, {171, 229}}, // the second would fall below: scaled together
        {{600, 160}, -100, {510, 150}}, // scaled to 521 and 139, then the second widened to 150
        {{300, 400}, -450, {107, 143}}, // no room for the minimum: scaled only
        {{100, 400}, -200, {100, 200}}, // only the panes after the first are tested
        {{200, 300, 400}, 60, {200, 300, 460}},
    };
    for (const PaneCase& c : cases) {
        const std::vector<int> got = files::splitPaneWidths(c.before, c.delta);
        EXPECT_EQ(got, c.after) << "before " << c.before[0] << "," << c.before[1] << " delta " << c.delta;
        EXPECT_EQ(std::accumulate(got.begin(), got.end(), 0),
                  std::accumulate(c.before.begin(), c.before.end(), 0) + c.delta);
    }
}

TEST(SplitPanes, DividerStaysAMinimumPaneAwayFromEitherEnd) {
    EXPECT_EQ(files::splitMinCoordinate(0), files::kMinPaneWidth);
    EXPECT_EQ(files::splitMaxCoordinate(700), 700 - files::kMinPaneWidth);
}

} // namespace
} // namespace q7n::test
