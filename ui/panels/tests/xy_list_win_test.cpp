// The table window offscreen, driven through its events on scripted input and a fake clock: the
// first window and the remembered rectangle, scroll ranges, the wheel, width drags, the still
// press on a header that sorts, the edit drag and in-place editing through the real input box.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/toolbox/input_state.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/tests/scripted_input.h"
#include "platform/toolbox/window_toolkit.h"
#include "platform/ui/dialog_items.h"
#include "platform/ui/keyboard_mouse.h"
#include "ui/panels/input_panels.h"
#include "ui/panels/tests/panels_test_support.h"
#include "ui/xy_list_win.h"

namespace {

using namespace q7n;

constexpr int kShiftKey = 56;
constexpr int kOptionKey = 58;

// Each test gets zeroed window globals, a scripted mouse and clock, and hooks that stand in for
// the toolkit. A test builds its table with table(), plays a press through click(), which runs
// HandleClick directly, and reads the outcome from the cells or the scroll bars.
class TableWindow : public ::testing::Test {
protected:
    void SetUp() override {
        test::ensureApplication();
        // A closing window leaves its rectangle and editing flag in these globals and the next one
        // opens from them. Zeroing them makes each test start with the default 480 by 240 window,
        // on which many of the coordinates below depend.
        gCalcSheetWindowPos = Point{0, 0};
        gCalcSheetWindowSize = Point{0, 0};
        gCanBeEdit = 0;
        // The application's input box, as the start-up registers it.
        ui::tableWindowPort().InPutBox = [](WindowRef w, const Rect* r, const char* initial) {
            return ui::InPutBox(w, r, initial);
        };
        hooks::Hooks<WindowToolkitHooks>::get().setWindowTitle = [this](WindowRef, std::string_view t) {
            title = std::string(t);
        };
    }

    // A table of columns × rows, column 0 named "r<row>", the others "<column>.<row>".
    std::unique_ptr<CXYListWin> table(short columns, short rows, long attribute = 0) {
        auto t = std::make_unique<CXYListWin>();
        for (short r = 0; r < rows; ++r)
            for (short c = 0; c < columns; ++c) {
                // The text names its own cell, so a moved or copied cell can be recognised: column
                // 0 row 1 holds "r1", column 1 row 2 holds "1.2".
                std::string text =
                    c == 0 ? "r" + std::to_string(r) : std::to_string(c) + "." + std::to_string(r);
                t->SetData(c, r, text.data(), attribute);
            }
        t->Update();
        return t;
    }

    // The window's local point in the global coordinates its port maps from.
    static Point global(const CXYListWin& t, Point local) {
        // SetPort changes the current port, so the caller's port is kept for the length of this
        // function.
        const q7n::qd::SavedPort saved;
        SetPort(t.port());
        Point origin{0, 0};
        // Mapping global (0, 0) gives the offset from global to local, and subtracting it goes the
        // other way. If it reads as local (-90, -120), then local (8, 48) is global (98, 168).
        // Points are written v first, then h.
        GlobalToLocal(&origin);
        return Point{short(local.v - origin.v), short(local.h - origin.h)};
    }

    // A press at the local point, the moves at their ticks, the release after the last; the
    // click is handled as the window's event.
    void click(CXYListWin& t, Point local, const std::vector<std::pair<std::uint32_t, Point>>& moves = {},
               std::uint32_t releaseTick = 2) {
        const Point at = global(t, local);
        auto& input = input::inputState();
        // The button must already be down when HandleClick runs, because the tracking in there
        // looks at the input state and not just at the event.
        input.mouseMoved(at);
        input.buttonPressed(at);
        // Script ticks count from the start of the test, so the click's own ticks are added to the
        // present one; a test can then click several times.
        const std::uint32_t now = script.elapsed();
        std::uint32_t last = 0;
        for (const auto& [tick, p] : moves) {
            // The point is converted now and captured by value, since the loop's variables are
            // gone by the time the script plays the move.
            const Point g = global(t, p);
            script.at(now + tick, [g](input::InputFeed& f) { f.mouseMoved(g); });
            last = tick;
        }
        // The release comes at least two ticks after the last move, so that move is seen with the
        // button still down. A move at tick 4 gives a release at 6; no moves and a releaseTick of
        // 40 give 40.
        const std::uint32_t release = std::max(last + 2, releaseTick);
        script.at(now + release, [](input::InputFeed& f) { f.buttonReleased(input::inputState().mouse()); });
        EventRecord event{};
        event.what = mouseDown;
        event.where = at;
        t.HandleClick(event);
        // A click that ended before its release (a sort) lets the rest of the script happen.
        for (int i = 0; i < 100 && input.button(); ++i) {
            // The limit of 100 ticks ends the loop even if the release never arrives; the longest
            // press in these tests is 40 ticks.
            script.tick();
            input.poll();
        }
        // Button events left in the queue would otherwise be taken for part of the next click.
        input.flushButtonEvents();
    }

    // Lists a column's texts from the top row down, with a cell that has no text read as an empty
    // string.
    std::vector<std::string> column(CXYListWin& t, short c) {
        std::vector<std::string> texts;
        for (CYNode* cell : t.Cells(t.GetColumn(c))) texts.push_back(cell->text ? cell->text : "");
        return texts;
    }

    test::ScriptedInput script;
    // There is one Scoped for each hook table that SetUp or a test assigns to. Those hooks capture
    // the fixture or a test's locals, so they must not be called once the test is over.
    hooks::Hooks<ui::TableWindowPort>::Scoped keepPort;
    hooks::Hooks<WindowToolkitHooks>::Scoped keepToolkit;
    hooks::Hooks<ui::UiInputHooks>::Scoped keepInput;
    std::string title;
};

TEST_F(TableWindow, FirstWindowAndTheRememberedRectangle) {
    auto first = std::make_unique<CXYListWin>();
    WindowRef w = first->GetMyWindow();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->content.right - w->content.left, 480);
    EXPECT_EQ(w->content.bottom - w->content.top, 240);
    EXPECT_EQ(title, "Table Window");
    EXPECT_TRUE(w->visible);
    EXPECT_EQ(first->viewRect.right, 480 - 15);
    EXPECT_EQ(first->viewRect.bottom, 240 - 15);
    first->canBeEdit = 1;
    first->Resize(300, 200);
    MoveWindow(w, 120, 90, false);
    // Closing the window is what stores the rectangle and the editing flag, so the second window
    // may be created only after this.
    first.reset();
    EXPECT_EQ(gCanBeEdit, 1);

    auto second = std::make_unique<CXYListWin>();
    w = second->GetMyWindow();
    EXPECT_EQ(w->content.left, 120);
    EXPECT_EQ(w->content.top, 90);
    EXPECT_EQ(w->content.right - w->content.left, 300);
    EXPECT_EQ(w->content.bottom - w->content.top, 200);
    // Left 120 plus width 300.
    EXPECT_EQ(GetCalcSheetRect().right, 420);
    EXPECT_EQ(second->GetViewYLine(), 0);
}

TEST_F(TableWindow, ScrollRangesFollowTheColumnsAndRows) {
    auto t = table(2, 30);
    t->SetWidth(0, 100);
    t->SetWidth(1, 100);
    t->Update(Rect{0, 0, 200, 165}); // a view 150 wide, 185 high
    // The columns are 200 wide in a view of 150, which leaves 50 to scroll.
    EXPECT_EQ(t->hScrollBar->maximum, 50);
    // Thirty rows of 16 and the header's 16 make 496, less the 185 in view: 311. The header does
    // not scroll, so the page size below leaves it out.
    EXPECT_EQ(t->vScrollBar->maximum, 30 * 16 + 16 - 185);
    EXPECT_EQ(t->vScrollBar->viewSize, 185 - 16);
    t->hScrollBar->value = 40;
    t->SetWidth(1, 20); // everything fits now
    // The widths now add up to 120, less than the 150 in view, so the range shrinks to 0 and the
    // old value of 40 has to be pulled back with it.
    t->AdjustScrollBar();
    EXPECT_EQ(t->hScrollBar->maximum, 0);
    EXPECT_EQ(t->hScrollBar->value, 0);
    // The cells drawn out of view have empty rectangles; the first visible column gives the step.
    t->ViewYLine(10);
    EXPECT_EQ(t->GetViewYLine(), 10 * 16);
    EXPECT_TRUE(EmptyRect(&t->GetCell(0, 0)->cellRect));
    EXPECT_FALSE(EmptyRect(&t->GetCell(0, 10)->cellRect));
    // Row 1000 would be at pixel 16000, so the value stops at the maximum.
    t->ViewYLine(1000);
    EXPECT_EQ(t->GetViewYLine(), t->vScrollBar->maximum) << "not beyond the last row";
    EXPECT_EQ(t->GetScrollPich(t->vScrollBar).forward, 16);
    // Without scroll bars the row calls do nothing.
    t->Dispose();
    EXPECT_EQ(t->vScrollBar, nullptr);
    t->ViewYLine(5);
    t->Update();
    EXPECT_EQ(t->GetViewYLine(), 0);
}

TEST_F(TableWindow, WheelNotchesScrollEightPixelsBackOrForward) {
    auto t = table(2, 40);
    t->vScrollBar->value = 40;
    const struct {
        // Each step goes on from the value the one before left: 40 - 8 = 32, then 32 + 16 = 48,
        // then 48 - 80 is held at 0, and the last is held at the maximum.
        long delta;
        SInt32 value;
    } steps[] = {{1, 32}, {-2, 48}, {10, 0}, {-1000, t->vScrollBar->maximum}};
    for (const auto& s : steps) {
        EXPECT_TRUE(ui::dispatchWheel(t->GetMyWindow(), 0, s.delta));
        EXPECT_EQ(t->vScrollBar->value, s.value) << s.delta;
    }
    // The handle is taken first because the table can't be asked for it after the reset.
    const WindowRef w = t->GetMyWindow();
    t.reset();
    EXPECT_FALSE(ui::dispatchWheel(w, 0, 1)) << "the closed window's handler went with it";
}

TEST_F(TableWindow, WidthDragsStayWithinLimitsAndSelectedColumnsFollow) {
    auto t = table(4, 3);
    t->GetColumn(2)->select = 1;
    const Point border{8, 48}; // column 0's right edge in the header strip
    const struct {
        short to;
        short width;
    } drags[] = {{-200, 24}, {2000, 640}, {60, 60}};
    for (const auto& d : drags) {
        // The border is found by the idle pass that follows the mouse.
        SetPort(t->port());
        input::inputState().mouseMoved(
            global(*t, Point{border.v, short(t->GetColumn(0)->headerFrame.right)}));
        // Idle sets widthColumn from the mouse position, and the press then drags that column.
        // Without this pass the click would not start on a known border.
        t->Idle();
        ASSERT_EQ(t->widthColumn, t->GetColumn(0));
        EXPECT_EQ(t->cursorSet, 1);
        const short from = short(t->GetColumn(0)->headerFrame.right);
        const short startWidth = t->GetWidth(0);
        // The edge moves by the difference between the wanted and the present width. In the second
        // drag the column is 24 wide and 2000 is asked for, so the mouse goes 1976 to the right.
        click(*t, Point{border.v, from}, {{2, Point{border.v, short(from + d.to - startWidth)}}});
        EXPECT_EQ(t->GetWidth(0), d.width) << d.to;
        EXPECT_EQ(t->GetWidth(2), d.width) << "the selected column follows";
        EXPECT_EQ(t->GetWidth(1), kXYNewColumnWidth);
    }
}

TEST_F(TableWindow, StillPressOnAHeaderAsksForTheSortDirection) {
    auto t = table(1, 3);
    const char* values[] = {"10", "9", "100"};
    // The table was made with one column, so this adds column 1. As numbers the values sort 9, 10,
    // 100; as text "9" would come last, so the checks below tell the two orders apart.
    for (short r = 0; r < 3; ++r) t->SetData(1, r, const_cast<char*>(values[r]), kXYCellNumeric);
    t->SetSortEnable(1);
    t->Update();
    std::vector<std::string> asked;
    // The menu's answer is the item's number counted from 1, and 0 means that nothing was chosen.
    short answer = 0;
    // The operator's choice in the pop-up menu.
    hooks::Hooks<ui::UiInputHooks>::get().popUpTextMenu = [&](const std::vector<std::string>& items, Point,
                                                              short, bool) {
        asked = items;
        return answer;
    };
    const Point header{8, 70};
    click(*t, header, {}, 40); // held still for 40 ticks
    EXPECT_EQ(asked, (std::vector<std::string>{"Ascending", "Descending"}));
    EXPECT_EQ(column(*t, 1), (std::vector<std::string>{"10", "9", "100"})) << "no item chosen: unchanged";

    answer = 1;
    click(*t, header, {}, 40);
    EXPECT_EQ(column(*t, 1), (std::vector<std::string>{"9", "10", "100"}));
    // Whole rows move: the 9 came from row 1, so "r1" is now on top.
    EXPECT_EQ(column(*t, 0), (std::vector<std::string>{"r1", "r0", "r2"}));
    answer = 2;
    click(*t, header, {}, 40);
    EXPECT_EQ(column(*t, 1), (std::vector<std::string>{"100", "10", "9"}));

    // A short press sorts nothing.
    asked.clear();
    // The same press as before but released after 5 ticks instead of 40, too soon for the menu.
    click(*t, header, {}, 5);
    EXPECT_TRUE(asked.empty());
}

TEST_F(TableWindow, SortKeepsAttributesAndPictures) {
    auto t = table(3, 4);
    const SInt32 attributes[] = {16, 32, 36, 2};
    for (short r = 0; r < 4; ++r) t->GetCell(1, r)->attribute = attributes[r];
    char names[][3] = {"d", "b", "a", "c"};
    for (short r = 0; r < 4; ++r) t->SetData(0, r, names[r]);
    PicHandle picture = reinterpret_cast<PicHandle>(NewHandleClear(Size(sizeof(Picture))));
    (**picture).picFrame = Rect{0, 0, 8, 8};
    CYNode* cell = t->SetPicData(2, 0, picture);
    DisposeHandle(reinterpret_cast<Handle>(picture));
    cell->userData1 = 7;
    // The handle the cell itself holds is the one to compare after the sort, as the test's own was
    // disposed above.
    const PicHandle kept = cell->picture;
    t->SetSortEnable(1);
    EXPECT_EQ(t->SortItem(t->GetCell(0, 0), 3), 1);
    EXPECT_EQ(column(*t, 0), (std::vector<std::string>{"a", "b", "c", "d"}));
    // The names d, b, a, c had 16, 32, 36, 2, so in the order a, b, c, d the attributes read 36,
    // 32, 2, 16. Row 0, with the picture, was "d" and ends in row 3.
    const SInt32 sorted[] = {36, 32, 2, 16};
    for (short r = 0; r < 4; ++r) EXPECT_EQ(t->GetCell(1, r)->attribute, sorted[r]) << r;
    EXPECT_EQ(t->GetCell(2, 3)->picture, kept);
    EXPECT_EQ(t->GetCell(2, 3)->userData1, 7);
    t->SetSortEnable(0);
    // With sorting turned off SortItem reports 0 and not 1.
    EXPECT_EQ(t->SortItem(t->GetCell(0, 0), 1), 0);
}

TEST_F(TableWindow, OptionDragFillsTheMarkedCellsOfAColumn) {
    auto t = table(2, 5, kXYCellEditable);
    t->GetCell(1, 3)->attribute = 0; // not editable: left alone
    t->canBeEdit = 1;
    input::inputState().keyPressed(kOptionKey);
    // From cell (1, 0) down to row 4.
    click(*t, Point{24, 60}, {{2, Point{40, 62}}, {4, Point{90, 62}}});
    input::inputState().keyReleased(kOptionKey);
    // Below the 16-pixel header, v 24, 40 and 90 fall in rows 0, 1 and 4. Row 2 is filled although
    // no move stopped on it, and row 3 keeps its text because it is not editable.
    EXPECT_EQ(column(*t, 1), (std::vector<std::string>{"1.0", "1.0", "1.0", "1.3", "1.0"}));
    EXPECT_EQ(column(*t, 0)[1], "r1") << "the drag stays in its column";
}

TEST_F(TableWindow, ClickOnAnEditableCellOpensTheInputBox) {
    const struct {
        const char* typed; // null: Escape
        const char* after;
    } cases[] = {{nullptr, "1.2"}, {"new", "new"}, {"", "1.2"}};
    for (const auto& c : cases) {
        auto t = table(2, 4, kXYCellEditable);
        t->canBeEdit = 1;
        bool opened = false;
        // The box is worked while HandleClick is still running, so this must be set up before the
        // click. Returning false asks to be called again, until the box is visible.
        test::whenReady(qApp, [&c, &opened] {
            ui::InPutNumberVuzo* box = ui::InPutNumberVuzo::current();
            if (!box || !box->window()->isVisible()) return false;
            opened = true;
            QLineEdit* field = box->textField();
            EXPECT_EQ(field->text(), "1.2");
            if (!c.typed) {
                QTest::keyClick(field, Qt::Key_Escape);
                return true;
            }
            field->setText(c.typed);
            QTest::keyClick(field, Qt::Key_Return);
            return true;
        });
        // v 56 is 40 below the header, which is row 2, and h 60 is in column 1: the cell that
        // holds "1.2".
        click(*t, Point{56, 60});
        EXPECT_TRUE(opened);
        EXPECT_EQ(column(*t, 1)[2], c.after) << (c.typed ? c.typed : "Escape");
    }
    // Editing off: no box.
    auto t = table(2, 4, kXYCellEditable);
    ui::tableWindowPort().InPutBox = [](WindowRef, const Rect*, const char*) -> char* {
        ADD_FAILURE() << "a box opened";
        return nullptr;
    };
    click(*t, Point{56, 60});
}

TEST_F(TableWindow, ShiftClicksAddRowsWhenWholeRowsAreSelected) {
    auto t = table(3, 5);
    t->SetSelectAllRow(1);
    t->SetCanShiftSelect(1);
    click(*t, Point{24, 60});
    // Column 2 is read although the clicks land in columns 1 and 0, so a mark there shows that the
    // whole row was selected.
    auto selectedRows = [&t] {
        std::vector<int> rows;
        for (CYNode* cell : t->Cells(t->GetColumn(2))) rows.push_back(cell->select);
        return rows;
    };
    EXPECT_EQ(selectedRows(), (std::vector<int>{1, 0, 0, 0, 0}));
    input::inputState().keyPressed(kShiftKey);
    click(*t, Point{56, 10});
    input::inputState().keyReleased(kShiftKey);
    EXPECT_EQ(selectedRows(), (std::vector<int>{1, 0, 1, 0, 0}));
    // Without Shift the new row, 3, replaces the two selected before.
    click(*t, Point{72, 10});
    EXPECT_EQ(selectedRows(), (std::vector<int>{0, 0, 0, 1, 0}));
}

} // namespace

namespace {

TEST_F(TableWindow, ThumbDragShowsTheRowNumberAndHidesItAfter) {
    auto t = table(2, 60);
    SetPort(t->port());
    input::inputState().mouseMoved(global(*t, Point{100, 470}));
    t->vScrollBar->value = 160;
    t->DrawBarNum(t->vScrollBar);
    const ui::HelpContent* tag = ui::shownHelpTag();
    ASSERT_NE(tag, nullptr);
    // The tag shows the row at the top of the view: 160 pixels at 16 a row is row 10.
    EXPECT_EQ(tag->text, "10");
    t->showBarNum = 0;
    // The tag from the first call has to go first, or it would still be found after the second
    // one.
    HideHelp();
    t->DrawBarNum(t->vScrollBar);
    EXPECT_EQ(ui::shownHelpTag(), nullptr);
    t->showBarNum = 1;

    // The thumb dragged down the bar: the rows follow, the tag goes with the release.
    t->vScrollBar->value = 0;
    const Rect bar = t->vScrollBar->bounds;
    // With the value at 0 the thumb is at the top of its track, so a press 20 below the bar's top
    // catches it.
    click(*t, Point{short(bar.top + 20), short(bar.left + 5)},
          {{2, Point{short(bar.top + 120), short(bar.left + 5)}}});
    EXPECT_GT(t->GetViewYLine(), 0);
    EXPECT_EQ(ui::shownHelpTag(), nullptr);
    // The down arrow steps one row.
    const SInt32 before = t->GetViewYLine();
    click(*t, Point{short(bar.bottom - 5), short(bar.left + 5)});
    EXPECT_EQ(t->GetViewYLine(), before + 16);
}

TEST_F(TableWindow, FrozenColumnStaysWhileTheOthersScroll) {
    auto t = table(6, 3);
    t->SetWidth(0, 80);
    for (short c = 1; c < 6; ++c) t->SetWidth(c, 120);
    t->xFix = 1; // a derived window freezes column 0
    t->Update();
    // Any nonzero xFix asks for a frozen column, and Update replaces the 1 with the real width of
    // column 0.
    EXPECT_EQ(t->xFix, 80);
    EXPECT_EQ(t->hScrollBar->bounds.left, t->viewRect.left + 80);
    t->hScrollBar->value = 100;
    t->Draw();
    EXPECT_EQ(t->GetColumn(0)->headerFrame.left, 0);
    // The frame is the column's full place, scrolled to -20 and partly under column 0; headerRect
    // is the part left to draw, starting at 80.
    EXPECT_EQ(t->GetColumn(1)->headerFrame.left, 80 - 100);
    EXPECT_EQ(t->GetColumn(1)->headerRect.left, 80) << "clipped right of the frozen column";
    // Dragging column 0's border changes the frozen width too.
    input::inputState().mouseMoved(global(*t, Point{8, 80}));
    t->Idle();
    // The border was found by the Idle above. Moving it from 80 to 100 widens the column by 20,
    // and xFix must follow or the scrolled columns would start at the wrong place.
    click(*t, Point{8, 80}, {{2, Point{8, 100}}});
    EXPECT_EQ(t->GetWidth(0), 100);
    EXPECT_EQ(t->xFix, 100);
}

} // namespace

namespace {

constexpr int kControlKey = 59;

TEST_F(TableWindow, DragBelowTheViewScrollsAndSelectsTheRowsPassed) {
    auto t = table(2, 40);
    const short below = short(t->viewRect.bottom + 10);
    // The mouse leaves the view at tick 2 and stays below it until the release at tick 40, so the
    // scrolling has to go on with no further moves.
    click(*t, Point{24, 60}, {{2, Point{below, 60}}}, 40);
    EXPECT_GE(t->GetViewYLine(), 4 * 16) << "the view followed the mouse";
    std::vector<int> selected;
    for (CYNode* cell : t->Cells(t->GetColumn(1))) selected.push_back(cell->select);
    const auto last = std::find(selected.rbegin(), selected.rend(), 1);
    // Searching from the end finds the last selected row, and the distance to rend is its index
    // plus one: row 17 gives 18. With nothing selected it is 0 and the next check fails.
    const long rows = long(selected.rend() - last);
    EXPECT_GT(rows, 14) << "more rows than one view holds";
    for (long r = 0; r < rows; ++r) EXPECT_EQ(selected[std::size_t(r)], 1) << r;
    // The drag began in column 1, so column 0 takes no part.
    for (CYNode* cell : t->Cells(t->GetColumn(0))) EXPECT_EQ(cell->select, 0);
    EXPECT_TRUE(EmptyRect(&t->GetCell(1, 0)->cellRect)) << "the start row scrolled out and stayed selected";
}

TEST_F(TableWindow, ControlClickOffersToClearTheTable) {
    auto t = table(3, 4);
    std::vector<std::string> offered;
    short answer = 0;
    hooks::Hooks<ui::UiInputHooks>::get().popUpTextMenu = [&](const std::vector<std::string>& items, Point,
                                                              short, bool) {
        offered = items;
        return answer;
    };
    t->setCanClearContents(1);
    t->setCanClearContents(0); // zero leaves the option on
    input::inputState().keyPressed(kControlKey);
    click(*t, Point{40, 40});
    EXPECT_EQ(offered, std::vector<std::string>{"clear"});
    EXPECT_EQ(t->GetXYSize().rows, 4) << "nothing chosen";
    answer = 1;
    click(*t, Point{40, 40});
    input::inputState().keyReleased(kControlKey);
    // Clearing removes the rows and keeps the columns.
    EXPECT_EQ(t->GetXYSize().rows, 0);
    EXPECT_EQ(t->GetXYSize().columns, 3);
    // Reading the flag also resets it, so one clearing is reported once.
    EXPECT_EQ(t->didClearContents(), 1);
    EXPECT_EQ(t->didClearContents(), 0);
}

} // namespace
