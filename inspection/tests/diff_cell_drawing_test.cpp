// The analysis drawing of the difference cells: where each cell lands in the view, how it is
// framed, and that a drawing leaves the port as it found it.
#include <gtest/gtest.h>

#include <vector>

#include "imaging/quartz/port_painter.h"
#include "inspection/board_view_port.h"
#include "inspection/diff_cell_drawing.h"
#include "inspection/diff_cell_grid.h"
#include "inspection/view_zoom.h"
#include "model/objects/group_hooks.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/tests/qd_test_world.h"
#include "tests/support/rect_compare.h"

namespace {

using namespace q7n::inspection;

TEST(DiffCellDrawing, ScaleByZoomStateAndObject) {
    struct Case {
        short state;
        bool zoomed;
        double scale;
    };
    const Case cases[] = {{-1, false, 1.0}, {-1, true, 1.0}, {0, false, 1.0},
                          {0, true, 0.5},   {1, false, 2.0}, {1, true, 1.0}};
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(analysisCellScale(c.state, c.zoomed), c.scale) << c.state;
}

TEST(DiffCellDrawing, CellsAtTheirPlaceWithTheRemaindersLast) {
    DiffCell* cell = newDiffCell();
    ASSERT_TRUE(cell);
    layoutSquare(cell, Rect{0, 0, 30, 100}, 7, 0); // 14 x 4 cells of 7, remainders 2 and 2
    const Rect view{100, 200, 130, 300};
    struct Case {
        SInt32 i;
        double scale;
        Rect r;
    };
    const Case cases[] = {
        {0, 1.0, {100, 200, 107, 207}},  {15, 1.0, {107, 207, 114, 214}}, // column 1, row 1
        {13, 1.0, {100, 291, 107, 300}},                                  // last column: 7 + 2 wide
        {55, 1.0, {121, 291, 130, 300}},                                  // last cell: both remainders
        {15, 2.0, {114, 214, 128, 228}}, {55, 0.5, {111, 246, 115, 250}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cellViewRect(*cell, c.i, view, c.scale), c.r) << c.i << " " << c.scale;
    disposeDCell(cell);
}

TEST(DiffCellDrawing, FrameByScoreAndMargin) {
    struct Case {
        SInt32 score;
        long threshold, margin;
        CellFrame look;
    };
    const Case cases[] = {{80, 80, 5, CellFrame::pass},         {79, 80, 5, CellFrame::withinMargin},
                          {75, 80, 5, CellFrame::withinMargin}, {74, 80, 5, CellFrame::fail},
                          {79, 80, 0, CellFrame::fail},         {100, 60, 5, CellFrame::pass}};
    for (const Case& c : cases) EXPECT_EQ(cellFrameOf(c.score, c.threshold, c.margin), c.look) << c.score;
}

// A 2 x 2 grid with one rejected cell and one failing cell, framed into an offscreen world.
TEST(DiffCellDrawing, FramesEveryCellButTheRejectedAndRestoresThePen) {
    q7n::quartz::registerQuartz();
    q7n::test::TestWorld world(32, Rect{0, 0, 60, 60});
    ASSERT_TRUE(world.ok());
    q7n::hooks::Hooks<q7n::model::GroupHooks>::Scoped scope;
    std::vector<short> colours;
    q7n::model::groupHooks().frameColor = [&](short index) {
        colours.push_back(index);
        const RGBColor black{0, 0, 0};
        RGBForeColor(&black);
    };
    DiffCell* cell = newDiffCell();
    ASSERT_TRUE(cell);
    layoutSquare(cell, Rect{0, 0, 20, 20}, 10, 0);
    const SInt32 scores[] = {90, 10, 90, 90};
    for (int i = 0; i < 4; ++i) cell->diff[i] = scores[i];
    cell->reject[3] = 1;
    const Rect all = world.bounds();
    EraseRect(&all);
    PenSize(3, 3);
    const Rect view{10, 10, 30, 30};
    const Rect back = debugNGDiffCell(nullptr, &view, cell, 60, nullptr);
    EXPECT_EQ(back, view);
    EXPECT_EQ(colours, (std::vector<short>{0, 1, 0}));
    PenState pen{};
    GetPenState(&pen);
    EXPECT_EQ(pen.pnSize.h, 3);                 // the pen the caller had
    EXPECT_NE(world.px(10, 10), world.white()); // cell 0's frame corner
    EXPECT_EQ(world.px(29, 29), world.white()); // the rejected cell's far corner is left alone
    disposeDCell(cell);
}

} // namespace
