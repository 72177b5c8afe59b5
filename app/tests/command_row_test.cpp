// The command row on the offscreen VGA window: the registry, the active command, the group rule
// with the Run delay, the hit tests, a click and its follow-up, the pictures, the tool menu, the
// lock and the LAN icon.
#include <gtest/gtest.h>

#include <QAction>
#include <QImage>
#include <QMenu>
#include <QPainter>

#include <algorithm>
#include <utility>
#include <vector>

#include "app/cell_buttons.h"
#include "app/command_row.h"
#include "app/tests/command_row_fixture.h"
#include "camera/bulk_trigger.h"
#include "camera/live_capture.h"
#include "model/settings/prefers.h"
#include "model/settings/sys_config.h"
#include "model/shell_state.h"
#include "model/stamps/stamp_cursor.h"
#include "platform/resources/resources.h"
#include "platform/system/clock.h"
#include "platform/system/run_loop.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/ui/alert_panels.h"
#include "platform/ui/keyboard_mouse.h"
#include "tests/support/scoped_value.h"
#include "ui/panels/toggle_button.h"

namespace q7n::test {
namespace {

// The clock's microseconds turned into seconds, the unit delayRunButton takes. The delay is given
// as an absolute end time, so callers add the wait to this value.
double nowSeconds() {
    return double(time::microseconds()) / 1e6;
}

// The order checked here is more than looks: where the Stop and Pause precedence does not decide,
// findCommandJob answers with the first lit command in registry order. Tags 111 and 110 stand
// between 104 and 105, so the order is not numeric.
TEST_F(CommandRowFixture, RegistryFollowsTheRowOrderAndStartsWithTheSelectionTool) {
    std::vector<int> tags;
    for (const app::ButtonRecord& r : *app::myButtoms1()) {
        tags.push_back(r.tag);
        EXPECT_EQ(r.buttonID, r.tag - 100);
        // Only the side switch (11) carries a switchSide value; for the other records the optional
        // must stay empty.
        EXPECT_EQ(r.switchSide.has_value(), r.buttonID == app::kButtonSide) << r.tag;
    }
    EXPECT_EQ(tags, (std::vector<int>{101, 102, 103, 104, 111, 110, 105, 106, 107, 108, 119}));
    EXPECT_EQ(onButtons(), std::vector<short>{1});
}

// The widget is deleted first and the row registered again, so the registry drops from eleven
// records to ten. The calls that follow name a button without a record and must cope with the null
// widget.
TEST_F(CommandRowFixture, AButtonTheLayoutLacksIsNotRegisteredAndEveryOperationOnItDoesNothing) {
    delete controller->searchTagID(108);
    app::initButtons1();
    EXPECT_EQ(app::getButton(app::kButtonPause), nullptr);
    EXPECT_EQ(app::myButtoms1()->size(), 10u);
    app::activePauseButton(); // switches the group off and nothing on
    EXPECT_EQ(app::getHilite(app::kButtonPause), 0);
    // Filled with ones so that the zeros expected below prove the call wrote the rectangle and did
    // not just leave it alone.
    Rect r{1, 1, 1, 1};
    app::getButtonRect(app::kButtonPause, &r);
    // The bitwise or of the four edges is zero only if each of them is zero.
    EXPECT_EQ(r.top | r.left | r.bottom | r.right, 0);
}

// Each row gives the lit buttons, the command found, and whether the search itself lit the
// selection tool. That side effect comes when no lit button is a command: with only 5 on, the
// answer is 0 and button 1 goes on.
TEST_F(CommandRowFixture, ActiveCommandTable) {
    const struct {
        std::initializer_list<short> on;
        short command;
        bool selectionSwitchedOn;
    } cases[] = {
        {{7, 6}, 7, false},    // Stop wins over Run
        {{8, 6}, 8, false},    // Pause wins over Run
        {{7, 8}, 7, false},    // Stop wins over Pause
        {{6}, 6, false},       //
        {{4, 1}, 1, false},    // registry order: selection before eject
        {{4}, 4, false},       //
        {{10, 19}, 10, false}, // global view comes before the LAN icon
        {{19}, 19, false},     //
        {{5}, 0, true},        // the run-mode switch is no command
        {{11}, 0, true},       // nor the side switch
        {{}, 0, true},         //
    };
    for (const auto& c : cases) {
        // Set without the group rule, because hiliteButton would never leave Run and Stop lit
        // together and the precedence could not be tried.
        onlyOn(c.on);
        EXPECT_EQ(app::findCommandJob(), c.command) << c.command;
        // Must be read after findCommandJob, which may light the selection tool. The count covers
        // rows that lit button 1 themselves: for {4, 1} the last column is false, yet the button
        // is on.
        EXPECT_EQ(app::getHilite(app::kButtonSelect) != 0,
                  c.selectionSwitchedOn || std::count(c.on.begin(), c.on.end(), 1) > 0)
            << c.command;
    }
}

// myMainWinQ7N is the gate for the row's functions. While it is null, queries answer zero or null
// and switching is dropped, although the registry and its widgets still exist.
TEST_F(CommandRowFixture, BeforeTheMainWindowExistsEveryAnswerIsZeroAndNothingChanges) {
    onlyOn({6});
    myMainWinQ7N = nullptr;
    EXPECT_EQ(app::findCommandJob(), 0);
    EXPECT_EQ(app::getHilite(app::kButtonRun), 0);
    // With the window present this would switch Run off. That Run is still lit at the end shows
    // the request was dropped, not kept for later.
    app::hiliteButton(app::kButtonStop, 1);
    EXPECT_EQ(app::getButton(app::kButtonStop), nullptr);
    EXPECT_EQ(app::findButton(Point{560, 400}), 0);
    // Put back before the last check, since onButtons reads through getHilite, which answers 0 for
    // each button while the pointer is null.
    myMainWinQ7N = controller.get();
    EXPECT_EQ(onButtons(), std::vector<short>{6});
}

// A freshly started Run is held against the selection tool until its end time. Inside the delay
// the request is dropped and the timer stays; after it the normal group change happens and the
// timer reads 0.
TEST_F(CommandRowFixture, SelectionInsideTheRunDelayIsIgnoredAndAfterItTheTimerIsCleared) {
    onlyOn({6});
    app::delayRunButton(nowSeconds() + 2.0);
    app::hiliteButton(app::kButtonSelect, 1);
    EXPECT_EQ(onButtons(), std::vector<short>{6});
    EXPECT_GT(app::getButtonTimer(app::kButtonRun), 0.0);

    // The end time was set 2.0 s ahead, so 2.5 s on the fake clock passes it without any real
    // waiting.
    clock.advanceSeconds(2.5);
    app::hiliteButton(app::kButtonSelect, 1);
    EXPECT_EQ(onButtons(), std::vector<short>{1});
    EXPECT_EQ(app::getButtonTimer(app::kButtonRun), 0.0);
}

// The exclusive group holds the tools 1 to 3 and Run, Stop and Pause. Switching a member, or the
// run-mode switch 5, clears the group first and then sets the named button. In row two, 5 is set
// to 0 and still 1 and 6 go off, while 10 stays on.
TEST_F(CommandRowFixture, GroupRuleTable) {
    const struct {
        std::initializer_list<short> before;
        short number;
        short state;
        std::vector<short> after;
    } cases[] = {
        {{6}, 7, 1, {7}},         // Stop with Run on: Run goes off
        {{1, 6, 10}, 5, 0, {10}}, // outside the group: the group goes off
        {{1, 10}, 5, 1, {5, 10}}, //
        {{6}, 4, 1, {4, 6}},      // eject, global view and side switch leave the group alone
        {{6}, 10, 1, {10, 6}},    //
        {{6}, 11, 1, {11, 6}},    //
        {{2, 4}, 3, 1, {3, 4}},   // a tool replaces a tool
        {{8}, 8, 0, {}},          // a member switched off leaves the group empty
    };
    for (const auto& c : cases) {
        onlyOn(c.before);
        app::hiliteButton(c.number, c.state);
        std::vector<short> expected = c.after;
        std::vector<short> got = onButtons();
        // onButtons answers in registry order, where 11 and 10 come before 5 to 8. Buttons 5 and
        // 10 arrive as {10, 5}, so both lists are sorted before they are compared.
        std::sort(expected.begin(), expected.end());
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, expected) << c.number << "," << c.state;
    }
}

// Hiding the stamp palette is deferred to the run loop's next turn, so the hook must not be called
// inside activeRunButton itself. Switching Run off posts nothing.
TEST_F(CommandRowFixture, RunSwitchedOnPostsTheHidePaletteEvent) {
    auto& loop = runloop::RunLoop::main();
    // What earlier tests posted and left runs first, before the palette is watched.
    loop.fireDueTimers();
    hooks::Hooks<model::StampPaletteHooks>::Scoped palette;
    hooks::Hooks<model::StampPaletteHooks>::get().exists = [] { return true; };
    hooks::Hooks<model::StampPaletteHooks>::get().hide = [this] { calls.push_back("hide palette"); };
    app::hiliteButton(app::kButtonRun, 0);
    // Turning the loop here matters: an event posted by mistake for Run going off would otherwise
    // stay unseen until the later turn.
    loop.fireDueTimers();
    EXPECT_TRUE(calls.empty());
    app::activeRunButton();
    EXPECT_TRUE(calls.empty()) << "posted, not run";
    loop.fireDueTimers();
    EXPECT_EQ(calls, std::vector<std::string>{"hide palette"});
}

// While the temporary highlight lasts, the selection tool takes the place of the lit tool. It was
// off when the state was saved, so removing the highlight must switch it off again.
TEST_F(CommandRowFixture, TemporaryHighlightGivesTheSavedStateBack) {
    onlyOn({3});
    app::setTempHilite();
    EXPECT_EQ(onButtons(), std::vector<short>{1});
    app::removeTempHilite();
    EXPECT_EQ(app::getHilite(app::kButtonSelect), 0);
}

TEST_F(CommandRowFixture, HitTestsAndTheOperatorsClickableButtons) {
    // The table holds the eleven registered buttons and 9, the message line. That one is not in
    // the registry, but findButton still reports it and an operator may click it.
    for (const OperatorButton& c : kOperatorButtons) {
        const Point p = centreOf(c.number);
        EXPECT_EQ(app::findButton(p), c.number);
        EXPECT_EQ(app::workerClickButton(&p), c.operatorMayClick) << c.number;
    }
    const Point empty{5, 5};
    EXPECT_EQ(app::findButton(empty), 0);
    EXPECT_FALSE(app::workerClickButton(&empty));
    EXPECT_EQ(app::findMessage_box(centreOf(9)), 9);
    EXPECT_EQ(app::findMessage_box(centreOf(7)), 0);

    Rect both{};
    // The area is one rectangle across both buttons, from Stop's left edge to Pause's right edge.
    EXPECT_TRUE(app::checkStopButtonArea(centreOf(8), &both));
    // The same rectangle is passed for the miss and its edges are compared afterwards, so a miss
    // must not leave other values in it.
    EXPECT_FALSE(app::checkStopButtonArea(centreOf(6), &both));
    Rect stop{}, pause{};
    app::getButtonRect(7, &stop);
    app::getButtonRect(8, &pause);
    EXPECT_EQ(both.left, stop.left);
    EXPECT_EQ(both.right, pause.right);

    // The pointer over Stop or Pause, as the stop check of a refind reads it in the main window.
    const Point saved = input::inputState().mouse();
    // Number 0 stands for the empty spot at (5, 5), since no button has that number.
    for (const auto& [number, inArea] : {std::pair{short(7), true}, std::pair{short(8), true},
                                         std::pair{short(6), false}, std::pair{short(0), false}}) {
        // GlobalToLocal works in the current port, so the main window's port is made current for
        // the conversion and the earlier one is put back.
        GrafPtr port = nullptr;
        GetPort(&port);
        SetPort(GetWindowPort(gMainWin));
        // Converting the global origin gives the window's position negated, and subtracting that
        // turns local into global. For a window at v 40, h 100, the origin becomes (-40, -100) and
        // the local point (560, 400) becomes (600, 500).
        Point origin{0, 0};
        GlobalToLocal(&origin);
        SetPort(port);
        const Point local = number == 0 ? empty : centreOf(number);
        input::inputState().mouseMoved(Point{short(local.v - origin.v), short(local.h - origin.h)});
        EXPECT_EQ(app::checkStopButtonArea2(), inArea) << number;
    }
    // The pointer position is shared input state, so it is put back for whatever runs next.
    input::inputState().mouseMoved(saved);
}

// The click stops the trigger, applies the group rule and hands the button on through
// trackButton_item. That global holds 7 only while the main window handles the click and is 0
// again afterwards, so it has to be recorded inside the hook.
TEST_F(CommandRowFixture, AClickOnStopStopsTheTriggerAndHandsTheButtonToTheMainWindow) {
    app::initButtons1(); // registered again: still one action per click
    std::vector<short> tracked;
    // Each delivery adds an entry. If the second registration had connected the button twice, the
    // list would be {7, 7}.
    clicksReachTheNCTeaching([&](short) { tracked.push_back(trackButton_item); });
    CBulkTrigger::singleton->setTriggerMode(1);
    onlyOn({6});
    // A choice left pending, to show that a click on another button drops it.
    gEjectTool = 2;
    button(app::kButtonStop)->click();
    EXPECT_NE(CBulkTrigger::singleton->stopRequest(), 0) << "the trigger sequence was asked to stop";
    // The trigger object is a singleton that outlives this fixture, so its members are reset as
    // soon as the stop request has been read.
    CBulkTrigger::singleton->initMembers();
    EXPECT_EQ(tracked, std::vector<short>{7});
    EXPECT_EQ(onButtons(), std::vector<short>{7});
    EXPECT_EQ(JobIsLastRun, 1);
    EXPECT_EQ(gLastJob, 7);
    EXPECT_EQ(trackButton_item, 0);
    EXPECT_EQ(gEjectTool, 0);
}

// trackButton answers 1 when it handled the button and 0 when it did not. It also has the last
// word on the run mode, and may switch the button back off.
TEST_F(CommandRowFixture, FollowUpOfAClick) {
    // The message line is always handled; a missing or disabled button is not.
    EXPECT_EQ(app::trackButton(9), 1);
    trackButton_item = 0;
    EXPECT_EQ(app::trackButton(0), 0);
    // The item is set to the button asked for, so that the disabled state is what makes the answer
    // 0.
    trackButton_item = 10;
    button(10)->setEnabled(false);
    EXPECT_EQ(app::trackButton(10), 0);
    button(10)->setEnabled(true);

    // The run-mode switch cannot go on in the high-speed mode.
    const ScopedValue<SInt32> hiSpeed(myConfig[kConfigHiSpeed], 0);
    for (bool highSpeed : {false, true}) {
        calls.clear();
        myConfig[kConfigHiSpeed] = highSpeed ? 1 : 0;
        // Button 5 is lit as after a click that has just toggled it. In normal mode it stays lit
        // and gRunMode becomes 1; in high-speed mode it goes dark again, gRunMode is 0 and one
        // alert is noted.
        onlyOn({1, 5});
        trackButton_item = 5;
        EXPECT_EQ(app::trackButton(5), 1);
        EXPECT_EQ(gRunMode, highSpeed ? 0 : 1);
        EXPECT_EQ(app::getHilite(5), highSpeed ? 0 : 1);
        EXPECT_EQ(calls, highSpeed ? std::vector<std::string>{"alert " + getSTR_ByID_ITEM(128, 36)}
                                   : std::vector<std::string>{});
    }
    trackButton_item = 0;
}

// The name is built from a prefix, the base, the pressed mark and the size mark. Faces 16, 32 and
// 64 give FHD2_, 0 gives VGA_, 4 and 8 give none, and the robot row has its own. Pressed adds an
// underscore. The size mark needs scaling and a large face: "T2 x2" unpressed, with a space, but
// "T2_x2" pressed.
TEST_F(CommandRowFixture, PictureNamesByLayoutAndSize) {
    const struct {
        const char* base;
        bool pressed;
        bool robo;
        int face;
        bool scales;
        const char* name;
    } cases[] = {
        {"T2", false, false, 0, false, "VGA_T2.png"},     {"T2", true, false, 0, true, "VGA_T2_.png"},
        {"T2", false, false, 16, true, "FHD2_T2 x2.png"}, {"T2", true, false, 16, true, "FHD2_T2_x2.png"},
        {"T21", false, false, 32, false, "FHD2_T21.png"}, {"T22", true, false, 64, true, "FHD2_T22_x2.png"},
        {"T23", false, false, 8, true, "T23.png"},        {"T23", true, false, 4, false, "T23_.png"},
        {"T6", false, true, 16, false, "ROBO_T6.png"},    {"T7", true, true, 16, true, "ROBO_T7_x2.png"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(app::buttonPictureName(c.base, c.pressed, c.robo, c.face, c.scales), c.name) << c.name;
}

// The stamp item exists in the menu only while the stamp tool is chosen and a stamp is current.
// The row keeps a pointer to this local menu, so it must be cleared before the function ends.
TEST_F(CommandRowFixture, ToolMenuGainsAndLosesTheStampItem) {
    QMenu toolMenu;
    for (const char* t : {"Rectangle", "Oval", "Polygon"}) toolMenu.addAction(t);
    app::setCommandMenus(&toolMenu, nullptr);

    // No current stamp: the stamp tool is chosen but the menu keeps three items.
    selectToolName[0] = 0;
    app::ToolChoiceAction("Stamp");
    EXPECT_EQ(gNowTool, 3);
    EXPECT_EQ(toolMenu.actions().size(), 3);
    // The button's picture carries the tool's number: base T2 with tool 3 becomes T23.
    EXPECT_EQ(app::getButton(2)->property("image").toString(), "VGA_T23.png");
    EXPECT_FALSE(app::changeToTool(3));

    makeCurrentStamp("R0603");
    // A failure ends the run here, because the lines below index the fourth action.
    ASSERT_TRUE(app::changeToTool(3));
    ASSERT_EQ(toolMenu.actions().size(), 4);
    EXPECT_EQ(toolMenu.actions()[3]->text(), "R0603");
    // The visible text is the stamp's own name, while the data keeps the fixed word that
    // ToolChoiceAction understands. Matching on the text would break as soon as a stamp had
    // another name.
    EXPECT_EQ(toolMenu.actions()[3]->data().toString(), "Stamp");
    EXPECT_EQ(onButtons(), std::vector<short>{2});

    app::ToolChoiceAction("Oval");
    EXPECT_EQ(gNowTool, 1);
    ASSERT_TRUE(app::changeToTool(0));
    EXPECT_STREQ(app::getSelectToolName(), "");
    EXPECT_EQ(toolMenu.actions().size(), 3);
    app::setCommandMenus(nullptr, nullptr);
}

// The menu's words are mapped to numbers kept in gEjectTool until the eject button's action uses
// them. An unknown word gives 0, which means no choice is pending.
TEST_F(CommandRowFixture, EjectChoices) {
    const struct {
        const char* item;
        int tool;
    } cases[] = {{"Eject", 1}, {"Home", 2}, {"Origin", 3}, {"PCBWidthSetting", 5}, {"Other", 0}};
    for (const auto& c : cases) {
        // No word maps to 9, so the 0 expected for "Other" must have been written by the call.
        gEjectTool = 9;
        app::EjectChoiceAction(c.item);
        EXPECT_EQ(gEjectTool, c.tool) << c.item;
    }
    gEjectTool = 0;
}

// Type 1 leaves Stop and Pause usable, type 2 the selection tool and Stop. Push must save each
// button's state and pop must give that state back, not simply enable everything.
TEST_F(CommandRowFixture, LockKeepsStopAndForMarkingPauseAndGivesTheStatesBack) {
    // One button is off beforehand; a pop that enabled the whole row would be caught by it.
    button(3)->setEnabled(false);
    // The cell buttons beside the map are locked with the row, each keeping its own state.
    app::initButtons2();
    ASSERT_NE(app::getButton2(2), nullptr);
    // One cell button off and one on, so that both states have to survive the lock.
    app::getButton2(2)->setEnabled(false);
    app::getButton2(10)->setEnabled(true);
    std::vector<std::pair<short, bool>> cellStates;
    for (short n : {1, 2, 3, 4, 9, 10, 11, 12})
        if (QWidget* cell = app::getButton2(n)) cellStates.emplace_back(n, cell->isEnabled());
    // Missing cell buttons are skipped above, so the count makes sure that the later loops really
    // look at eight.
    ASSERT_EQ(cellStates.size(), 8u);
    const struct {
        short type;
        std::vector<short> enabledWhileLocked;
    } cases[] = {{1, {7, 8}}, {2, {1, 7}}};
    for (const auto& c : cases) {
        calls.clear();
        app::push_ButtonForRealCheck(c.type);
        EXPECT_TRUE(app::pushPopButtonFlag());
        EXPECT_FALSE(controller->isMovable()) << "the window stays put while the row is locked";
        std::vector<short> enabled;
        for (const app::ButtonRecord& r : *app::myButtoms1())
            if (r.button->isEnabled()) enabled.push_back(short(r.buttonID));
        EXPECT_EQ(enabled, c.enabledWhileLocked) << c.type;
        for (const auto& [n, before] : cellStates)
            EXPECT_FALSE(app::getButton2(n)->isEnabled()) << "cell button " << n << " while locked";
        // Pop gets the same type as the push before it, and each pass starts from the states the
        // previous pop gave back.
        app::pop_ButtonForRealCheck(c.type);
        EXPECT_FALSE(app::pushPopButtonFlag());
        for (const app::ButtonRecord& r : *app::myButtoms1())
            EXPECT_EQ(r.button->isEnabled(), r.buttonID != 3) << r.buttonID;
        for (const auto& [n, before] : cellStates)
            EXPECT_EQ(app::getButton2(n)->isEnabled(), before) << "cell button " << n;
        EXPECT_TRUE(controller->isMovable());
    }
    // The fixture's own teardown releases only the command row, so the cell buttons registered
    // here are released here.
    app::releaseButtons2();
}

// In edit mode 1 the switch shows T7 and records side 1; in edit mode 0 with gSide at 1 it shows
// T6 and records side 0. In both cases the returned number is the recorded side plus one.
TEST_F(CommandRowFixture, SideSwitchFollowsTheEditMode) {
    ScopedValue<SInt16> editMode(gEditMode, 1);
    EXPECT_EQ(app::sideButtonDraw(), 2);
    EXPECT_EQ(app::getButton(11)->property("image").toString(), "VGA_T7.png");
    EXPECT_EQ(*app::getDictionaryByBottonID(11)->switchSide, 1);
    gEditMode = 0;
    ScopedValue<long> side(gSide, 1);
    EXPECT_EQ(app::sideButtonDraw(), 1);
    EXPECT_EQ(app::getButton(11)->property("image").toString(), "VGA_T6.png");
    EXPECT_EQ(*app::getDictionaryByBottonID(11)->switchSide, 0);
}

// The preference decides whether the icon is seen, the link which picture it has. The highlight
// runs against intuition: it is 1 while there is no link and 0 when connected.
TEST_F(CommandRowFixture, LanIconHiddenOnTheFirstCallThenFollowsTheLink) {
    prefs::write<SInt32>(kPrefReviewLanLink, 1);
    ScopedValue<SInt32> connected(gConnected, 0);
    QWidget* icon = app::getButton(19);
    // The counter is the process's: make sure the first call has been spent.
    app::DrawLANStatICon();
    app::DrawLANStatICon();
    EXPECT_FALSE(icon->isHidden());
    EXPECT_EQ(icon->property("image").toString(), "168_.png");
    EXPECT_EQ(app::getHilite(19), 1);
    gConnected = 1;
    app::DrawLANStatICon();
    EXPECT_EQ(icon->property("image").toString(), "168.png");
    EXPECT_EQ(app::getHilite(19), 0);
    // gConnected is still 1 here, so the preference alone hides the icon.
    prefs::write<SInt32>(kPrefReviewLanLink, 0);
    app::DrawLANStatICon();
    EXPECT_TRUE(icon->isHidden());
}

// setJobCus answers the button's number and sets its cursor only if that button is lit; otherwise
// it answers 0 and touches nothing.
TEST_F(CommandRowFixture, CursorFollowsTheButtonThatIsOn) {
    const ScopedValue<short> replacement(gReplacementOfArrow, short(0));
    const ScopedValue<UInt8> reviewCursor(gReviewMouseCursorAssigned, UInt8(0));
    onlyOn({2});
    EXPECT_EQ(app::setJobCus(2), 2);
    EXPECT_EQ(getCursorType(), 150);
    // Set to 0 first, so that an unchanged cursor can be told from the 150 left by the call
    // before.
    setCursor(0);
    EXPECT_EQ(app::setJobCus(3), 0);
    EXPECT_EQ(getCursorType(), 0) << "a button that is off leaves the cursor";
    onlyOn({3});
    EXPECT_EQ(app::setJobCus(3), 3);
    EXPECT_EQ(getCursorType(), 128);
    setCursor(0);
}

} // namespace
} // namespace q7n::test

namespace q7n::test {
namespace {

// The row built from toggle buttons, as the layouts of the machine have it.
class ToggleRowTest : public CommandRowFixture {
protected:
    // The base builds the window and registers its plain buttons. They are released before their
    // widgets are deleted, and the row stays unregistered: each test calls initButtons1 itself,
    // after the menus are set, because registration hands the menus to the buttons.
    void SetUp() override {
        CommandRowFixture::SetUp();
        app::releaseButtons();
        for (int tag : {101, 102, 103, 104, 105, 106, 107, 108, 110, 111, 119}) {
            QWidget* old = controller->searchTagID(tag);
            ASSERT_NE(old, nullptr) << tag;
            auto* toggle = new ui::MyToggleButton(old->parentWidget());
            toggle->setGeometry(old->geometry());
            // searchTagID finds widgets by this property, so without the old tag the new button
            // would not be registered.
            toggle->setProperty("tag", tag);
            // Deleted only now, since its parent and geometry were still needed, and at once, so
            // that two widgets do not share a tag.
            delete old;
        }
        app::setCommandMenus(&toolMenu, &ejectMenu);
    }
    void TearDown() override {
        // The row must let go of the menus before they are destroyed along with this object.
        app::setCommandMenus(nullptr, nullptr);
        CommandRowFixture::TearDown();
    }
    // Null if the button is not registered or is not a toggle button.
    ui::MyToggleButton* toggle(short number) {
        return dynamic_cast<ui::MyToggleButton*>(app::getButton(number));
    }

    QMenu toolMenu;
    QMenu ejectMenu;
};

// Registration configures each button by its number and the window face. Buttons 5, 11 and 19 may
// be switched off by a click, 4 does not toggle, and 2 and 4 open menus.
TEST_F(ToggleRowTest, SetUpByButtonAndWindowFace) {
    for (SInt32 face : {0, 16}) {
        ScopedValue<SInt32> windowFace(isRenewalWindowFace, face);
        // The face is read during registration, so the row is registered again in each pass after
        // the face is set.
        app::initButtons1();
        for (const app::ButtonRecord& r : *app::myButtoms1()) {
            const short n = short(r.buttonID);
            ui::MyToggleButton* t = toggle(n);
            ASSERT_NE(t, nullptr) << n;
            const bool staysOn = n <= 4 || (n >= 6 && n <= 8) || n == 10;
            EXPECT_EQ(t->doNotTurnOff() != 0, staysOn) << n;
            EXPECT_EQ(t->NotToggle() != 0, n == 4) << n;
            EXPECT_EQ(t->popMenu(), n == 2 ? &toolMenu : n == 4 ? &ejectMenu : nullptr) << n;
            // With face 0 no button has the oval mask; with face 16 the buttons 5 to 8 have it.
            EXPECT_EQ(t->ovalMask() != 0, face != 0 && n >= 5 && n <= 8) << n;
            EXPECT_EQ(t->focusPolicy(), Qt::NoFocus) << n;
        }
        for (const app::ButtonRecord& r : *app::myButtoms1()) toggle(short(r.buttonID))->setOvalMask(0);
    }
}

// sendAction takes the same path as a click on a plain button, and the Run delay is kept in the
// toggle button's own timer, so both ways of reading it agree.
TEST_F(ToggleRowTest, ActionOfAToggleButtonIsTheRowsClickAndTheRunDelayIsItsTimer) {
    app::initButtons1();
    app::initButtons1(); // registered again: still one action
    std::vector<short> tracked;
    clicksReachTheNCTeaching([&](short) { tracked.push_back(trackButton_item); });
    // The state is set by hand first, as the action is sent here without a real press.
    toggle(10)->setChecked(true);
    toggle(10)->sendAction();
    EXPECT_EQ(tracked, std::vector<short>{10});

    app::delayRunButton(12.5);
    EXPECT_EQ(toggle(6)->timer(), 12.5);
    EXPECT_EQ(app::getButtonTimer(6), 12.5);

    app::button_redMask(7, 1);
    EXPECT_TRUE(toggle(7)->redMask());
    app::button_redMask(7, 0);
    EXPECT_FALSE(toggle(7)->redMask());
}

// The eject menu draws the pointer away from the button, so the follow-up of a choice moves it
// back to the stored press location and then clears the choice.
TEST_F(ToggleRowTest, EjectChoicePutsThePointerBackWhereTheButtonWasPressed) {
    app::initButtons1();
    // Returned as h, v to match the x, y order of the QPointF below; Point itself is written v
    // first.
    const auto pointer = [] {
        return std::pair{input::inputState().mouse().h, input::inputState().mouse().v};
    };
    input::inputState().mouseMoved(Point{1, 1});
    toggle(4)->setMouseLocation(QPointF(300, 620));
    toggle(4)->sendAction(); // no choice pending
    EXPECT_EQ(pointer(), (std::pair<short, short>{1, 1}));
    // This leaves 2 in gEjectTool, which is what makes the second action differ from the first.
    app::EjectChoiceAction("Home");
    toggle(4)->sendAction();
    EXPECT_EQ(pointer(), (std::pair<short, short>{300, 620}));
    EXPECT_EQ(gEjectTool, 0);
}

} // namespace
} // namespace q7n::test

namespace q7n::test {
namespace {

// The picture is a small red square in a temporary resource folder, so its place and opacity can
// be read from single pixels. Settings 1 and 2 both draw it, 0 does not, and the return value says
// which happened.
TEST_F(CommandRowFixture, ABCyclePictureIsDrawnCentredAtSixTenthsOpacityOnlyWhenAlternating) {
    TempRoot root;
    QImage red(4, 4, QImage::Format_ARGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(QString::fromStdString((root.path() / "ABCycle.png").string()), "PNG"));
    res::setFolder(root.path());
    const struct {
        SInt32 alternating;
        bool drawn;
    } cases[] = {{0, false}, {1, true}, {2, true}};
    for (const auto& c : cases) {
        prefs::write<SInt32>(kPrefABAlternating, c.alternating);
        QImage canvas(20, 20, QImage::Format_ARGB32);
        canvas.fill(Qt::white);
        {
            // The inner block ends the painter before the canvas is read.
            QPainter painter(&canvas);
            EXPECT_EQ(app::DrawABABsequenceX_vuzo(&painter, QRectF(0, 0, 20, 20)), c.drawn);
        }
        const QColor centre = canvas.pixelColor(10, 10);
        EXPECT_EQ(canvas.pixelColor(2, 2), QColor(Qt::white));
        if (c.drawn) {
            // white under red at 0.6: green and blue keep 0.4 of 255
            EXPECT_EQ(centre.red(), 255);
            EXPECT_NEAR(centre.green(), 102, 2);
            EXPECT_NEAR(centre.blue(), 102, 2);
            // A 4 x 4 picture centred in 20 x 20 starts at (20 - 4) / 2 = 8 and covers pixels 8 to
            // 11, so (7, 7) is the nearest diagonal pixel that must stay white.
            EXPECT_EQ(canvas.pixelColor(7, 7), QColor(Qt::white)); // 4 x 4 at (8, 8)
        } else {
            EXPECT_EQ(centre, QColor(Qt::white));
        }
    }
    // Later lookups must not go on using this test's folder.
    res::setFolder({});
}

// Without a current stamp the change is refused. With one, the call chooses tool 3, lights button
// 2 and puts the stamp's name on the message line.
TEST_F(CommandRowFixture, StampToolShowsTheStampsName) {
    EXPECT_FALSE(app::changeToStampTool());
    makeCurrentStamp("QFP-64");
    EXPECT_TRUE(app::changeToStampTool());
    EXPECT_EQ(gNowTool, 3);
    EXPECT_STREQ(messageView()->char_Message, "QFP-64");
    EXPECT_EQ(onButtons(), std::vector<short>{2});
}

} // namespace
} // namespace q7n::test
