// Arming a board and the run and stop commands, on small boards with the controller events sent to
// a simulated controller board and recording doubles of the shell, the barcode services and the
// partner machine: when arming refuses
// (and that it then touches nothing), what a typed barcode does, the camera setups of a board
// held wholly for them, and what run and stop do to a paused or running board.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "camera/doal_lighting.h"
#include "files/barcode_change.h"
#include "files/variation_menu.h"
#include "imaging/cache/sleep_queue.h"
#include "inspection/board_view_port.h"
#include "inspection/judge/code_reading.h"
#include "inspection/run/board_counts.h"
#include "inspection/run/end_of_board_hooks.h"
#include "inspection/run/line_port.h"
#include "inspection/run/run_arming.h"
#include "inspection/run/run_queues.h"
#include "inspection/run/service_tools_port.h"
#include "inspection/run/step_machine.h"
#include "inspection/run_results.h"
#include "inspection/run_state.h"
#include "inspection/shell_port.h"
#include "machine/barcode_reader.h"
#include "machine/calibration_port.h"
#include "machine/controller_events.h"
#include "machine/controller_flags.h"
#include "machine/lighting_state.h"
#include "machine/line_links.h"
#include "machine/loader_channel.h"
#include "machine/loader_hooks.h"
#include "machine/machine_events.h"
#include "machine/machine_hooks.h"
#include "machine/origin_return.h"
#include "machine/run_flag.h"
#include "machine/serial_driver.h"
#include "machine/side_lamp.h"
#include "machine/stage_moves.h"
#include "machine/tests/controller_line_fixture.h"
#include "machine/tests/side_lamp_reset.h"
#include "model/objects/obj_lists.h"
#include "model/objects/tests/board_display_recorder.h"
#include "model/objects/tests/store_fixture.h"
#include "model/settings/prefers.h"
#include "model/settings/sys_config.h"
#include "platform/ui/alert_services.h"
#include "sim/machine_sim.h"
#include "tests/support/command_buttons_stand_in.h"
#include "tests/support/scoped_value.h"
#include "tests/support/test_support.h"

namespace q7n::test::arming_tables {
namespace {

constexpr UInt32 kDeferred = 0x800000;

class ArmingTest : public StoreTest {
protected:
    q7n::test::CommandButtonsStandIn commandRow;
    void SetUp() override {
        StoreTest::SetUp();
        gPreH = NewHandleClear(long(sizeof(Prefers)));
        auto& h = inspection::armingHooks();
        h.xc_printf = [this](const char* m) { calls.push_back(std::string("trace ") + m); };
        // The controller events go to a simulated controller board.
        machine::resetSerialDriverForTest();
        configureControllerPort("usbserial-FXLINEUP", board.slavePath());
        ASSERT_EQ(newModemPort(kModemBufferSize, 0), 0);
        inspection::codeReadingHooks().RemoteControl_SendPacket = [this](short type, short code) {
            calls.push_back("packet " + std::to_string(type) + "," + std::to_string(code));
        };
        h.JobIsLastRun = [] { return SInt32(0); };
        h.isScreenButtonIsStop = [] { return short(0); };
        hooks::Hooks<files::BarcodeInputHooks>::get().addBlockBarcode = [this](const std::string& code) {
            calls.push_back("block barcode " + code);
        };
        q7n::machine::barcodeReaderHooks().GetRollPrinterBarCodeNumber = [this] { return barcode; };
        q7n::machine::barcodeReaderHooks().SetRollPrinterBarCodeNumber = [this](const char* n) {
            barcode = n;
        };
        hooks::Hooks<files::BarcodeInputHooks>::get().openKeyboardPanel = [this] {
            calls.push_back("barcode keyboard");
            barcode = typed;
            return 1;
        };
        commandRow.onStop = [this] { calls.push_back("stop lit"); };
        commandRow.onPause = [this] { calls.push_back("pause lit"); };
        boardDisplay.onUpdateMap = [this] { calls.push_back("updateMap"); };
        hooks::Hooks<machine::MachineEventHooks>::get().SetTempCalibrate = [this](long n) {
            calls.push_back("SetTempCalibrate " + std::to_string(n));
        };
        // The end of a board as the application's result display sees it.
        inspection::shellPort().showBoardEnd = [this](const inspection::BoardResult&) {
            calls.push_back("board end");
        };
    }
    void TearDown() override {
        CloseModemPort();
        machine::resetSerialDriverForTest();
        DisposeHandle(gPreH);
        gPreH = nullptr;
        StoreTest::TearDown();
    }
    OBJ** add(SInt32 x = 1000) {
        OBJ** o = newObj();
        (**o).moveX = x;
        (**o).moveY = 1000;
        (**o).rect = Rect{0, 0, 8, 8};
        return o;
    }
    bool called(const std::string& c) const {
        for (const auto& s : calls)
            if (s == c) return true;
        return false;
    }
    // The commands the controller board received since the last clearRecord() (empty lines left
    // out).
    std::vector<std::string> sent() {
        std::vector<std::string> lines;
        for (const sim::ReceivedLine& line : board.received())
            if (!line.text.empty()) lines.push_back(line.text);
        return lines;
    }
    // Whether the board heard the start event of a board.
    bool started() {
        const auto lines = sent();
        return std::find(lines.begin(), lines.end(), "B06") != lines.end();
    }

    FakeClock clock;
    sim::MachineSimulator board{*sim::findBoardProfile("MMCB")};
    ScopedValue<UInt8> sending{gSendCommand, UInt8(1)};
    ScopedValue<OSType> adapter{gIsUSBSerial, 0};
    ScopedValue<long> controller{gContType, 2};
    ScopedValue<SInt16> position{gMyPosition, 0};
    hooks::Hooks<inspection::ArmingHooks>::Scoped armingScope;
    hooks::Hooks<machine::BarcodeReaderHooks>::Scoped barcodeReaderScope;
    hooks::Hooks<inspection::BoardCountHooks>::Scoped countsScope;
    hooks::Hooks<inspection::EndOfBoardHooks>::Scoped endScope;
    hooks::Hooks<files::BarcodeInputHooks>::Scoped barcodeInputScope;
    hooks::Hooks<inspection::CodeReadingHooks>::Scoped codeReadingScope;
    hooks::Hooks<inspection::ShellPort>::Scoped runShellScope;
    hooks::Hooks<inspection::RunResultHooks>::Scoped resultScope;
    hooks::Hooks<files::VariationShellHooks>::Scoped variationScope;
    hooks::Hooks<inspection::BoardViewPort>::Scoped viewScope;
    hooks::Hooks<inspection::ServiceToolsPort>::Scoped toolsScope;
    hooks::Hooks<machine::LoaderHooks>::Scoped loaderScope;
    hooks::Hooks<machine::ShellHooks>::Scoped shellScope;
    hooks::Hooks<machine::ShellHooks>::Scoped uiShellScope;
    hooks::Hooks<ui::AlertServices>::Scoped alertScope;
    hooks::Hooks<cache::SleepHooks>::Scoped sleepScope;
    hooks::Hooks<machine::MachineEventHooks>::Scoped eventsScope;
    ScopedValue<SInt16> contFlag{runContFlag, 0};
    ScopedValue<SInt32> runs{gRunCount, 0};
    ScopedValue<SInt32> gainIndex{gFwGainIndex, 0};
    ScopedValue<SInt32> brevCount{gBrevanderBlockCount, 0};
    ScopedValue<SInt32> cleared{clearFinshed, 0};
    ScopedValue<SInt32> barcodeChecks{gBarcodeCheckCount, 0};
    ScopedValue<SInt16> tries{gTryCount, 0};
    ScopedValue<SInt32> loops{gLoopCapture, 0};
    ScopedValue<SInt32> areaTries{gTryCountForAreaCheck, 0};
    ScopedValue<SInt32> retrySetting{myConfig[41], 0};
    ScopedValue<SInt32> inLine{gVelkoraInlineType, 0};
    ScopedValue<std::uint64_t> gate{ch2microsec, 0};
    std::vector<std::string> calls;
    // Most cases arm at once; the start-up wait's own case sets it.
    ScopedValue<SInt32> startupWait{gStartupWait, 0};
    ScopedValue<SInt32> running{gNowRun, 0};
    std::string barcode, typed;
    q7n::test::BoardDisplayRecorder boardDisplay;
};

// Every refusal lights the stop button and leaves the board's results as they were; a refusal
// before the controller events sends none.
TEST_F(ArmingTest, RefusalsTouchNothing) {
    struct Case {
        const char* what;
        long startupWait;
        bool startRefused;               // the controller answers the start event with an error
        std::vector<std::string> alerts; // the one sign of the refusal, or none
        bool startSent;
    };
    const Case cases[] = {
        {"within the start-up wait", 100, false, {"Please Wait for OS Startup."}, false},
        {"the controller refuses the start", 0, true, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        model::resetProgramState();
        calls.clear();
        presenter.messages.clear();
        board.clearRecord();
        OBJ** o = add();
        (**o).ngCode = 3;
        gStartupWait = SInt32(c.startupWait);
        if (c.startRefused) board.failCommand("B06", 7);
        EXPECT_FALSE(setContRun(0));
        EXPECT_TRUE(called("stop lit"));
        EXPECT_EQ(started(), c.startSent);
        if (!c.startSent) {
            EXPECT_TRUE(sent().empty()) << "no controller event";
            EXPECT_EQ(presenter.messages, c.alerts);
            EXPECT_EQ(gRunCount, 0);
        }
        EXPECT_EQ(setContRun_Busy, 0);
        EXPECT_EQ((**o).ngCode, 3);
    }
    // Once the machine has been up long enough, the same board arms.
    model::resetProgramState();
    calls.clear();
    presenter.messages.clear();
    board.clearRecord();
    gRunCount = 0;
    add();
    gStartupWait = 100;
    clock.advanceSeconds(101);
    EXPECT_TRUE(setContRun(0));
    EXPECT_EQ(alerts("Please Wait for OS Startup."), 0);
    EXPECT_EQ(gRunCount, 1);
    EXPECT_TRUE(started());
}

// With the barcode required before inspection, a request without one asks for it at the keyboard
// and refuses; the typed number does not start the run, the next request does.
TEST_F(ArmingTest, RequiredBarcodeIsTypedAndTheNextRequestStarts) {
    prefs::write<UInt8>(1530, 0x23);
    add();
    typed = "PCB-0042";
    EXPECT_FALSE(setContRun(0));
    EXPECT_TRUE(called("barcode keyboard"));
    EXPECT_TRUE(sent().empty()) << "no controller event";
    EXPECT_EQ(barcode, "PCB-0042");
    calls.clear();
    EXPECT_TRUE(setContRun(0));
    EXPECT_FALSE(called("barcode keyboard"));
    EXPECT_TRUE(started());
    EXPECT_TRUE(called("block barcode PCB-0042")) << "the typed number names the board";

    // Nothing typed: still refused, and asked again next time.
    barcode.clear();
    typed.clear();
    calls.clear();
    EXPECT_FALSE(setContRun(0));
    EXPECT_TRUE(called("barcode keyboard"));
}

// A board whose counted objects all wait for camera setups starts at once with the first setup
// index that has objects; the others keep waiting.
TEST_F(ArmingTest, BoardHeldWhollyForSetupsStartsWithTheFirstSetup) {
    OBJ** three = add(1000);
    OBJ** five = add(2000);
    OBJ** threeToo = add(3000);
    (**three).gainSet = 3;
    (**five).gainSet = 5;
    (**threeToo).gainSet = 3;
    EXPECT_TRUE(setContRun(0));
    EXPECT_EQ(gFwGainIndex, 3);
    EXPECT_FALSE((**three).inspected || (**threeToo).inspected);
    EXPECT_EQ((**three).flags & kDeferred, 0u);
    EXPECT_TRUE((**five).inspected);
    EXPECT_NE((**five).flags & kDeferred, 0u);
    EXPECT_TRUE(called("SetTempCalibrate 3"));

    // The run's queue step takes the next setup on from there.
    (**three).inspected = (**threeToo).inspected = 1;
    long n = 0;
    CheckFwGainIndexPendeing(&n, 1);
    EXPECT_EQ(n, 1);
    EXPECT_FALSE((**five).inspected);
}

// A run request on a paused board goes on without arming again or clearing its results; after the
// results were cleared the same request arms the board.
TEST_F(ArmingTest, RunOnAPausedBoardResumes) {
    OBJ** done = add(1000);
    OBJ** left = add(2000);
    (**done).inspected = 1;
    (**done).ngCode = 1;
    EXPECT_EQ(CommandOperationStopRunEject(6, 8), 6);
    EXPECT_FALSE(called("packet 3,71"));
    EXPECT_TRUE(sent().empty()) << "no controller event";
    EXPECT_TRUE((**done).inspected);
    EXPECT_EQ((**done).ngCode, 1);
    EXPECT_FALSE((**left).inspected);

    clearFinshed = 1;
    calls.clear();
    EXPECT_EQ(CommandOperationStopRunEject(6, 0), 6);
    EXPECT_TRUE(called("packet 3,71"));
    EXPECT_TRUE(started());
    EXPECT_EQ(clearFinshed, 0);
    EXPECT_EQ(gRunCount, 1);
}

// Stop during a run pauses the board (nothing is cleared) and the board still ends once nothing
// is left; stop when idle clears the results and stops the in-line conveyor no sooner than 28 ms
// after its last frame.
TEST_F(ArmingTest, StopPausesARunningBoardAndClearsAnIdleOne) {
    OBJ** done = add(1000);
    (**done).inspected = 1;
    runContFlag = 2;
    gNowRun = 1;
    EXPECT_EQ(CommandOperationStopRunEject(7, 6), 7);
    EXPECT_TRUE(called("pause lit"));
    EXPECT_TRUE(called("packet 3,67"));
    EXPECT_TRUE((**done).inspected) << "a paused board keeps its results";
    EXPECT_EQ(runContFlag, 2);
    checkingObj(nullptr, 8);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "board end"), 1);

    gNowRun = 0;
    calls.clear();
    gVelkoraInlineType = 1;
    clock.advanceMicros(1'000'000);
    const std::uint64_t last = time::microseconds();
    ch2microsec = last + 10'000;
    EXPECT_EQ(CommandOperationStopRunEject(7, 8), 7);
    EXPECT_FALSE((**done).inspected) << "the results are cleared";
    EXPECT_EQ(runContFlag, 0);
    EXPECT_GT(time::microseconds(), last + 10'000);
    EXPECT_EQ(ch2microsec, time::microseconds() + kLoaderFrameGapMicros);
    EXPECT_TRUE(called("packet 3,67"));
    EXPECT_FALSE(called("pause lit"));
}

// Eject moves the stage out by the eject tool; the partner machine is told where the board goes.
// The origin return is the machine's own, on the simulated controller board.
TEST_F(ArmingTest, EjectByTool) {
    struct Case {
        SInt32 tool;
        bool partner;
        std::vector<std::string> expected;
        bool atPut;  // the stage went to the put position
        bool origin; // the stage returned to its origin
    };
    const Case cases[] = {
        {0, false, {"packet 3,80", "eject unlit"}, true, false}, // by modifier: no Option, put position
        {1, false, {"packet 3,80", "eject unlit"}, true, false},
        {3, false, {"packet 3,90", "eject unlit"}, false, true},
        {3, true, {"packet 3,90", "eject unlit"}, false, false}, // the partner takes the board to the origin
    };
    auto& h = inspection::armingHooks();
    h.unlightEjectButton = [this] { calls.push_back("eject unlit"); };
    hooks::Hooks<inspection::LinePort>::Scoped lineScope;
    ScopedValue<UInt8> originWanted{needGotoOrigin, 0};
    ScopedValue<bool> partnerConnected{machine::lineLinks().remoteControlConnected, false};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tool * 10 + c.partner);
        calls.clear();
        gMyPosition = 0;
        needGotoOrigin = 1;
        h.gEjectTool = [&] { return c.tool; };
        machine::lineLinks().remoteControlConnected = c.partner;
        EXPECT_EQ(CommandOperationStopRunEject(4, 0), 4);
        EXPECT_EQ(calls, c.expected);
        EXPECT_EQ(gMyPosition, c.atPut ? 4 : 0);
        EXPECT_EQ(needGotoOrigin == 0, c.origin);
    }
    EXPECT_EQ(CommandOperationStopRunEject(5, 0), 0) << "no other command";
}

// Eject with the white LED to be switched off while a DOAL world is wanted: the free flash goes
// out (on the RGB board with a second DOAL its second output too) and is marked off, and the side
// lamp goes out (on that board by leaving the flip-flop mode).
TEST_F(ArmingTest, EjectPutsTheDoalFreeFlashAndTheSideLampOut) {
    struct Case {
        const char* name;
        SInt32 rgbBoard;
        SInt32 freeFlash;
        std::vector<std::string> sent;
        long sideLamp; // as the eject leaves it
    };
    const Case cases[] = {
        // The put move that follows sets the standard lighting (the side lamp out once more) and
        // wakes the lighting of the wanted DOAL world, which on the RGB board lights its side lamp.
        {"free flash", 0, 1, {"O-21\r", "O-11\r", "O-12\r"}, 0},
        {"no free flash", 0, 0, {"O-11\r", "O-12\r"}, 0},
        {"RGB board", 1, 1, {"O-21\r", "O-23\r"}, 1},
    };
    auto& h = inspection::armingHooks();
    h.whiteLedOffAtEject = [] { return true; };
    h.gEjectTool = [] { return SInt32(1); };
    hooks::Hooks<machine::CalibrationPort>::Scoped calibrationScope;
    ScopedValue<UInt8> doalWanted{gWantsWorld, 3};
    // The lamp commands go to the simulated controller board.
    const auto sentLines = [&] {
        EXPECT_TRUE(board.waitSent(std::chrono::seconds(5)));
        std::vector<std::string> lines;
        // The commands the board received (empty lines left out).
        for (const sim::ReceivedLine& line : board.received())
            if (!line.text.empty()) lines.push_back(line.text + "\r");
        return lines;
    };
    SideLampReset sideLamp;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedValue<SInt32> doal2{gHasDOAL2, c.rgbBoard}, rgb{gMMCBIs198_RGB, c.rgbBoard};
        ScopedValue<SInt32> ff{gDOAL_FF_Stat, c.freeFlash};
        ScopedValue<Boolean> flipFlop{gSideLampFF_Mode, Boolean(1)};
        q7n::machine::resetSideLampState();
        board.clearRecord();
        EXPECT_EQ(CommandOperationStopRunEject(4, 0), 4);
        // The lamp commands come before the put move, which begins by closing the door (B08).
        const auto lines = sentLines();
        const auto move = std::find(lines.begin(), lines.end(), "B08\r");
        EXPECT_NE(move, lines.end()) << "the board goes to the put position";
        EXPECT_EQ(std::vector<std::string>(lines.begin(), move), c.sent);
        EXPECT_EQ(q7n::machine::gSideLampOnOff, c.sideLamp);
        EXPECT_EQ(gDOAL_FF_Stat, 0);
        EXPECT_EQ(gSideLampFF_Mode, 0);
    }
}

// Objects found away from their stored centres at arming: the operator moves them back, stops
// (they are NG and nothing is inspected) or stores their present places.
TEST_F(ArmingTest, MovedObjectsAreReturnedStoppedOrUpdated) {
    prefs::write<UInt8>(1986, 0x2);
    // The update raises the program's change counter.
    ScopedValue<short> counter{upeddata, short(0)};
    struct Case {
        int answer;
        long count;
        const char* offset;
        bool movedNG, stored;
    };
    const Case cases[] = {
        {1, 2, "-3,2", false, false}, // return it to the original
        {2, 0, nullptr, true, false}, // stop
        {3, 2, nullptr, false, true}, // update position
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        model::resetProgramState();
        upeddata = 0;
        presenter.messages.clear();
        presenter.answer = c.answer;
        OBJ** moved = add(1000);
        OBJ** still = add(2000);
        (**moved).originalCentreX = 1; // its centre is (4, 4)
        (**moved).originalCentreY = 6;
        (**still).originalCentreX = 4;
        (**still).originalCentreY = 4.5f; // less than a whole pixel off
        const Rect movedFrame = (**moved).rect, stillFrame = (**still).rect;
        EXPECT_EQ(CleanUpStartTimeObjs(), c.count);
        ASSERT_EQ(presenter.messages.size(), 1u);
        EXPECT_NE(presenter.messages[0].find("(1)"), std::string::npos) << presenter.messages[0];
        EXPECT_EQ(std::to_string((**moved).rect.left - movedFrame.left) + "," +
                      std::to_string((**moved).rect.top - movedFrame.top),
                  c.offset ? c.offset : "0,0");
        EXPECT_EQ((**moved).rect.right - (**moved).rect.left, movedFrame.right - movedFrame.left);
        EXPECT_TRUE(EqualRect(&(**still).rect, &stillFrame));
        EXPECT_EQ(((**moved).flags & 0x8) != 0, c.movedNG);
        EXPECT_EQ(+(**still).inspected, 0);
        EXPECT_EQ(upeddata, c.stored ? 1 : 0);
        if (c.stored) {
            const float movedX = (**moved).originalCentreX, stillY = (**still).originalCentreY;
            EXPECT_EQ(movedX, 4.0f);
            EXPECT_EQ(stillY, 4.0f);
        }
    }
}

} // namespace
} // namespace q7n::test::arming_tables
