// The address grid of the global view: column names past Z, the address of an object counted
// from the far corner of the grid, no grid without a made view, and the lines and labels drawn
// in the grid colour, moved down by the shift or, with the rows reversed, by the label row.
#include <gtest/gtest.h>

#include <string>

#include "editor/boardview/address_grid.h"
#include "editor/boardview/tests/draw_fixture.h"
#include "model/objects/obj_lists.h"
#include "model/settings/prefers.h"
#include "platform/qd/marks.h"

namespace q7n::test::address_grid {
namespace {

using boardview::addressColumnName;

class AddressGridTest : public DrawPassTest {
protected:
    void SetUp() override {
        DrawPassTest::SetUp();
        saved = gGView[0];
        gGView[0] = GlobalView{};
    }
    void TearDown() override {
        gGView[0] = saved;
        DrawPassTest::TearDown();
    }
    // A made view of columns x rows cells of 1000 x 800 board units from (50000, 20000), drawn at
    // 0.05 pixels per unit (cells of 50 x 40 pixels).
    GlobalView& grid(SInt32 columns, SInt32 rows, UInt32 mirror = 0) {
        GlobalView& v = gGView[0];
        v.viewRect = Rect{0, 0, SInt16(rows * 40), SInt16(columns * 50)};
        v.startX = 50000;
        v.startY = 20000;
        v.columns = columns;
        v.rows = rows;
        v.stepX = 1000;
        v.stepY = 800;
        v.scale = 0.05;
        v.labelFlags = mirror << 16;
        return v;
    }
    // An object of side A whose frame centre lies on the TV picture's bottom-right corner, so
    // that its board position is its move point.
    static OBJ** objectAt(SInt32 x, SInt32 y) {
        OBJ** o = newObj();
        (**o).rect = Rect{470, 630, 490, 650};
        (**o).moveX = x;
        (**o).moveY = y;
        return o;
    }
    static std::string address(OBJ** o, bool* ok) {
        char out[8] = {};
        *ok = getAddressGridStr(o, out);
        return out;
    }
    // The first row from the top on which column h was drawn.
    int firstDrawn(short h) {
        for (short v = 0; v < 480; ++v)
            if (!untouched(h, v)) return v;
        return -1;
    }
    GlobalView saved{};
};

TEST(AddressGridNames, ColumnsRunPastZWithAnApostrophe) {
    const std::pair<long, const char*> cases[] = {{0, "A"},   {9, "J"},   {25, "Z"},
                                                  {26, "A'"}, {27, "B'"}, {51, "Z'"}};
    for (const auto& [i, name] : cases) EXPECT_EQ(addressColumnName(i), name) << i;
}

TEST_F(AddressGridTest, AddressIsCountedFromTheFarCornerOfTheGrid) {
    bool ok = true;
    OBJ** o = objectAt(50010, 20010);
    EXPECT_EQ(address(o, &ok), "?.?") << "a view never made has no grid";
    EXPECT_FALSE(ok);

    grid(10, 8);
    struct Case {
        SInt32 x, y;
        const char* want;
    };
    const Case cases[] = {
        {50010, 20010, "J 08"}, // the first cell from the origin
        {50999, 20799, "J 08"},
        {51000, 20800, "I 07"},
        {59500, 25700, "A 01"}, // the last cell
    };
    for (const Case& c : cases) {
        (**o).moveX = c.x;
        (**o).moveY = c.y;
        EXPECT_EQ(address(o, &ok), c.want) << c.x << "," << c.y;
        EXPECT_TRUE(ok);
    }
    // A damaged record with cells of no width names no address instead of dividing by zero.
    gGView[0].stepX = 0;
    EXPECT_EQ(address(o, &ok), "?.?");
    EXPECT_FALSE(ok);
    grid(27, 3);
    (**o).moveX = 50010;
    (**o).moveY = 21700;
    EXPECT_EQ(address(o, &ok), "A'01") << "column 26 of 27 lies next to the origin, row 1 farthest from it";
}

TEST_F(AddressGridTest, GridIsDrawnInItsColourWithTheShift) {
    prefs::write<UInt32>(kPrefGlobalViewGridColour, 0x00FF00);
    GlobalView& v = grid(4, 3);
    SetGWorld(world, nullptr);
    drawGlobalViewGrid(&v, 10);
    // The first vertical line at 50, from the shift down; the first horizontal line at 40.
    EXPECT_TRUE(same(px(50, 30), kGreen));
    EXPECT_EQ(firstDrawn(50), 10);
    EXPECT_TRUE(same(px(120, 40), kGreen));
    EXPECT_TRUE(untouched(250, 200)) << "nothing right of the view";
    const RGBColor black{0, 0, 0};
    RGBColor now{};
    GetForeColor(&now);
    EXPECT_TRUE(same(now, black)) << "the pen colour ends black";
    // Labels lie in the cell centres: the column label's row ends at 10 + 12.
    EXPECT_GT(changed(Rect{12, 15, 23, 35}), 0);

    clear(kBase);
    v.labelFlags = 3u << 16;
    SetGWorld(world, nullptr);
    drawGlobalViewGrid(&v, 10);
    EXPECT_EQ(firstDrawn(50), 12) << "rows reversed: the lines start below the label row";
    EXPECT_TRUE(same(px(120, 52), kGreen)) << "and the horizontal lines are 12 lower";
    EXPECT_TRUE(untouched(120, 40));
}

TEST_F(AddressGridTest, ReversedLabelsCountDown) {
    // With columns reversed the first column drawn is named after the last index; the label of
    // a 27-column grid's first cell is then "A'". Compare the drawn label with one drawn alone.
    GlobalView& v = grid(27, 1, 2);
    v.viewRect.right = 640;
    v.scale = 0.02; // cells of 20 pixels
    SetGWorld(world, nullptr);
    drawGlobalViewGrid(&v, 0);
    const Rect firstLabel{0, 0, 13, 20};
    std::vector<bool> drawnGrid;
    for (short y = firstLabel.top; y < firstLabel.bottom; ++y)
        for (short x = firstLabel.left; x < firstLabel.right; ++x) drawnGrid.push_back(!untouched(x, y));
    clear(kBase);
    SetGWorld(world, nullptr);
    const RGBColor green = kGreen;
    RGBForeColor(&green);
    MoveTo(5, 8); // the row label
    drawWhiteBackChar('1');
    MoveTo(10, 12);
    drawWhiteBackChar('A');
    drawWhiteBackChar('\'');
    std::vector<bool> alone;
    for (short y = firstLabel.top; y < firstLabel.bottom; ++y)
        for (short x = firstLabel.left; x < firstLabel.right; ++x) alone.push_back(!untouched(x, y));
    // The grid's lines (at 20 and at 16) lie outside the compared box.
    EXPECT_EQ(drawnGrid, alone);
}

} // namespace
} // namespace q7n::test::address_grid
