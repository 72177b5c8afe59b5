// The extra axis window offscreen on the simulated board and unit, driven through its controls: the
// sheet of a board without the extra-axis commands, moves of an undetected axis, "Add Axis"
// without a free axis, and the aging run that outlives the panel.
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "files/variation_menu.h"
#include "machine/controller_identity.h"
#include "machine/extra_axis_unit.h"
#include "machine/extra_axis_window.h"
#include "machine/panels/extra_axis_window_view.h"
#include "machine/tests/simulated_board_fixture.h"
#include "platform/system/run_loop.h"
#include "sim/board_profiles.h"
#include "sim/extra_axis_sim.h"
#include "ui/panels/tests/panels_test_support.h"

namespace q7n::test {
namespace {

// Runs the toolkit's events and the main run loop's timers until done() holds or the time is up.
template <class Done> bool pumpAxisWindow(Done done, std::chrono::seconds limit = std::chrono::seconds(30)) {
    // The deadline is taken from the steady clock, so a change of the system time cannot move it.
    // done() is tested before the deadline, so a condition that already holds returns true even
    // when the limit has run out.
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        // Qt's events and the run loop's timers are separate queues and each pass serves both:
        // closing a widget needs the first, the aging run the second. The 5 ms sleep below keeps
        // the wait from spinning.
        QApplication::processEvents();
        runloop::RunLoop::main().fireDueTimers();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// A test calls startBoard() first, then openView(), then acts through the controls by tag or field
// key and compares the unit's command log. Changes to the unit or the board that the panel must
// see on opening go between the two calls.
class ExtraAxisWindowViewTest : public SimulatedBoardTest {
protected:
    // ensureApplication() comes first because no widget can be made without a QApplication. The
    // live view refresh is replaced by an empty function, so these tests need no live view.
    void SetUp() override {
        ensureApplication();
        SimulatedBoardTest::SetUp();
        machine::resetExtraAxesForTest();
        hooks::Hooks<files::VariationShellHooks>::get().refreshLiveView = [] {};
    }
    // The order matters. The panel is closed and given up to five seconds to go while its board
    // and unit still exist. The unit was built on *board, so it is released before the base class
    // takes the board down.
    void TearDown() override {
        if (QWidget* w = machine::fetchWindow()) w->close();
        pumpAxisWindow([] { return machine::fetchWindow() == nullptr; }, std::chrono::seconds(5));
        QApplication::processEvents();
        machine::resetExtraAxesForTest();
        unit.reset();
        SimulatedBoardTest::TearDown();
    }
    // An MMCB board on which both kinds may be fitted (word 20 bit 14, third axis parameter 26).
    void startBoard(bool ex) {
        // 0x4000 is 1 << 14, the bit 14 named above, and index 2 is the third axis, since the
        // array counts from zero.
        sim::BoardProfile p = sim::mmcbProfile("EX-VIEW", "MMCB-4AS VER2.02I", 0x4000u, 0);
        p.parameters[2][26] = "1";
        start(p);
        // ex decides what openView() meets: with false the panel comes up with its refusal sheet,
        // with true it has none. The unit is made after start(p), because it dereferences board.
        CMMCB::singleton->setSupportCommand(CMMCB::kSupportEX, ex);
        unit = std::make_unique<sim::SimExtraAxisUnit>(*board);
    }
    // The cast gives null both when there is no panel and when the window is of another class, so
    // callers assert the result before using it.
    machine::ExtraAxisWindowView* openView() {
        machine::openAxisWindow();
        return dynamic_cast<machine::ExtraAxisWindowView*>(machine::fetchWindow());
    }
    // Selecting everything first makes the keys replace the old value; otherwise "150" would be
    // inserted into the text already there. A failed ASSERT leaves this helper but not the calling
    // test.
    void typeInto(machine::ExtraAxisWindowView* view, const char* key, const char* text) {
        QLineEdit* edit = view->field(key);
        ASSERT_NE(edit, nullptr) << key;
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }
    // The cast also gives null when the tag belongs to something other than a button. click() does
    // nothing on a disabled button, so a test of a command also depends on its control being
    // enabled.
    void click(machine::ExtraAxisWindowView* view, int tag) {
        auto* b = qobject_cast<QAbstractButton*>(view->control(tag));
        ASSERT_NE(b, nullptr) << tag;
        b->click();
    }
    // Looks for a command of the form "EX axis 99 a b". Four spaces mean five words: "EX 0 99 1 2"
    // counts, "EX 0 99 1" has too few, and "EX 0 4 1200 200" has the length but not the 99.
    bool unitWasWritten() const {
        for (const std::string& c : unit->commands())
            if (c.rfind("EX ", 0) == 0 && c.find(" 99 ") != std::string::npos &&
                std::count(c.begin(), c.end(), ' ') == 4)
                return true;
        return false;
    }

    std::unique_ptr<sim::SimExtraAxisUnit> unit;
    hooks::Hooks<files::VariationShellHooks>::Scoped liveView;
};

// The panel itself still opens, with its title and size, and the sheet lies on it. No command may
// reach the unit on this path. The panel goes after OK through the event loop, so its end is
// waited for.
TEST_F(ExtraAxisWindowViewTest, WithoutEXSupportTheSheetShowsAndThePanelClosesAfterIt) {
    startBoard(false);
    machine::ExtraAxisWindowView* view = openView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->windowTitle(), "Extra Axis Window");
    EXPECT_EQ(view->size(), QSize(400, 400));
    QMessageBox* sheet = view->sheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->text(), "MMCB doesn't support EX-command");
    EXPECT_TRUE(sheet->informativeText().isEmpty());
    EXPECT_TRUE(unit->commands().empty());
    sheet->button(QMessageBox::Ok)->click();
    EXPECT_TRUE(pumpAxisWindow([] { return machine::fetchWindow() == nullptr; }, std::chrono::seconds(5)));
}

TEST_F(ExtraAxisWindowViewTest, OpeningTwiceBringsTheOnePanelToTheFront) {
    startBoard(true);
    machine::ExtraAxisWindowView* first = openView();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->sheet(), nullptr);
    EXPECT_EQ(openView(), first);
    int titled = 0;
    // fetchWindow() knows one window, so equal pointers alone would not reveal a second panel left
    // on screen. Counting the visible top-level windows with the title does.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->windowTitle() == "Extra Axis Window" && w->isVisible()) ++titled;
    EXPECT_EQ(titled, 1);
}

TEST_F(ExtraAxisWindowViewTest, NothingDetectedMovesAxisZeroInPulsesFromTheFields) {
    startBoard(true);
    machine::ExtraAxisWindowView* view = openView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->popup()->currentData().toInt(), machine::kExtraAxisZTag);
    EXPECT_EQ(view->detectedLabel()->text(), "not detected");
    QWidget* add = view->control(machine::kExtraAxisAddTag);
    ASSERT_NE(add, nullptr);
    EXPECT_FALSE(add->isHidden());
    EXPECT_EQ(qobject_cast<QPushButton*>(add)->text(), "Add Axis(0)");
    for (int tag : {1, 2, 3, 4, 5, 7, 41, 51}) EXPECT_TRUE(view->control(tag)->isEnabled()) << tag;
    EXPECT_EQ(view->field("Speed")->text(), "1000");
    EXPECT_EQ(view->field("Detect")->text(), "200");

    typeInto(view, "Iptp", "150");
    // Cleared after opening and typing, so that the comparison at the end sees just what the three
    // clicks send.
    unit->clearCommands();
    click(view, 2);
    // Tag 2 moves by the amount typed and tag 3 moves to it: 0 + 150 gives 150, then 40 gives 40
    // and not 190. The typed numbers appear unscaled in the commands.
    EXPECT_EQ(unit->position(0), 150);
    typeInto(view, "Aptp", "40");
    click(view, 3);
    EXPECT_EQ(unit->position(0), 40);
    typeInto(view, "Speed", "1200");
    click(view, 4);
    // The last command carries two fields: the 1200 just typed as speed and the 200 that the
    // "Detect" field has shown since opening.
    const std::vector<std::string> expected = {"EX 0 2 150", "EX 0 3 40", "EX 0 4 1200 200"};
    EXPECT_EQ(unit->commands(), expected);
}

TEST_F(ExtraAxisWindowViewTest, AKindThatCannotBeFittedDisablesTheCommands) {
    startBoard(true);
    board->setParameter(3, 26, "0"); // the marking unit is not fitted
    machine::ExtraAxisWindowView* view = openView();
    ASSERT_NE(view, nullptr);
    view->popup()->setCurrentIndex(1);
    // setCurrentIndex() does not emit activated(), which Qt keeps for a choice made by the user,
    // so the test emits it to make the panel follow the new kind.
    emit view->popup()->activated(1);
    EXPECT_EQ(view->detectedLabel()->text(), "can't use");
    EXPECT_TRUE(view->control(machine::kExtraAxisAddTag)->isHidden());
    for (int tag : {1, 2, 3, 4, 5, 7, 41, 51}) EXPECT_FALSE(view->control(tag)->isEnabled()) << tag;
    EXPECT_FALSE(view->field("Iptp")->isEnabled());
}

TEST_F(ExtraAxisWindowViewTest, AddAxisWithoutAFreeAxisChangesNothing) {
    startBoard(true);
    // All three axes are taken by the marking kind while the popup starts on Z. Z is therefore not
    // detected and has no axis to go to, which is why the button carries no number, unlike "Add
    // Axis(0)" on an empty unit.
    for (int axis = 0; axis < 3; ++axis) unit->configureAxis(axis, kExtraAxisKindMarking);
    machine::ExtraAxisWindowView* view = openView();
    ASSERT_NE(view, nullptr);
    auto* add = qobject_cast<QPushButton*>(view->control(machine::kExtraAxisAddTag));
    ASSERT_NE(add, nullptr);
    EXPECT_EQ(add->text(), "Add Axis");
    unit->clearCommands();
    add->click();
    EXPECT_FALSE(unitWasWritten());
    EXPECT_EQ(ePI04M_NumberOfAxis(), 0);
    EXPECT_EQ(view->detectedLabel()->text(), "not detected");
    EXPECT_EQ(add->text(), "Add Axis");
    EXPECT_FALSE(add->isHidden());
}

TEST_F(ExtraAxisWindowViewTest, AgingCountZeroStartsNoTimer) {
    startBoard(true);
    machine::ExtraAxisWindowView* view = openView();
    ASSERT_NE(view, nullptr);
    typeInto(view, "AgingNum", "0");
    // Counted after the panel is open, so timers that already exist are part of the base and just
    // one added by the click would show.
    const std::size_t timers = runloop::RunLoop::main().timerCount();
    unit->clearCommands();
    click(view, 7);
    EXPECT_FALSE(view->controller()->agingRunning());
    EXPECT_EQ(runloop::RunLoop::main().timerCount(), timers);
    EXPECT_TRUE(unit->commands().empty());
}

TEST_F(ExtraAxisWindowViewTest, TheAgingTimerOutlivesThePanel) {
    startBoard(true);
    // The axis is set up on the unit and also registered with the program, both before the panel
    // opens, so that it comes up as detected.
    unit->configureAxis(2, kExtraAxisKindZ);
    ePI04M_AddAxis(kExtraAxisKindZ, 2);
    machine::ExtraAxisWindowView* view = openView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->detectedLabel()->text(), "detected");
    EXPECT_TRUE(view->control(machine::kExtraAxisAddTag)->isHidden());
    typeInto(view, "AgingNum", "1");
    click(view, 7);
    ASSERT_TRUE(view->controller()->agingRunning());
    // A weak pointer, because a shared one held here would keep the controller alive and expired()
    // could never become true. It must be taken before close(), after which view may no longer be
    // used.
    std::weak_ptr<machine::ePI04M> controller = view->controller()->weak_from_this();
    view->close();
    QApplication::processEvents();
    EXPECT_EQ(machine::fetchWindow(), nullptr);
    EXPECT_FALSE(controller.expired());
    // The run goes on: down to the stroke (6000 pulses), then back to the origin, then it ends.
    EXPECT_TRUE(pumpAxisWindow([&] { return controller.expired(); }));
    // The final position 0 would also hold if the axis had never moved, so the log is searched for
    // the move to 6000 on axis 2 as proof of the way down.
    bool reachedStroke = false;
    for (const std::string& c : unit->commands())
        if (c == "EX 2 3 6000") reachedStroke = true;
    EXPECT_TRUE(reachedStroke);
    EXPECT_EQ(unit->position(2), 0);
}

} // namespace
} // namespace q7n::test
