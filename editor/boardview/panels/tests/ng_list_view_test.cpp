// The NG list window on the simulated machine: which objects it lists and how its grid is laid
// out, the scroll position it keeps between openings, the mode pop-up, a double click on a row
// (the object selected and the stage driven to its field) and the NG map pop-up.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "editor/boardview/panels/boardview_panels_registration.h"
#include "editor/boardview/panels/ng_list_view.h"
#include "machine/stage_moves.h"
#include "machine/tests/board_safety_fixture.h"
#include "model/objects/obj_lists.h"
#include "model/program_state.h"
#include "model/settings/prefers.h"
#include "platform/base/pascal_strings.h"
#include "platform/cocoa/small_controls.h"
#include "platform/qd/view_ports.h"
#include "platform/system/clock.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/window_toolkit.h"
#include "platform/ui/cell_list.h"
#include "platform/ui/dialog_items.h"
#include "platform/ui/keyboard_mouse.h"
#include "sim/stage_sim.h"
#include "tests/support/double_click_here.h"
#include "tests/support/scoped_value.h"
#include "ui/panels/tests/panels_test_support.h"
#include "ui/shell_port.h"

namespace q7n::test {
namespace {

using namespace q7n::boardview;

// Drives the NG list view without an operator: objects are put on the side, clicks and pop-up
// choices are fed to the view, and the outcome is read from its result, the selection, the stage
// position and the preferences. The fixture owns a simulated stage and one view at a time. The
// view also works through globals, gOldNGListViewClass for the open view and lastY for its scroll
// position, so a test closes one view before it opens the next. For a held press, a clock moved by
// sleeps decides when the button goes up.
constexpr long kNGListTravelX = 45000;

// A clock that moves on only when slept on, and lets the mouse button go once a number of ticks
// have passed; while the button is held it notes which windows were on screen.
class ButtonHoldClock final : public time::Clock {
public:
    // Ticks are sixtieths of a second and the clock counts microseconds, so 40 ticks become 40 *
    // 1000000 / 60 = 666666.
    explicit ButtonHoldClock(std::int64_t releaseTicks) : releaseAt_(releaseTicks * 1'000'000 / 60) {}
    std::int64_t wallMicros() override { return 1'700'000'000'000'000 + now_; }
    std::int64_t monotonicMicros() override { return now_; }
    std::int32_t utcOffsetSeconds(std::int64_t) override { return 0; }
    // Only sleeping moves the time, so a loop that polled the button without sleeping would never
    // see it released. The windows are noted before the button is let go, so a map still up at the
    // last sleep of the hold is recorded.
    void sleepMicros(std::int64_t us) override {
        if (us > 0) now_ += us;
        // The map is recognised by its content size alone, 160 wide and 120 high. If several
        // windows match, the last one in the order wins.
        for (WindowRef w : ui::windowOrder())
            if (w->visible && w->content.right - w->content.left == 160 &&
                w->content.bottom - w->content.top == 120)
                shownMap = w->content;
        if (!released && now_ >= releaseAt_) {
            released = true;
            input::inputState().buttonReleased(Point{0, 0});
        }
    }
    bool released = false;
    Rect shownMap{};

private:
    std::int64_t now_ = 0;
    std::int64_t releaseAt_;
};

class NGListOnMachine : public BoardSafetyTest {
protected:
    void SetUp() override {
        BoardSafetyTest::SetUp();
        ensureApplication();
        model::resetProgramState();
        realPos = gRealRobotPos = {0, 0};
        gContType = 2;
        // The travel is set before the stage is built, and 45000 by 40000 leaves room for the
        // fields the tests drive to, such as 2600, 1800.
        prefs::write<SInt32>(kPrefStageTravelX, SInt32(kNGListTravelX));
        prefs::write<SInt32>(kPrefStageTravelY, 40000);
        stage = std::make_unique<sim::SimStage>(sim, sim::StagePoint{kNGListTravelX, 0});
        clearViewNGListMem();
        gAlertDialogResNo = 131;
    }
    // The order matters: closing the view stores its scroll position in lastY, so the list memory
    // is cleared after that, and the view's cells refer to objects, so it goes before the program
    // state is reset.
    void TearDown() override {
        view.reset();
        clearViewNGListMem();
        model::resetProgramState();
        realPos = gRealRobotPos = {0, 0};
        gContType = 0;
        BoardSafetyTest::TearDown();
    }
    // An object of the side with a number of pictures, NG or not, hidden or not.
    static OBJ** object(short pictures, bool ng, bool hidden = false, LongPoint at = {1000, 1000}) {
        OBJ** o = newObj();
        (**o).picNum = pictures;
        if (ng) (**o).flags |= kObjFlagNG;
        if (hidden) (**o).flags |= kObjFlagHidden;
        (**o).moveX = at.h;
        (**o).moveY = at.v;
        return o;
    }
    // The assignment builds the new view before it destroys an old one, so call close() first when
    // a view is still open. The reference is valid until then.
    OldNGListView& open() {
        gAlertDialogResNo = 131;
        view = std::make_unique<OldNGListView>();
        return *view;
    }
    void close() { view.reset(); }
    // Cells are stored column by column, so the first column gives one object per row, from top to
    // bottom.
    static std::vector<OBJ**> rows(const OldNGListView& v) {
        std::vector<OBJ**> out;
        for (const ui::ListCell& c : v.list()->columns[0]) out.push_back(c.obj);
        return out;
    }

    std::unique_ptr<sim::SimStage> stage;
    std::unique_ptr<OldNGListView> view;
    // These two keep hook changes, such as those of registerBoardViewPanels, from reaching the
    // next test.
    hooks::Hooks<ui::UiInputHooks>::Scoped savedInput;
    hooks::Hooks<ui::CellListHooks>::Scoped savedCells;
};

// The objects with 9 and 7 pictures must not count, one for not being NG and the other for being
// hidden. The widest row left has 5 pictures, which gives 5 + 1 = 6 columns; a wrongly counted
// object would give 10 or 8.
TEST_F(NGListOnMachine, OneRowPerShownNGObjectAndAColumnPerPicturePlusOne) {
    OBJ** two = object(2, true);
    object(9, false);
    object(7, true, true);
    OBJ** five = object(5, true);
    OldNGListView& v = open();
    ASSERT_NE(v.list(), nullptr);
    EXPECT_EQ(v.list()->dims.v, 2);
    EXPECT_EQ(v.list()->dims.h, 6);
    EXPECT_EQ(rows(v), (std::vector<OBJ**>{two, five}));
    // Every cell of a row refers to the row's object.
    for (const auto& column : v.list()->columns) EXPECT_EQ(column[1].obj, five);
    EXPECT_EQ(gOldNGListViewClass, &v);
    close();
    EXPECT_EQ(gOldNGListViewClass, nullptr);

    // Without NG objects with pictures the grid is an empty 3 x 4.
    for (OBJ** o : {two, five}) (**o).picNum = 0;
    OldNGListView& empty = open();
    EXPECT_EQ(empty.list()->dims.v, 3);
    EXPECT_EQ(empty.list()->dims.h, 4);
    // The three rows are placeholders, so their cells carry a null object.
    EXPECT_EQ(rows(empty), (std::vector<OBJ**>(3, nullptr)));
}

TEST_F(NGListOnMachine, TheScrollPositionIsKeptWithinTheBarUntilForgotten) {
    // Four rows of 80 in the list area leave 8 pixels to scroll.
    for (int i = 0; i < 4; ++i) object(1, true);
    // The remembered position lies beyond the bar's maximum of 8. Opening brings it down to 7, one
    // below the maximum, and writes that back to lastY.
    lastY = 12;
    OldNGListView& v = open();
    ControlRef bar = v.list()->vBar;
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(bar->maximum, 8);
    EXPECT_EQ(bar->value, 7);
    EXPECT_EQ(lastY, 7);
    bar->value = 3;
    close();
    EXPECT_EQ(lastY, 3) << "closing keeps where the list stood";
    EXPECT_EQ(open().list()->vBar->value, 3);
    close();
    clearViewNGListMem();
    EXPECT_EQ(open().list()->vBar->value, 0);
}

// Items count from 1 and modes from 0, so item 3 gives mode 2. Items 1 and 3 end the list with
// result 5, while item 2 leaves the result at 0. The pop-up opens on item 2 even after the round
// that left mode 2.
TEST_F(NGListOnMachine, TheModePopUpSetsTheModeAndOnlyItsSecondItemKeepsTheListOpen) {
    object(2, true);
    struct Case {
        SInt32 chosen;
        SInt32 mode;
        short result;
    };
    for (const Case& c : {Case{2, 1, 0}, Case{3, 2, 5}, Case{1, 0, 5}}) {
        SCOPED_TRACE(c.chosen);
        OldNGListView& v = open();
        EXPECT_EQ(getControlValue(v.dialog(), kNGListMode), 2) << "the pop-up opens on its second item";
        // No item stands for 7, so the check below passes only if the hit really wrote the
        // preference.
        prefs::write<SInt32>(kPrefNGListMode, 7);
        setControlValue(v.dialog(), kNGListMode, c.chosen);
        v.HandleItemHit(kNGListMode);
        EXPECT_EQ(prefs::read<SInt32>(kPrefNGListMode), c.mode);
        EXPECT_EQ(v.result(), c.result);
        close();
    }
    OldNGListView& v = open();
    v.HandleItemHit(kNGListOK);
    EXPECT_EQ(v.result(), 1);
}

// The two objects have different fields, so the final position shows which row was taken.
TEST_F(NGListOnMachine, ADoubleClickedRowIsSelectedAndItsFieldDrivenTo) {
    object(1, true, false, {1000, 1000});
    OBJ** second = object(3, true, false, {2600, 1800});
    const DoubleClickHere twice;
    OldNGListView& v = open();
    // Column 2, row 1, both counted from 0: the second object's row. The click 40 pixels in falls
    // well inside a row 80 high.
    const Rect cell = ui::listCellRect(*v.list(), 2, 1, 0, 0);
    v.setClickPoint(Point{short(cell.top + 40), short(cell.left + 40)});
    v.HandleItemHit(kNGListArea);
    EXPECT_EQ(v.result(), 3);
    EXPECT_EQ(gSelObj, second);
    EXPECT_EQ(getRealPos().h, 2600);
    EXPECT_EQ(getRealPos().v, 1800);
    EXPECT_EQ(gOldNGListViewWindow, v.GetWindowPtr());
}

TEST_F(NGListOnMachine, OneListAtATimeAndTheNGMapPopUpComesAndGoes) {
    OBJ** ng = object(2, true, false, {1500, 1200});
    OldNGListView& v = open();
    EXPECT_FALSE(viewNGList(nullptr, nullptr)) << "a second list is refused";

    registerBoardViewPanels();
    q7n::test::ScopedValue<Rect> savedTv{::tvRect, ::tvRect};
    ::tvRect = Rect{0, 0, 480, 640};
    prefs::write<SInt32>(kPrefResolution, 500);
    const std::size_t windows = ui::windowOrder().size();
    // The pop-up must leave the list window's class as it found it, so the class is noted
    // beforehand and compared afterwards.
    const short listClass = v.GetWindowPtr()->windowClass;
    (**ng).kindRect = Rect{};
    // The button is up: the pop-up draws the cell map with the object's field and goes.
    hooks::Hooks<ui::CellListHooks>::get().popUpListNGMap(ng, Point{20, 20});
    EXPECT_EQ(ui::windowOrder().size(), windows);
    EXPECT_EQ(v.GetWindowPtr()->windowClass, listClass);
    EXPECT_GT((**ng).kindRect.right, (**ng).kindRect.left) << "the cell map marked the object's cell";
}

TEST_F(NGListOnMachine, ARowHeldShowsTheNGMapUntilTheButtonGoesUp) {
    OBJ** ng = object(2, true, false, {1500, 1200});
    object(1, true, false, {2500, 1200});
    q7n::test::ScopedValue<Rect> savedTv{::tvRect, ::tvRect};
    ::tvRect = Rect{0, 0, 480, 640};
    prefs::write<SInt32>(kPrefResolution, 500);
    registerBoardViewPanels();
    OldNGListView& v = open();
    const std::size_t windows = ui::windowOrder().size();
    const Rect cell = ui::listCellRect(*v.list(), 1, 0, 0, 0);
    // The view takes the click in window coordinates, while the input state takes it in global
    // ones, so both forms of the same point are needed.
    const Point at{short(cell.top + 30), short(cell.left + 30)};
    Point global = at;
    {
        // LocalToGlobal works on the current port, so the list window's port is set for the
        // conversion and the earlier one comes back at the end of the block.
        const q7n::qd::SavedPort saved;
        SetPort(GetWindowPort(v.GetWindowPtr()));
        LocalToGlobal(&global);
    }
    ButtonHoldClock clock(40);
    time::setClock(&clock);
    // The button has to be down before the hit is handled, or the press would not count as held.
    input::inputState().buttonPressed(global);
    v.setClickPoint(at);
    v.HandleItemHit(kNGListArea);
    // The clock is a local object, so it is taken out of use before it goes out of scope.
    time::setClock(nullptr);
    EXPECT_TRUE(clock.released);
    EXPECT_EQ(v.result(), 0) << "a held press selects nothing";
    EXPECT_EQ(gSelObj, nullptr);
    EXPECT_EQ(clock.shownMap.left, global.h) << "the map opens where the row was pressed";
    EXPECT_EQ(clock.shownMap.top, global.v);
    EXPECT_EQ(ui::windowOrder().size(), windows) << "and goes when the button is up";
    EXPECT_GT((**ng).kindRect.right, (**ng).kindRect.left);
}

// The second pass sets a result and viewNGList must then stop by itself, so the count stays at 2.
// The loop returns false without a view so that it cannot run on for ever.
TEST_F(NGListOnMachine, ViewingRunsTheListToItsEndAndKeepsWhereItStood) {
    for (int i = 0; i < 4; ++i) object(1, true);
    hooks::Hooks<ui::ShellPort>::Scoped savedShell;
    int passes = 0;
    // The operator scrolls a little, then presses OK.
    ui::shellPort().eventLoop2 = [&passes] {
        ++passes;
        OldNGListView* open = gOldNGListViewClass;
        if (!open) return Boolean(false);
        if (passes == 1) open->list()->vBar->value = 5;
        if (passes == 2) open->HandleItemHit(kNGListOK);
        return Boolean(true);
    };
    EXPECT_TRUE(viewNGList(nullptr, PascalString("NG").bytes));
    EXPECT_EQ(passes, 2);
    EXPECT_EQ(gOldNGListViewClass, nullptr);
    EXPECT_EQ(lastY, 5);
}

TEST_F(NGListOnMachine, AClickOnTheScrollBarScrollsTheListAndLeavesItOpen) {
    for (int i = 0; i < 5; ++i) object(1, true);
    OldNGListView& v = open();
    ControlRef bar = v.list()->vBar;
    // Five rows of 80 are 400 high and leave 88 to scroll, so a whole step of 80 fits without
    // being cut short.
    ASSERT_GT(bar->maximum, 80);
    // The down arrow, at the bar's foot.
    Point global{short(bar->bounds.bottom - 4), short(bar->bounds.left + 8)};
    {
        const q7n::qd::SavedPort saved;
        SetPort(GetWindowPort(v.GetWindowPtr()));
        LocalToGlobal(&global);
    }
    // Only the pointer is moved; the button stays up in the input state, so the arrow steps once
    // and does not repeat.
    input::inputState().mouseMoved(global);
    EventRecord click{};
    click.what = mouseDown;
    click.where = global;
    v.HandleClick(click);
    EXPECT_EQ(bar->value, 80) << "one arrow step of a row";
    EXPECT_EQ(v.result(), 0);
}

TEST_F(NGListOnMachine, AnEmptyTitleNamesTheWindow) {
    hooks::Hooks<WindowToolkitHooks>::Scoped savedToolkit;
    std::vector<std::string> titles;
    // The hook is in place before the view opens, so the two titles expected below also show that
    // opening sets none through it.
    hooks::Hooks<WindowToolkitHooks>::get().setWindowTitle = [&titles](WindowRef, std::string_view t) {
        titles.emplace_back(t);
    };
    OldNGListView& v = open();
    // A null title falls back to the default text.
    v.SetParam(nullptr, nullptr, nullptr, nullptr);
    v.SetParam(PascalString("NG of board 7").bytes, nullptr, nullptr, nullptr);
    EXPECT_EQ(titles, (std::vector<std::string>{"NG List window", "NG of board 7"}));
}

} // namespace
} // namespace q7n::test
