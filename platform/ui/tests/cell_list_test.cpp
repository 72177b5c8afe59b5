// The cell list on the window model, scripted input and a fake clock: sizes and capping, the
// scroll bars' limits and repeat timing, and what a click does.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/system/clock.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/tests/scripted_input.h"
#include "platform/ui/cell_list.h"
#include "platform/ui/click_counting.h"
#include "platform/ui/dialog_items.h"
#include "platform/ui/keyboard_mouse.h"

namespace {

using q7n::hooks::Hooks;
using q7n::input::InputFeed;
using q7n::test::ScriptedInput;
using namespace q7n::ui;

OBJ** fakeObj(int n) {
    return reinterpret_cast<OBJ**>(std::uintptr_t(0x1000 + 16 * n));
}

class CellList : public ::testing::Test {
protected:
    void SetUp() override {
        SetPort(nullptr);
        window = newWindow(Rect{100, 100, 500, 700});
        auto& h = Hooks<CellListHooks>::get();
        h.popUpListNGMap = [this](OBJ** obj, Point p) { popUps.push_back({obj, p}); };
        h.memOverCheck = [this](long size) {
            askedBytes = size;
            return !memoryShort;
        };
    }
    void TearDown() override {
        resetClicks();
        disposeWindow(window);
    }
    // The dispatch's count of the mouse-downs at a point: a double click there, or a single one.
    static void counted(Point at, bool twice) {
        resetClicks();
        EventRecord first{};
        first.what = mouseDown;
        first.where = at;
        first.when = q7n::time::ticks();
        setDoubleClick(first);
        if (!twice) return;
        EventRecord second = first;
        second.when = first.when + 5;
        setDoubleClick(second);
    }

    // A list of rows x 3 columns of 80 x 40 cells in the view (10, 10)-(330, 410), objects in
    // the first column.
    ListPtr makeList(short rows) {
        Point dims{rows, 3};
        ListPtr list = newList(window, Rect{10, 10, 330, 410}, &dims, Point{40, 80}, true, true);
        if (list)
            for (short r = 0; r < dims.v; ++r) list->columns[0][std::size_t(r)].obj = fakeObj(r);
        return list;
    }

    struct PopUp {
        OBJ** obj;
        Point where;
    };
    Hooks<CellListHooks>::Scoped scoped;
    Hooks<q7n::ui::UiInputHooks>::Scoped scopedInput;
    ScriptedInput script;
    WindowRef window = nullptr;
    std::vector<PopUp> popUps;
    bool memoryShort = false;
    long askedBytes = 0;
};

TEST_F(CellList, RowsAreCappedSoTheGridStaysWithin32000Pixels) {
    struct Case {
        short rows, cellHeight, keptRows;
        SInt32 capped;
    };
    const Case cases[] = {{1000, 40, 800, 1}, {800, 40, 800, 0}, {801, 40, 800, 1},
                          {500, 64, 500, 0},  {700, 64, 500, 1}, {3, 40, 3, 0}};
    for (const Case& c : cases) {
        Point dims{c.rows, 2};
        ListPtr list = newList(window, Rect{0, 0, 200, 300}, &dims, Point{c.cellHeight, 80}, true, true);
        ASSERT_TRUE(list) << c.rows;
        EXPECT_EQ(dims.v, c.keptRows) << c.rows << " x " << c.cellHeight;
        EXPECT_EQ(list->dims.v, c.keptRows);
        EXPECT_EQ(list->capped, c.capped);
        EXPECT_EQ(list->dataBounds.bottom, c.keptRows * c.cellHeight);
        EXPECT_EQ(list->dataBounds.right, 160);
        ASSERT_EQ(list->columns.size(), 2u);
        EXPECT_EQ(list->columns[1].size(), std::size_t(c.keptRows));
        const Rect last = list->columns[1].back().r;
        EXPECT_EQ(last.bottom, c.keptRows * c.cellHeight);
        EXPECT_EQ(last.left, 80);
        EXPECT_EQ(askedBytes, (long(c.keptRows) * kListCellBytes + 8) * 2);
    }
}

TEST_F(CellList, BarsViewAndMemoryShortage) {
    ListPtr list = makeList(20);
    ASSERT_TRUE(list);
    // The cell area loses the bars' 16 pixels; the bars sit at the right and the bottom.
    EXPECT_EQ(list->view.bottom, 314);
    EXPECT_EQ(list->view.right, 394);
    ASSERT_NE(list->vBar, nullptr);
    ASSERT_NE(list->hBar, nullptr);
    EXPECT_EQ(list->vBar->bounds.left, 394);
    EXPECT_EQ(list->vBar->bounds.bottom, 314);
    EXPECT_EQ(list->hBar->bounds.top, 314);
    // 20 rows of 40 in a view of 320 less 16: 800 - 304.
    EXPECT_EQ(list->vBar->maximum, 496);
    // 3 columns of 80 in a view of 400 less 16: nothing to scroll, so the bar is inactive.
    EXPECT_EQ(list->hBar->maximum, 0);
    EXPECT_EQ(list->hBar->hilite, 255);
    const std::size_t controls = window->controls.size();
    disposeList(std::move(list));
    EXPECT_EQ(window->controls.size(), controls - 2);

    memoryShort = true;
    EXPECT_FALSE(makeList(20));
    Point dims{0, 3};
    memoryShort = false;
    EXPECT_FALSE(newList(window, Rect{0, 0, 100, 100}, &dims, Point{40, 80}, true, true));
}

TEST_F(CellList, DisposingFreesTheCellsHandles) {
    ListPtr list = makeList(4);
    ASSERT_TRUE(list);
    list->columns[1][2].owned = NewHandle(64);
    list->columns[2][3].owned = NewHandle(16);
    disposeList(std::move(list)); // the leak checker sees a handle left behind
    disposeList(nullptr);
}

TEST_F(CellList, ArrowScrollingStaysWithinTheBar) {
    ListPtr list = makeList(20);
    ASSERT_TRUE(list);
    ControlRef bar = list->vBar;
    const Point down{300, 400}; // the bottom arrow of the vertical bar
    const Point up{20, 400};
    ASSERT_EQ(listBarPart(bar, down), kListPartDownArrow);
    ASSERT_EQ(listBarPart(bar, up), kListPartUpArrow);

    // A press released at once steps once.
    script.at(1, [](InputFeed& f) { f.buttonReleased(Point{300, 400}); });
    script.at(0, [](InputFeed& f) { f.buttonPressed(Point{300, 400}); });
    q7n::input::inputState().poll();
    scrollList(list.get(), bar, down, kListPartDownArrow);
    EXPECT_EQ(bar->value, 80);
    EXPECT_EQ(list->lastV, 80);
    EXPECT_EQ(bar->hilite, 0);

    // Held long: never past the maximum (496), then back up never below 0.
    const std::uint32_t t = script.elapsed();
    script.at(t, [](InputFeed& f) { f.buttonPressed(Point{300, 400}); });
    script.at(t + 200, [](InputFeed& f) { f.buttonReleased(Point{300, 400}); });
    q7n::input::inputState().poll();
    scrollList(list.get(), bar, down, kListPartDownArrow);
    EXPECT_EQ(bar->value, 496);
    const std::uint32_t t2 = script.elapsed();
    script.at(t2, [](InputFeed& f) { f.buttonPressed(Point{20, 400}); });
    script.at(t2 + 200, [](InputFeed& f) { f.buttonReleased(Point{20, 400}); });
    q7n::input::inputState().poll();
    scrollList(list.get(), bar, up, kListPartUpArrow);
    EXPECT_EQ(bar->value, 0);
}

TEST_F(CellList, ArrowRepeatWaitStartsAt15TicksAndHalves) {
    ListPtr list = makeList(200);
    ASSERT_TRUE(list);
    ControlRef bar = list->vBar;
    // Steps at 0, 15, 22, 25, 26, 27 ... ticks after the press.
    struct Case {
        std::uint32_t heldTicks;
        short value;
    };
    const Case cases[] = {{14, 80}, {16, 160}, {23, 240}, {26, 320}, {27, 400}};
    for (const Case& c : cases) {
        bar->value = 0;
        const std::uint32_t t = script.elapsed();
        script.at(t, [](InputFeed& f) { f.buttonPressed(Point{300, 400}); });
        script.at(t + c.heldTicks, [](InputFeed& f) { f.buttonReleased(Point{300, 400}); });
        q7n::input::inputState().poll();
        scrollList(list.get(), bar, Point{300, 400}, kListPartDownArrow);
        EXPECT_EQ(bar->value, c.value) << c.heldTicks;
    }
}

TEST_F(CellList, PageAndThumbParts) {
    ListPtr list = makeList(20);
    ASSERT_TRUE(list);
    ControlRef bar = list->vBar;
    // A page below the thumb: one view height (304) per step, limited by the maximum.
    const Point page{200, 400};
    ASSERT_EQ(listBarPart(bar, page), kListPartPageDown);
    script.at(script.elapsed(), [](InputFeed& f) { f.buttonPressed(Point{200, 400}); });
    script.at(script.elapsed() + 1, [](InputFeed& f) { f.buttonReleased(Point{200, 400}); });
    q7n::input::inputState().poll();
    scrollList(list.get(), bar, page, kListPartPageDown);
    EXPECT_EQ(bar->value, 304);

    // The thumb follows the mouse with the first press's offset kept, clamped to the range.
    bar->value = 0;
    const std::uint32_t t = script.elapsed();
    script.at(t, [](InputFeed& f) { f.buttonPressed(Point{40, 400}); });
    script.at(t + 2, [](InputFeed& f) { f.mouseMoved(Point{140, 400}); });
    script.at(t + 4, [](InputFeed& f) { f.mouseMoved(Point{900, 400}); });
    script.at(t + 6, [](InputFeed& f) { f.buttonReleased(Point{900, 400}); });
    q7n::input::inputState().poll();
    scrollList(list.get(), bar, Point{40, 400}, kListPartThumb);
    EXPECT_EQ(bar->value, 496);
}

TEST_F(CellList, ClicksInCells) {
    ListPtr list = makeList(20);
    ASSERT_TRUE(list);
    const Point inRow2{10 + 2 * 40 + 20, 10 + 100}; // row 2, column 1
    struct Case {
        const char* name;
        bool doubleClick;
        std::uint32_t releaseTick; // after the press
        OBJ** result;
        std::size_t popUps;
    };
    const Case cases[] = {
        {"quick single click does nothing", false, 3, nullptr, 0},
        {"released at 14 ticks is still a click", false, 14, nullptr, 0},
        {"held 15 ticks opens the NG map", false, 40, nullptr, 1},
        {"double click returns the row's object", true, 1, fakeObj(2), 0},
    };
    for (const Case& c : cases) {
        popUps.clear();
        const std::uint32_t t = script.elapsed();
        script.at(t, [inRow2](InputFeed& f) { f.buttonPressed(inRow2); });
        script.at(t + c.releaseTick, [inRow2](InputFeed& f) { f.buttonReleased(inRow2); });
        q7n::input::inputState().poll();
        counted(inRow2, c.doubleClick);
        EXPECT_EQ(clickList(list.get(), inRow2), c.result) << c.name;
        ASSERT_EQ(popUps.size(), c.popUps) << c.name;
        if (!popUps.empty()) {
            EXPECT_EQ(popUps[0].obj, fakeObj(2));
            EXPECT_EQ(popUps[0].where.h, inRow2.h);
        }
        if (c.result != nullptr || c.popUps) {
            EXPECT_FALSE(getDoubleClick()) << c.name << ": the clicks start afresh";
        }
        script.tick(30);
        q7n::input::inputState().poll();
    }
}

TEST_F(CellList, ClickInABarScrollsInsteadOfChoosing) {
    ListPtr list = makeList(20);
    ASSERT_TRUE(list);
    const std::uint32_t t = script.elapsed();
    script.at(t, [](InputFeed& f) { f.buttonPressed(Point{300, 400}); });
    script.at(t + 1, [](InputFeed& f) { f.buttonReleased(Point{300, 400}); });
    q7n::input::inputState().poll();
    counted(Point{300, 400}, true);
    EXPECT_EQ(clickList(list.get(), Point{300, 400}), nullptr);
    EXPECT_EQ(list->vBar->value, 80);
}

TEST_F(CellList, ScrolledCellsAndTheFrozenColumn) {
    ListPtr list = makeList(20);
    ASSERT_TRUE(list);
    // Row 3 of the first column moves up with v and never sideways; column 2 moves with h too.
    const Rect first = listCellRect(*list, 0, 3, 50, 40);
    EXPECT_EQ(first.top, 10 + 120 - 40);
    EXPECT_EQ(first.left, 10);
    const Rect third = listCellRect(*list, 2, 3, 50, 40);
    EXPECT_EQ(third.left, 10 + 160 - 50);
    EXPECT_EQ(third.right, 10 + 240 - 50);
}

TEST_F(CellList, PicturesKeepTheirAspect) {
    struct Case {
        Rect cell, pic, expected;
    };
    const Case cases[] = {
        // A wide picture fills the width and is centred vertically; the result is inset by 1.
        {{0, 0, 40, 80}, {0, 0, 10, 40}, {11, 1, 29, 79}},
        // A tall one fills the height and is centred horizontally.
        {{0, 0, 40, 80}, {0, 0, 40, 20}, {1, 31, 39, 49}},
        // Very thin: never thinner than 1 pixel.
        {{0, 0, 40, 80}, {0, 0, 1, 400}, {21, 1, 22, 79}},
        // No picture frame: the whole cell.
        {{0, 0, 40, 80}, {0, 0, 0, 0}, {1, 1, 39, 79}},
    };
    for (const Case& c : cases) {
        const Rect r = fitCellPicture(c.cell, c.pic);
        EXPECT_TRUE(EqualRect(&r, &c.expected))
            << r.top << "," << r.left << "," << r.bottom << "," << r.right << " for " << c.pic.right;
    }
}

TEST_F(CellList, DrawingAskesForThePicturesOfVisibleRowsOnly) {
    ListPtr list = makeList(20);
    ASSERT_TRUE(list);
    std::vector<std::pair<OBJ**, short>> drawn;
    auto& h = Hooks<CellListHooks>::get();
    h.pictureCount = [](OBJ** obj) { return obj == fakeObj(1) ? short(1) : short(3); };
    h.firstPictureBounds = [](OBJ**) { return Rect{0, 0, 40, 40}; };
    h.drawPicture = [&drawn](OBJ** obj, short column, const Rect&) { drawn.push_back({obj, column}); };
    GWorldPtr world = nullptr;
    Rect bounds{0, 0, 400, 600};
    ASSERT_EQ(NewGWorld(&world, 32, &bounds, nullptr, nullptr, 0), noErr);
    window->port = world;
    updateList(list.get());
    // 304 pixels of view show rows 0 to 7 (the eighth partly); row 1 has one picture, so only
    // columns 0 and 1.
    std::size_t row1 = 0;
    for (auto& d : drawn) {
        EXPECT_LT(d.first, fakeObj(8));
        if (d.first == fakeObj(1)) ++row1;
    }
    EXPECT_EQ(row1, 2u);
    EXPECT_EQ(drawn.size(), 8u * 3 - 1);

    // Scrolled down two rows: what stays in view is copied, only the strip is drawn (rows 8 and 9
    // come into view; in the inner columns rows 3 to 6 lie wholly in the copied pixels, while the
    // cells along the view's edges get their one-pixel border redrawn).
    drawn.clear();
    list->vBar->value = 80;
    updateList(list.get());
    std::set<OBJ**> rows;
    for (auto& d : drawn)
        if (d.second > 0) rows.insert(d.first);
    EXPECT_TRUE(rows.count(fakeObj(8)) && rows.count(fakeObj(9)));
    for (int r = 3; r <= 6; ++r) EXPECT_FALSE(rows.count(fakeObj(r))) << r;
    EXPECT_EQ(list->lastV, 80);
    window->port = nullptr;
    DisposeGWorld(world);
}

} // namespace
