// The controller board settings panel against a simulated board: the OK rules (ranges, what is
// written to the board and the preference record), Cancel, the encoder items' enabling and the
// running corner test that a machine button stops.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "machine/camera_kind_flag.h"
#include "machine/controller_events.h"
#include "machine/linear_encoder.h"
#include "machine/mmcb_panel.h"
#include "machine/tests/simulated_board_fixture.h"
#include "platform/system/clock.h"
#include "tests/support/scoped_value.h"

namespace q7n::test {
namespace {

using namespace q7n::machine;

// Runs the panel without a window: runPanel answers at once, and the tests then call myAction and
// timerLoop directly, in place of clicks and the timer. Corner moves are recorded in corners
// instead of moving a stage.
class MMCBPanelTest : public SimulatedBoardTest {
protected:
    void SetUp() override {
        SimulatedBoardTest::SetUp();
        auto& h = mmcbPanelHooks();
        h.moveToRoboMarker = [this](short n) {
            corners.push_back(n);
            return true;
        };
        // A line counts as a button press, answered with 1, when it begins with the event byte;
        // the null test has to come first because the byte is read straight after it.
        h.serialButton = [](const char* line, short) {
            return short(line != nullptr && line[0] == kControllerEventByte ? 1 : 0);
        };
        h.runPanel = [] { return 2; };
    }
    void TearDown() override {
        disposeMMCB();
        SimulatedBoardTest::TearDown();
    }

    // Opens the panel (the window's run answers at once) and sets it up again for the test's
    // clicks, as the window shows it.
    MMCB& openPanel() {
        // EXPECT rather than ASSERT, since a fatal assertion can only be used in a function that
        // returns void. The 2 is the answer runPanel gives.
        EXPECT_EQ(Open_MMCB(), 2);
        gMMCB->setUp();
        return *gMMCB;
    }

    hooks::Hooks<MMCBPanelHooks>::Scoped panelHooks;
    std::vector<short> corners;
};

TEST_F(MMCBPanelTest, OkHoldsThePulseRateAndSpeedInTheirRangesAndWritesTheBoard) {
    start("MMCB-T5");
    struct Case {
        long rate, storedRate;
        long speed, storedSpeed;
    };
    // The rate is held to 30 to 140 and the speed to 10 to 100: 200 becomes 140 and 5 becomes 10,
    // then 10 becomes 30 and 150 becomes 100, and the last pair passes unchanged.
    const Case cases[] = {{200, 140, 5, 10}, {10, 30, 150, 100}, {80, 80, 55, 55}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        MMCB& panel = openPanel();
        panel.setValue(kMMCBPulseRate, c.rate);
        panel.setValue(kMMCBSpeed, c.speed);
        EXPECT_EQ(panel.myAction(kMMCBOK), 1);
        EXPECT_EQ(prefs::read<SInt32>(kPrefPulseRatePercent), c.storedRate);
        EXPECT_EQ(prefs::read<SInt32>(kPrefRoboSpeedPercent), c.storedSpeed);
        // The pulse rate is worked out from the held percentage, not the typed one: a typed 200
        // gives 140 percent of gMMCBMaxPPS, with the fraction cut off.
        EXPECT_EQ(panel.mmcbParam.pps, long(gMMCBMaxPPS * double(c.storedRate) / 100.0));
        EXPECT_EQ(board->parameter(1, 4), std::to_string(panel.mmcbParam.pps));
        EXPECT_EQ(prefs::read<SInt32>(kPrefUpdateFlag), 1);
        EXPECT_EQ(panel.done, 1);
    }
}

TEST_F(MMCBPanelTest, CancelAndBoardsUnderDevelopmentWriteNothingToTheBoard) {
    start("MMCB-T5");
    MMCB& panel = openPanel();
    // Whatever was sent while the panel opened is dropped, so the checks for an empty record below
    // cover only the clicks.
    board->clearRecord();
    panel.setValue(kMMCBPulseRate, 120);
    EXPECT_EQ(panel.myAction(kMMCBCancel), 2);
    EXPECT_EQ(prefs::read<SInt32>(kPrefPulseRatePercent), 0);
    ASSERT_TRUE(board->waitSent(std::chrono::milliseconds(200)));
    EXPECT_TRUE(sent().empty());

    IsUnderDevelopmentMMCB(true);
    // 120 lies within the allowed rate range, so it is stored as typed, and only the write to the
    // board is left out.
    panel.setValue(kMMCBPulseRate, 120);
    EXPECT_EQ(panel.myAction(kMMCBOK), 1);
    EXPECT_EQ(prefs::read<SInt32>(kPrefPulseRatePercent), 120) << "the preference record is still kept";
    ASSERT_TRUE(board->waitSent(std::chrono::milliseconds(200)));
    EXPECT_TRUE(sent().empty());
}

TEST_F(MMCBPanelTest, EncoderItemsFollowItem22OnTheEncodersCaptureBoards) {
    start("MMCB-T5");
    ScopedValue<SInt32> kind{isPCIVideo, 2};
    // Has to be stored before the panel opens, because setting up the panel takes the encoder
    // item's check from it.
    prefs::write<SInt32>(kPrefLinearEncoderBits, 1);
    MMCB& panel = openPanel();
    EXPECT_TRUE(panel.control(kMMCBEncoder).enabled);
    EXPECT_EQ(panel.control(kMMCBEncoder).state, 1);
    EXPECT_TRUE(panel.control(kMMCBEncoderScale).enabled);
    EXPECT_TRUE(panel.control(kMMCBScreenOverrun).enabled);
    EXPECT_TRUE(panel.control(kMMCBEncoderFactors).highlighted);
    panel.myAction(kMMCBEncoder);
    EXPECT_FALSE(panel.control(kMMCBEncoderScale).enabled);
    EXPECT_FALSE(panel.control(kMMCBScreenOverrun).enabled);
    EXPECT_FALSE(panel.control(kMMCBEncoderFactors).enabled);

    // OK stores the bits: encoder off, item 25 checked (screen overrun not allowed).
    panel.myAction(kMMCBOK);
    EXPECT_EQ(prefs::read<SInt32>(kPrefLinearEncoderBits), 0);
    EXPECT_EQ(isHasEncoder, 0);
    EXPECT_EQ(gCamWidthOffset, 8);

    isPCIVideo = 8; // another capture board: no encoder items
    MMCB& other = openPanel();
    EXPECT_FALSE(other.control(kMMCBEncoder).enabled);
    EXPECT_FALSE(other.control(kMMCBEncoderScale).enabled);
    EXPECT_FALSE(other.control(kMMCBEncoderFactors).highlighted);
}

TEST_F(MMCBPanelTest, MachineButtonStopsTheCornerTestAndTheNextStartIsAtCornerZero) {
    start("MMCB-T5");
    MMCB& panel = openPanel();
    EXPECT_TRUE(panel.timerRunning());
    EXPECT_EQ(panel.control(kMMCBRunning).title, "Running");
    panel.timerLoop();
    EXPECT_TRUE(corners.empty()) << "the test is off at opening";

    panel.myAction(kMMCBRunning);
    panel.timerLoop();
    // Puts the time of the last move 31 ticks back, so the 30-tick pause is over without waiting;
    // the first loop after the click had gone to corner 0 at once.
    panel.aTick = time::ticks() - 31;
    panel.timerLoop();
    panel.timerLoop(); // within 30 ticks: no move
    EXPECT_EQ(corners, (std::vector<short>{0, 1}));
    EXPECT_EQ(panel.cornerNo, 2);

    board->sendEvent('C');
    ASSERT_TRUE(board->waitSent(std::chrono::seconds(1)));
    // The press comes in over the line while the test runs on, so the timer is called for up to
    // 200 rounds of 2 ms until it is noticed.
    for (int i = 0; i < 200 && !panel.runningStop; ++i) {
        panel.aTick = time::ticks(); // no further moves while the press is awaited
        panel.timerLoop();
        time::sleepMicros(2000);
    }
    EXPECT_EQ(panel.runningStop, 1);
    EXPECT_EQ(panel.control(kMMCBRunning).title, "STOP");

    corners.clear();
    // cornerNo was 2 after the last move, so a first move to corner 0 shows that a new start does
    // not carry on from there.
    panel.myAction(kMMCBRunning);
    panel.timerLoop();
    EXPECT_EQ(corners, (std::vector<short>{0}));

    // A failed move stops the test as well.
    mmcbPanelHooks().moveToRoboMarker = [](short) { return false; };
    // Without this the loop would still be inside the pause and would not try the failing move.
    panel.aTick = time::ticks() - 31;
    panel.timerLoop();
    EXPECT_EQ(panel.runningStop, 1);
}

TEST_F(MMCBPanelTest, TerminalButtonAndTheHiddenLowerPart) {
    start("MMCB-T5");
    MMCB& panel = openPanel();
    EXPECT_EQ(panel.myAction(kMMCBTerminal), kMMCBOpenTerminal);
    EXPECT_EQ(panel.myAction(kMMCBTerminal, true, true), kMMCBOpenCommandFile);
    EXPECT_FALSE(panel.lowerPartShown());
    // A plain click leaves the lower part hidden; the click with the extra flag shows it.
    panel.myAction(kMMCBMore);
    EXPECT_FALSE(panel.lowerPartShown());
    panel.myAction(kMMCBMore, true);
    EXPECT_TRUE(panel.lowerPartShown());
    int badMarking = 0;
    mmcbPanelHooks().badMarkingSetting = [&badMarking] { ++badMarking; };
    panel.myAction(kMMCBBadMarking);
    EXPECT_EQ(badMarking, 1);
}

} // namespace
} // namespace q7n::test
