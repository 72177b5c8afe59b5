// The extra axis window's controller against the simulated unit behind a simulated board: the kind
// states, where the commands go, configuring a new axis and the aging run with its timer.
#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "files/variation_menu.h"
#include "machine/controller_identity.h"
#include "machine/extra_axis_unit.h"
#include "machine/extra_axis_window.h"
#include "machine/tests/simulated_board_fixture.h"
#include "platform/system/run_loop.h"
#include "sim/board_profiles.h"
#include "sim/extra_axis_sim.h"

namespace q7n::test {
namespace {

// An MMCB board whose words allow both kinds (Z axis: bit 14 of word 20; marking unit: bit 0 of
// parameter 26 of the third axis), unless told otherwise.
sim::BoardProfile axisWindowBoard(bool zUsable, bool markingUsable) {
    // Bit 14 is 0x4000, so the Z axis hangs on that one word. The board's parameters count axes
    // from zero, so index 2 is the third axis, and "1" sets bit 0 of its parameter 26.
    sim::BoardProfile p = sim::mmcbProfile("EX-BOARD", "MMCB-4AS VER2.02I", zUsable ? 0x4000u : 0u, 0);
    p.parameters[2][26] = markingUsable ? "1" : "0";
    return p;
}

// Fires the main run loop's timers until done() holds or the time is up.
template <class Done> bool pumpUntil(Done done, std::chrono::seconds limit = std::chrono::seconds(30)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    // The condition is tested before the clock and before any timer fires, so one that already
    // holds gives true at once. False means that the limit passed first.
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        runloop::RunLoop::main().fireDueTimers();
        // The pause keeps the wait from spinning. Timers fire on this thread, between two tests of
        // done(), so the conditions need no locking against them.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Each test calls startBoard() itself, with the support and the kinds it needs. Until then there
// is no simulated unit, and actions() must not be called.
class ExtraAxisWindowTest : public SimulatedBoardTest {
protected:
    void SetUp() override {
        SimulatedBoardTest::SetUp();
        machine::resetExtraAxesForTest();
        // The hook counts the live view's refreshes for the aging tests. It captures this fixture,
        // so it must not be called once the fixture is gone.
        hooks::Hooks<files::VariationShellHooks>::get().refreshLiveView = [this] { ++refreshes; };
    }
    void TearDown() override {
        machine::resetExtraAxesForTest();
        // The unit was built on *board, so it goes before the base class takes the board's side
        // down.
        unit.reset();
        SimulatedBoardTest::TearDown();
    }
    void startBoard(bool ex, bool zUsable = true, bool markingUsable = true) {
        // The order matters: the support flag is set through the controller's singleton and the
        // unit attaches to *board, so the board has to be started first.
        start(axisWindowBoard(zUsable, markingUsable));
        CMMCB::singleton->setSupportCommand(CMMCB::kSupportEX, ex);
        unit = std::make_unique<sim::SimExtraAxisUnit>(*board);
    }
    // The unit's commands that write or move (reads left out).
    std::vector<std::string> actions() const {
        std::vector<std::string> out;
        for (const std::string& c : unit->commands()) {
            // Reads are told by their text: "EX 1 99 2" has 99 in the middle and exactly three
            // spaces, "EX 1 99" ends in 99, and a position query ends in E. The size checks below
            // keep the subtraction from wrapping on short commands.
            const bool read = c.find(" 99 ") != std::string::npos && std::count(c.begin(), c.end(), ' ') == 3;
            const bool allRead = c.size() > 3 && c.compare(c.size() - 3, 3, " 99") == 0;
            const bool position = c.size() > 2 && c.compare(c.size() - 2, 2, " E") == 0;
            if (!read && !allRead && !position) out.push_back(c);
        }
        return out;
    }

    std::unique_ptr<sim::SimExtraAxisUnit> unit;
    hooks::Hooks<files::VariationShellHooks>::Scoped liveView;
    int refreshes = 0;
};

TEST_F(ExtraAxisWindowTest, WithoutEXSupportTheSheetIsWantedAndThePanelClosesAfterIt) {
    startBoard(false);
    auto panel = machine::ePI04M::create();
    EXPECT_TRUE(panel->sheetWanted());
    EXPECT_TRUE(unit->commands().empty());
    bool closed = false;
    panel->closeWindow = [&] { closed = true; };
    // With the sheet still up, a pass of the run loop must not close the panel; the closing has to
    // wait for sheetEnded().
    runloop::RunLoop::main().fireDueTimers();
    EXPECT_FALSE(closed);
    panel->sheetEnded();
    EXPECT_FALSE(panel->sheetWanted());
    EXPECT_TRUE(pumpUntil([&] { return closed; }, std::chrono::seconds(5)));
}

TEST_F(ExtraAxisWindowTest, KindStatesFollowTheRegistryAndTheBoardWords) {
    struct Case {
        const char* name;
        bool zUsable, markingUsable;
        int kindTag;
        const char* detected;
        bool enabled, addShown;
    } cases[] = {
        {"z usable", true, true, machine::kExtraAxisZTag, "not detected", true, true},
        {"z not usable", false, true, machine::kExtraAxisZTag, "can't use", false, false},
        {"marking usable", false, true, machine::kExtraAxisMarkingTag, "not detected", true, true},
        {"marking not usable", true, false, machine::kExtraAxisMarkingTag, "can't use", false, false},
    };
    // In the last three cases the other kind has the opposite usability, so a panel that looked at
    // the wrong kind's word would show the wrong text.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // SetUp() ran once for the whole test, so each case clears the line itself: port and
        // driver first, then the unit, then the board the unit was built on.
        CloseModemPort();
        machine::resetSerialDriverForTest();
        resetControllerLineState();
        unit.reset();
        board.reset();
        startBoard(true, c.zUsable, c.markingUsable);
        auto panel = machine::ePI04M::create();
        panel->selectAxisWithTag(c.kindTag);
        EXPECT_EQ(panel->selectedKindTag(), c.kindTag);
        EXPECT_EQ(panel->detected(), c.detected);
        EXPECT_EQ(panel->enabled(), c.enabled);
        EXPECT_EQ(panel->addAxisShown(), c.addShown);
        EXPECT_EQ(panel->axisNo(), 0);
        // Every axis of the unit is unconfigured: the first free number is offered.
        if (c.addShown) {
            EXPECT_EQ(panel->addAxisTitle(), "Add Axis(0)");
        }
    }
}

TEST_F(ExtraAxisWindowTest, NothingDetectedSendsTheMovesToAxisZeroInPulses) {
    startBoard(true);
    auto panel = machine::ePI04M::create();
    ASSERT_EQ(panel->detected(), "not detected");
    panel->setValue("Iptp", 120);
    panel->setValue("Aptp", 300);
    // Forgets what was sent before the presses, so that actions() holds the commands of the
    // buttons alone.
    unit->clearCommands();
    EXPECT_TRUE(panel->itemActionWithTag(2));
    EXPECT_EQ(unit->position(0), 120);
    EXPECT_TRUE(panel->itemActionWithTag(3));
    // 300 and not 420: tag 3 moves to an absolute position, whatever tag 2 left behind.
    EXPECT_EQ(unit->position(0), 300);
    EXPECT_TRUE(panel->itemActionWithTag(1));
    EXPECT_EQ(unit->position(0), 0);
    EXPECT_TRUE(panel->itemActionWithTag(4));
    EXPECT_TRUE(panel->itemActionWithTag(5));
    // Tag 6 is accepted but adds no writing or moving command to the list below, while tag 8 is
    // refused with false.
    EXPECT_TRUE(panel->itemActionWithTag(6));
    EXPECT_FALSE(panel->itemActionWithTag(8));
    const std::vector<std::string> expected = {"EX 0 2 120", "EX 0 3 300", "EX 0 1 1", "EX 0 4 1000 200",
                                               "EX 0 5 800 200"};
    EXPECT_EQ(actions(), expected);
}

TEST_F(ExtraAxisWindowTest, ADetectedAxisTakesItsNumberSpeedsAndUserUnits) {
    startBoard(true);
    // The unit's own configuration and the program's registry are separate, so both are set, and
    // before the panel is created.
    unit->configureAxis(1, kExtraAxisKindZ);
    ePI04M_AddAxis(kExtraAxisKindZ, 1);
    auto panel = machine::ePI04M::create();
    EXPECT_EQ(panel->detected(), "detected");
    EXPECT_EQ(panel->axisNo(), 1);
    EXPECT_TRUE(panel->enabled());
    EXPECT_FALSE(panel->addAxisShown());
    // The speed rows show the unit's own parameters 1 to 4.
    EXPECT_EQ(panel->value("Speed"), 6000);
    EXPECT_EQ(panel->value("Acce"), 150);
    EXPECT_EQ(panel->value("OriginSpeed"), 6000);
    EXPECT_EQ(panel->value("Detect"), 500);
    // The refresh buttons read the unit again.
    unit->setParameter(1, kAxisParamSpeed, 4321);
    unit->setParameter(1, kAxisParamOriginDetectSpeed, 77);
    EXPECT_TRUE(panel->itemActionWithTag(41));
    EXPECT_TRUE(panel->itemActionWithTag(51));
    EXPECT_EQ(panel->value("Speed"), 4321);
    EXPECT_EQ(panel->value("Detect"), 77);
    // An absolute move goes through the axis object: 1000 user units are 2000 pulses.
    panel->setValue("Aptp", 1000);
    unit->clearCommands();
    EXPECT_TRUE(panel->itemActionWithTag(3));
    EXPECT_EQ(actions(), std::vector<std::string>{"EX 1 3 2000"});
}

TEST_F(ExtraAxisWindowTest, AddAxisConfiguresTheFirstFreeAxisAsTheShownKind) {
    startBoard(true);
    // Axis 0 is taken in the unit but not registered. The offered number is still 1, so the search
    // for a free axis goes by the unit's configuration.
    unit->configureAxis(0, kExtraAxisKindZ);
    auto panel = machine::ePI04M::create();
    panel->selectAxisWithTag(machine::kExtraAxisMarkingTag);
    EXPECT_EQ(panel->addAxisTitle(), "Add Axis(1)");
    EXPECT_TRUE(panel->itemActionWithTag(machine::kExtraAxisAddTag));
    CAxis* pen = ePI04M_HasAxis(kExtraAxisKindMarking);
    ASSERT_NE(pen, nullptr);
    EXPECT_EQ(pen->axisNumber(), 1);
    // The new axis must agree in three places: the registry, the unit's kind parameter and the
    // panel.
    EXPECT_EQ(unit->parameter(1, kAxisParamKind), kExtraAxisKindMarking);
    EXPECT_EQ(panel->detected(), "detected");
    EXPECT_EQ(panel->axisNo(), 1);
    EXPECT_FALSE(panel->addAxisShown());
}

TEST_F(ExtraAxisWindowTest, AddAxisWithoutAFreeAxisChangesNothing) {
    startBoard(true);
    // With axes 0 to 2 taken no number is left to offer, so the title carries none. The registry
    // stays empty, as nothing is added to it here.
    for (int axis = 0; axis < 3; ++axis) unit->configureAxis(axis, kExtraAxisKindMarking);
    auto panel = machine::ePI04M::create();
    ASSERT_TRUE(panel->addAxisShown());
    EXPECT_EQ(panel->addAxisTitle(), "Add Axis");
    unit->clearCommands();
    // True says that the button was handled, not that an axis was added.
    EXPECT_TRUE(panel->itemActionWithTag(machine::kExtraAxisAddTag));
    EXPECT_TRUE(actions().empty());
    EXPECT_EQ(ePI04M_HasAxis(kExtraAxisKindZ), nullptr);
    EXPECT_EQ(ePI04M_NumberOfAxis(), 0);
    EXPECT_EQ(panel->detected(), "not detected");
    EXPECT_EQ(panel->addAxisTitle(), "Add Axis");
}

TEST_F(ExtraAxisWindowTest, AgingCountZeroStartsNoTimerAndSendsNothing) {
    startBoard(true);
    auto panel = machine::ePI04M::create();
    panel->setValue("AgingNum", 0);
    // The main run loop is shared, so the count is compared with the one before the press instead
    // of with zero.
    const std::size_t timers = runloop::RunLoop::main().timerCount();
    unit->clearCommands();
    EXPECT_TRUE(panel->itemActionWithTag(7));
    EXPECT_FALSE(panel->agingRunning());
    EXPECT_EQ(runloop::RunLoop::main().timerCount(), timers);
    EXPECT_TRUE(actions().empty());
}

TEST_F(ExtraAxisWindowTest, AgingRunsOnAfterThePanelClosesAndReleasesTheControllerAtTheEnd) {
    startBoard(true);
    unit->configureAxis(1, kExtraAxisKindZ);
    ePI04M_AddAxis(kExtraAxisKindZ, 1);
    auto panel = machine::ePI04M::create();
    panel->setValue("AgingNum", 2);
    unit->clearCommands();
    EXPECT_TRUE(panel->itemActionWithTag(7));
    EXPECT_TRUE(panel->agingRunning());
    // The panel closes: the window lets go of the controller, the timer keeps it.
    std::weak_ptr<machine::ePI04M> weak = panel;
    panel->released();
    panel.reset();
    ASSERT_FALSE(weak.expired());
    EXPECT_TRUE(pumpUntil([&] { return weak.expired(); }));
    // Two cycles down to the stroke (3000 user units: 6000 pulses) and back, then the origin.
    std::vector<std::string> moves;
    // Keeps the absolute moves (3) and origin commands (1) of axis 1; other commands the run
    // sends, such as speeds, are not compared.
    for (const std::string& c : actions())
        if (c.rfind("EX 1 3 ", 0) == 0 || c.rfind("EX 1 1 ", 0) == 0) moves.push_back(c);
    // For a count of 2: origin, down to 6000, back to 0, down to 6000. The second way back is the
    // closing origin command, so no second move to 0 appears.
    const std::vector<std::string> expected = {"EX 1 1 1", "EX 1 3 6000", "EX 1 3 0", "EX 1 3 6000",
                                               "EX 1 1 1"};
    EXPECT_EQ(moves, expected);
    EXPECT_EQ(unit->position(1), 0);
    EXPECT_GE(refreshes, 3);
}

TEST_F(ExtraAxisWindowTest, ASecondAgingPressStopsTheRun) {
    startBoard(true);
    unit->configureAxis(1, kExtraAxisKindZ);
    ePI04M_AddAxis(kExtraAxisKindZ, 1);
    auto panel = machine::ePI04M::create();
    // No timer is fired between the two presses, so the run cannot end by itself and the second
    // press must be what stops it.
    panel->setValue("AgingNum", 50);
    EXPECT_TRUE(panel->itemActionWithTag(7));
    ASSERT_TRUE(panel->agingRunning());
    EXPECT_TRUE(panel->itemActionWithTag(7));
    EXPECT_FALSE(panel->agingRunning());
    std::weak_ptr<machine::ePI04M> weak = panel;
    panel.reset();
    // The test's pointer was the last one: the stopped timer no longer holds the controller, and
    // no pass of the run loop is needed to free it.
    EXPECT_TRUE(weak.expired());
}

TEST_F(ExtraAxisWindowTest, AgingWithoutARegisteredAxisEndsAtItsFirstStep) {
    startBoard(true);
    auto panel = machine::ePI04M::create();
    panel->setValue("AgingNum", 3);
    EXPECT_TRUE(panel->itemActionWithTag(7));
    // The press starts the run even without an axis; the lack of one shows when the timer takes
    // its first step, so the run loop has to be pumped.
    EXPECT_TRUE(panel->agingRunning());
    EXPECT_TRUE(pumpUntil([&] { return !panel->agingRunning(); }, std::chrono::seconds(10)));
    // One refresh although three cycles were asked for: the run gave up at its first step.
    EXPECT_EQ(refreshes, 1);
}

} // namespace
} // namespace q7n::test
