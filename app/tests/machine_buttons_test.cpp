// The machine's button lines on the offscreen command row, with the controller line played by the
// machine simulator: the letters and their gates, stops with and without the in-line loader, the
// desktop board's door rule, controller errors, and the run's own poll (termEvent). What the keys
// did is read where it lands: the lines and loader frames the board received, the error signal,
// the results cleared and the board armed, the selection, the buttons lit; the calls to parts not
// built yet are recorded.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/machine_buttons.h"
#include "app/ports_machine.h"
#include "app/tests/command_row_fixture.h"
#include "app/unbuilt_port.h"
#include "camera/bulk_trigger.h"
#include "editor/boardview/obj_selection.h"
#include "editor/globalview/global_view_port.h"
#include "files/variation_menu.h"
#include "imaging/cache/sleep_queue.h"
#include "inspection/marking/bad_marking.h"
#include "inspection/run/line_port.h"
#include "inspection/run/run_arming.h"
#include "inspection/run_results.h"
#include "inspection/run_state.h"
#include "machine/calibration_port.h"
#include "machine/command_channel.h"
#include "machine/controller_events.h"
#include "machine/controller_flags.h"
#include "machine/controller_identity.h"
#include "machine/line_links.h"
#include "machine/loader_channel.h"
#include "machine/loader_hooks.h"
#include "machine/loader_panel.h"
#include "machine/machine_hooks.h"
#include "machine/modem_line.h"
#include "machine/run_port.h"
#include "machine/stage_moves.h"
#include "model/objects/tests/board_display_recorder.h"
#include "sim/origin_sim.h"
#include "tests/support/line_peers_stand_in.h"
#include "tests/support/scoped_value.h"
#include "ui/tests/simulated_line.h"

namespace q7n::test {
namespace {

class ButtonEventsTest : public CommandRowBase {
protected:
    void SetUp() override {
        CommandRowBase::SetUp();
        // The remote-control receiver holds the key the test gives.
        receiver.onSerialButton = [this] { return short(remoteKey); };
        receiver.onClearSerialButton = [this] { remoteKey = 0; };
        // The remote-control client is connected (partnerConnected): a key letter forwarded to it is
        // noted.
        app::linePort().RemoteControl_SendPacketNoWait = [this](UInt16, SInt32, const void* data, SInt32 n) {
            note("forward " + std::string(static_cast<const char*>(data), std::size_t(n)));
            return OSErr(0);
        };
        // A controller error is reported to the LAN link with the text the operator sees.
        hooks::Hooks<machine::ErrorReportHooks>::get().SendErrorToLAN = [this](std::string_view text) {
            note("error to LAN \"" + std::string(text) + "\"");
        };
        prefs::write<SInt32>(kPrefBoardPutY, 5000);
        machine::calibrationPort().ResetTempCalibrate = [this] { note("resetTempCalibration"); };
        // An NG list view stands open, so that closing the result views shows.
        globalview::globalViewPort().isNGListView = [] { return true; };
        globalview::globalViewPort().CloseNGListViewVuzo = [this] { note("closeGlobalView"); };
        app::cameraPort().sideCamView = [this](short c) { note("sideCamView " + std::to_string(c)); };
        // A bulk-trigger sequence runs, so that a key that stops it leaves its stop request.
        CBulkTrigger::singleton->initMembers();
        CBulkTrigger::singleton->setTriggerMode(1);
        runContFlag = 1;
        // The run's and the machine's own answers start unfilled, whatever an earlier test registered:
        // clearing the results shows the hidden objects again; arming a board marks the log with "A".
        inspection::armingHooks() = inspection::ArmingHooks{};
        inspection::runResultHooks() = inspection::RunResultHooks{};
        hooks::Hooks<machine::ShellHooks>::get() = machine::ShellHooks{};
        hooks::Hooks<cache::SleepHooks>::get() = cache::SleepHooks{};
        boardDisplay.onUpdateMap = [this] { note("results cleared"); };
        inspection::armingHooks().xc_printf = [this](const char* mark) {
            if (std::string(mark) == "A") note("armed");
        };
        calls.clear();
        line.clear();
    }
    void TearDown() override {
        CBulkTrigger::singleton->initMembers();
        runContFlag = 0;
        boardview::selObj(nullptr);
        if (object_ != nullptr) model::resetProgramState();
        CommandRowBase::TearDown();
    }
    void note(std::string s) { calls.push_back(std::move(s)); }

    // The lines the board received since the last look (loader frames as "<STX>text"): a command
    // of its own, answered only after everything written before it arrived, shows that the board
    // has all of it.
    std::vector<std::string> wire() {
        sendToRobot("SYNC\r\n", 120);
        std::vector<std::string> out;
        for (const sim::ReceivedLine& l : line.sim.received()) {
            if (l.text == "SYNC") continue;
            out.push_back(l.loaderFrame ? "<STX>" + l.text.substr(1) : l.text);
        }
        line.clear();
        return out;
    }
    // Bytes from the board, waiting at the system's end of the line when this returns.
    void deliver(const std::string& bytes) {
        line.sim.send(bytes);
        ASSERT_TRUE(line.sim.waitSent(std::chrono::seconds(2)));
        for (int i = 0; i < 2000 && GetModemLens() < long(bytes.size()); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_GE(GetModemLens(), long(bytes.size()));
    }
    // An object selected on the current side, which a start may clear.
    void selectAnObject() {
        if (object_ == nullptr) object_ = newObj();
        boardview::selObj(object_);
    }

    // Whether the running trigger sequence was asked to stop, and the continuous run cleared.
    bool triggerStopped() const { return CBulkTrigger::singleton->stopRequest() != 0; }
    bool continuousRunCleared() const { return runContFlag == 0; }

    SimulatedLine line;
    hooks::Hooks<globalview::GlobalViewPort>::Scoped viewScope;
    ScopedValue<bool> partnerConnected{machine::lineLinks().remoteControlConnected, true};
    char remoteKey = 0;
    ScopedValue<SInt32> loaderScope{gVelkoraInlineType, 0};
    SInt32& loader = gVelkoraInlineType;
    ScopedValue<SInt32> stageScope{realPos.v, 0};
    SInt32& stageY = realPos.v;
    OBJ** object_ = nullptr;
    hooks::Hooks<app::BoardMapPort>::Scoped mapScope;
    hooks::Hooks<files::VariationShellHooks>::Scoped variationScope;
    hooks::Hooks<app::LinePort>::Scoped remoteScope;
    hooks::Hooks<app::MachinePort>::Scoped machinePortScope;
    hooks::Hooks<app::CameraPort>::Scoped cameraPortScope;
    hooks::Hooks<inspection::LinePort>::Scoped runLineScope;
    hooks::Hooks<machine::ErrorReportHooks>::Scoped errorReportScope;
    hooks::Hooks<machine::CalibrationPort>::Scoped calibrationScope;
    LinePeersStandIn receiver;
    hooks::Hooks<inspection::RunResultHooks>::Scoped resultScope;
    hooks::Hooks<inspection::ArmingHooks>::Scoped armingScope;
    hooks::Hooks<machine::ShellHooks>::Scoped machineShellScope;
    hooks::Hooks<cache::SleepHooks>::Scoped sleepScope;
    ScopedValue<long> pendProm{gPendProm, '>'};
    ScopedValue<SInt32> finished{clearFinshed, 3};
    // Where the table stands: a test that sends it to the put position would make the next one's
    // origin return take it out of there first.
    ScopedValue<SInt16> tablePosition{gMyPosition, SInt16(0)};
    // A machine without a marking unit, whatever an earlier start-up or identification found: the
    // origin return would send the pen home first.
    ScopedValue<SInt16> markingUnit{gHasMarkingUnit, SInt16(0)};
    q7n::test::BoardDisplayRecorder boardDisplay;
};

// A start clears the results and arms the board; arming shows the objects hidden for the moment
// again (a plain call of the object store, not seen here) and, with no program loaded, refuses with
// its alert.
std::vector<std::string> startRun(std::vector<std::string> before) {
    for (const char* c : {"results cleared", "armed", "alert The program file holds no objects."})
        before.emplace_back(c);
    return before;
}

TEST_F(ButtonEventsTest, StartLineWithPromptAndUnitWhileIdleStartsOneRun) {
    gSerialEvent = 1;
    gPendProm = '>';
    // The refused arming (no program loaded) leaves Stop on.
    EXPECT_EQ(app::serialButton(">\x14"
                                "1G",
                                app::kButtonSelect),
              app::kButtonStop);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "armed"), 1);
    EXPECT_EQ(calls, startRun({"forward G"}));
    EXPECT_EQ(gSerialEvent, 0);
    EXPECT_NE(gPendProm, '<'); // only a running command takes the prompt
    EXPECT_EQ(clearFinshed, 0);
}

TEST_F(ButtonEventsTest, LettersOfADisabledButtonChangeNothing) {
    const struct {
        const char* line;
        short gate;
    } cases[] = {{"\x14G", 6},
                 {"\x14Z", 6},
                 {"\x14"
                  "A",
                  6},
                 {"\x14P", 8},
                 {"\x14"
                  "C",
                  7}};
    for (const auto& c : cases) {
        onlyOn({1});
        button(c.gate)->setEnabled(false);
        gSerialEvent = 1;
        calls.clear();
        EXPECT_EQ(app::serialButton(c.line, app::kButtonSelect), app::kButtonSelect) << c.line + 1;
        EXPECT_TRUE(calls.empty()) << c.line + 1;
        EXPECT_TRUE(wire().empty()) << c.line + 1;
        EXPECT_EQ(errorEvent, 0) << c.line + 1;
        EXPECT_EQ(onButtons(), std::vector<short>{1});
        button(c.gate)->setEnabled(true);
    }
}

TEST_F(ButtonEventsTest, KeysDuringARun) {
    const struct {
        const char* line;
        long loader;
        std::vector<std::string> calls;
        std::vector<std::string> wire;
        bool errorSignal;
        short pauseOn;
    } cases[] = {
        {"\x14P", 1, {}, {}, false, 0},            // the loader owns pause
        {"\x14P", 0, {"forward P"}, {}, false, 1}, //
        {"\x14Z", 0, {}, {}, false, 0},            // no origin while running
        {"\x14G", 1, {}, {}, false, 0},            //
        {"\x14"
         "C",
         1,
         {"forward C", "closeGlobalView"},
         {"<STX>B"},
         false,
         1},
        {"\x14"
         "C",
         0,
         {"forward C", "closeGlobalView"},
         {},
         true,
         1},
    };
    for (const auto& c : cases) {
        onlyOn({6});
        loader = SInt32(c.loader);
        errorEvent = 0;
        gSerialEvent = 1;
        runContFlag = 1;
        calls.clear();
        const short result = app::serialButton(c.line, app::kButtonRun);
        EXPECT_EQ(continuousRunCleared(), c.line[1] == 'C') << c.line + 1 << c.loader;
        EXPECT_EQ(calls, c.calls) << c.line + 1 << c.loader;
        EXPECT_EQ(wire(), c.wire) << c.line + 1 << c.loader;
        EXPECT_EQ(errorEvent != 0, c.errorSignal) << c.line + 1 << c.loader;
        EXPECT_EQ(app::getHilite(app::kButtonPause), c.pauseOn) << c.line + 1;
        EXPECT_EQ(app::getHilite(app::kButtonStop), 0) << c.line + 1;
        EXPECT_EQ(result, c.pauseOn && c.line[1] == 'C' ? app::kButtonPause : app::kButtonRun) << c.line + 1;
        // During a run the event stays pending for the run's own wait.
        EXPECT_EQ(gSerialEvent, 1);
    }
    errorEvent = 0;
}

// An error line stops: the operator and the LAN link are told, and the stop the error orders
// leaves one event pending for a waiting run.
TEST_F(ButtonEventsTest, ErrorLineStopsAndReportsTheError) {
    gSerialEvent = 3;
    EXPECT_EQ(app::serialButton("\x14!12 text", app::kButtonRun), app::kButtonStop);
    EXPECT_EQ(gSerialEvent, 1);
    // The error closes the result views first.
    EXPECT_EQ(calls,
              (std::vector<std::string>{
                  "closeGlobalView", "error to LAN \"A move beyond the travel was ordered on the Y axis.\"",
                  "alert A move beyond the travel was ordered on the Y axis."}));
}

TEST_F(ButtonEventsTest, WithoutAPendingEventTheLineGoesToTheMessageLine) {
    EXPECT_EQ(app::serialButton("plain text", app::kButtonSelect), app::kButtonSelect);
    EXPECT_STREQ(messageView()->char_Message, "plain text");
    EXPECT_TRUE(calls.empty());
}

TEST_F(ButtonEventsTest, StopWhileIdleByBoardAndLoader) {
    const struct {
        SInt32 mq7nf, flags, is198, p2;
        long loader, stageY, upDown;
        std::vector<std::string> calls;
        std::vector<std::string> wire;
        std::string message;
    } cases[] = {
        // The desktop board with a door and the table out: the key is ignored.
        {1, 0x40, 0, 0, 0, 5000, 0, {"forward C"}, {}, ""},
        {1,
         0x40,
         0,
         0,
         0,
         4999,
         0,
         {"forward C", "results cleared", "resetTempCalibration", "closeGlobalView"},
         {"I6"}, // the door's sensor reads it closed
         "Close a door"},
        // 0x50 reads 0x50: the rule does not apply.
        {1,
         0x50,
         1,
         0,
         0,
         9000,
         0,
         {"forward C", "results cleared", "resetTempCalibration", "closeGlobalView"},
         {"mc10"}, // the 198 board closes its door without asking the sensor
         "A table works."},
        {0,
         0,
         1,
         1,
         1,
         0,
         2,
         {"forward C", "results cleared", "resetTempCalibration", "closeGlobalView"},
         {"<STX>C"},
         ""},
    };
    for (const auto& c : cases) {
        onlyOn({1});
        // The up-down camera type is the controller's configuration word.
        machine::applyMMCBConfigurationWords(c.upDown == 2 ? 0x2000 : 0, 0);
        wire(); // the configuration's own query
        loader = SInt32(c.loader);
        stageY = SInt32(c.stageY);
        clearFinshed = 3;
        gMMCBIsMQ7NF = c.mq7nf;
        gMachineFlags = c.flags;
        gMMCBIs198 = c.is198;
        gMMCBIsP2 = c.p2;
        runContFlag = 1;
        messageView()->char_Message[0] = 0;
        gSerialEvent = 1;
        calls.clear();
        const short result = app::serialButton("\x14"
                                               "C",
                                               app::kButtonSelect);
        EXPECT_EQ(calls, c.calls) << c.mq7nf << c.flags << c.stageY;
        EXPECT_EQ(wire(), c.wire) << c.mq7nf << c.flags << c.stageY;
        EXPECT_STREQ(messageView()->char_Message, c.message.c_str());
        const bool ignored = c.calls.size() == 1;
        EXPECT_EQ(clearFinshed, ignored ? 3 : 4) << "the results are cleared once";
        EXPECT_EQ(continuousRunCleared(), !ignored);
        EXPECT_EQ(result, ignored ? app::kButtonSelect : app::kButtonStop);
    }
}

TEST_F(ButtonEventsTest, TwoStopsWithTheLoaderLeaveAtLeast28msApart) {
    // The board stamps a frame when its reader wakes; a late wake can shorten the gap it sees
    // without any fault of the sender, never in every round (a loaded machine can make several in a
    // row). A sender without the gate fails every round.
    loader = 1;
    std::optional<std::int64_t> gap;
    for (int round = 0; round < 20 && !(gap && *gap >= 28'000); ++round) {
        line.clear();
        for (short command : {app::kButtonRun, app::kButtonSelect}) {
            onlyOn({command});
            gSerialEvent = 1;
            app::serialButton("\x14"
                              "C",
                              command);
        }
        ASSERT_TRUE(line.sim.waitForLines(2, std::chrono::seconds(2)));
        gap = line.sim.medianFrameGap();
        ASSERT_TRUE(gap.has_value());
        EXPECT_EQ(wire(), (std::vector<std::string>{"<STX>B", "<STX>C"}));
    }
    EXPECT_GE(*gap, 28'000);
}

TEST_F(ButtonEventsTest, StartKeyPausedAndLoaderCases) {
    const struct {
        long loader;
        short command;
        bool someInspected;
        std::vector<std::string> calls;
        std::vector<std::string> wire;
        short result;
    } cases[] = {
        // The arming clears the results again and sends its own B06; the program has an object.
        // The loader is told to go on; arming drops the temporary calibration.
        {1,
         8,
         false,
         {"forward G", "results cleared", "armed", "resetTempCalibration"},
         {"B06", "<STX>G", "<STX>G", "B06"},
         8},
        {1, 8, true, {"forward G"}, {"B06", "<STX>G"}, 8},
        // Run with the loader: the loader panel switches the loader on.
        {1, 1, false, {}, {"<STX>L1", "<STX>LG"}, 1},
        // Without the loader and without the barcode number check a paused run goes on.
        {0, 8, false, {}, {"B06"}, 6},
    };
    machine::createLoaderPanel(0);
    for (const auto& c : cases) {
        onlyOn({c.command});
        selectAnObject();
        SetLoaderButton(1, 0);
        loader = SInt32(c.loader);
        (**object_).inspected = c.someInspected ? 1 : 0;
        gSerialEvent = 1;
        calls.clear();
        EXPECT_EQ(app::serialButton("\x14G", c.command), c.result);
        EXPECT_EQ(calls, c.calls) << c.loader << c.command;
        std::vector<std::string> events;
        for (const std::string& l : wire())
            if (!l.starts_with("/@")) events.push_back(l);
        EXPECT_EQ(events, c.wire) << c.loader << c.command;
        // A start from the paused state clears the selection.
        EXPECT_EQ(gSelObj == nullptr, c.command == 8) << c.loader << c.command;
    }
    machine::disposeLoaderPanel();
}

TEST_F(ButtonEventsTest, PauseAndOriginWhileIdle) {
    sim::SimOrigin origin(line.sim);
    gSerialEvent = 1;
    EXPECT_EQ(app::serialButton("\x14P", app::kButtonSelect), app::kButtonStop);
    EXPECT_EQ(calls, (std::vector<std::string>{"forward P", "resetTempCalibration", "closeGlobalView",
                                               "sideCamView 6"}));
    EXPECT_EQ(gMyPosition, 4) << "the table went to the put position";
    // An origin key from the remote link is not sent back to it.
    onlyOn({1});
    calls.clear();
    remoteKey = 'Z';
    EXPECT_EQ(app::serialButton(nullptr, app::kButtonSelect), app::kButtonStop);
    EXPECT_EQ(calls, (std::vector<std::string>{"resetTempCalibration", "closeGlobalView"}));
    // The fast search, then the slow pass.
    EXPECT_EQ(origin.searches(), (std::vector<std::string>{"Z1,2", "Z1,2"}));
    EXPECT_EQ(remoteKey, 0);
}

// The machine's own waits poll the operator keys through the button row, as the application
// registers it: a stop key on the line ends the wait's stop check.
TEST_F(ButtonEventsTest, MachineWaitsSeeTheStopKeyThroughTheButtonRow) {
    hooks::Hooks<machine::CameraKindHooks>::Scoped cameraAnswers;
    hooks::Hooks<machine::ShellHooks>::Scoped shellAnswers;
    hooks::Hooks<machine::RunPort>::Scoped runAnswers;
    hooks::Hooks<machine::LoaderHooks>::Scoped loaderAnswers;
    app::registerMachinePorts();
    onlyOn({6});
    clearModemBuffer();
    EXPECT_FALSE(CheckStop()) << "nothing received";
    deliver("\x14"
            "C\r");
    loader = 0;
    gMachineFlags = 0;
    CBulkTrigger::singleton->initMembers();
    CBulkTrigger::singleton->setTriggerMode(1);
    gSerialEvent = 1;
    EXPECT_TRUE(CheckStop());
    EXPECT_NE(app::getHilite(app::kButtonPause), 0);
}

TEST_F(ButtonEventsTest, RunPollWithNothingReceivedKeepsThePrompt) {
    SInt32 prompt = '>';
    EXPECT_EQ(app::termEvent(&prompt), 0);
    EXPECT_EQ(prompt, '>');
    EXPECT_TRUE(calls.empty());
}

TEST_F(ButtonEventsTest, RunPollTable) {
    const struct {
        char remote;
        const char* line; // what the board sends (a whole line ends in CR)
        long loader;
        SInt32 flags;
        SInt32 stepOutRecovery; // the automatic recovery from a step-out error
        SInt32 promptBefore, promptAfter;
        char result;
        std::vector<std::string> calls;
        std::vector<std::string> wire;
        bool errorSignal;
        bool pauseOn;
        bool eventTaken;
        bool triggerStopped;
    } cases[] = {
        {'P', "", 0, 0, 0, '>', '<', 'P', {}, {}, false, true, true, true},
        // a partial line: only the prompt
        {0, ">\x14P", 0, 0, 0, '>', '<', 0, {}, {}, false, false, false, false},
        {0, "\x14P\r", 1, 0, 0, '?', '?', 0, {}, {}, false, false, true, false},
        {0,
         "\x14"
         "1P\r",
         0,
         0x40,
         0,
         '?',
         'P',
         0,
         {},
         {},
         false,
         false,
         true,
         false},
        {0,
         "\x14"
         "C\r",
         0,
         0,
         0,
         '?',
         'C',
         0,
         {"forward C"},
         {},
         true,
         true,
         true,
         true},
        {0,
         "\x14"
         "C\r",
         1,
         0,
         0,
         '>',
         '>',
         0,
         {"forward C"},
         {"<STX>B"},
         false,
         true,
         true,
         true},
        // A step-out: the operator is asked and the table returns to the origin; the event stays
        // pending for the run's wait.
        {0,
         "\x14!5 axis\r",
         0,
         0,
         0,
         '>',
         '>',
         '!',
         {"closeGlobalView", "error to LAN \"The X axis stepped out while moving. Return to the origin?\"",
          "alert The X axis stepped out while moving. Return to the origin?", "resetTempCalibration"},
         {"/@08=5", "/@08=6", "/@08=7", "B05", "B09", "B08", "O7", "O7", "Z1,2", "/@19=13 250", "/@29=13 250",
          "Z1,2", "/@19=13 2000", "/@29=13 2000", "E", "B03"},
         false,
         false,
         false,
         false},
        // With the automatic recovery nobody is asked: the Run command is active, so the stage goes
        // back to the origin and then to where it was.
        {0,
         "\x14!5 axis\r",
         0,
         0,
         1,
         '>',
         '>',
         0,
         {"closeGlobalView", "error to LAN \"The X axis stepped out while moving. Return to the origin?\"",
          "resetTempCalibration"},
         {"/@08=5", "/@08=6", "/@08=7", "B05", "B09", "B08", "O7", "O7", "Z1,2", "/@19=13 250", "/@29=13 250",
          "Z1,2", "/@19=13 2000", "/@29=13 2000", "E", "B03", "J0,0"},
         false,
         false,
         true,
         false},
        {0, "\x14G\r", 0, 0, 0, '>', '>', 0, {}, {}, false, false, true, false},
    };
    for (const auto& c : cases) {
        onlyOn({6});
        clearModemBuffer();
        remoteKey = c.remote;
        if (*c.line != 0) deliver(c.line);
        loader = SInt32(c.loader);
        gMachineFlags = c.flags;
        prefs::write<SInt32>(kPrefAutoStepOutRecovery, c.stepOutRecovery);
        CBulkTrigger::singleton->initMembers();
        CBulkTrigger::singleton->setTriggerMode(1);
        errorEvent = 0;
        gSerialEvent = 1;
        SInt32 prompt = c.promptBefore;
        calls.clear();
        EXPECT_EQ(app::termEvent(&prompt), c.result) << c.line;
        EXPECT_EQ(prompt, c.promptAfter) << c.line;
        EXPECT_EQ(calls, c.calls) << c.line;
        EXPECT_EQ(wire(), c.wire) << c.line;
        EXPECT_EQ(errorEvent != 0, c.errorSignal) << c.line;
        EXPECT_EQ(app::getHilite(app::kButtonPause) != 0, c.pauseOn) << c.line;
        EXPECT_EQ(gSerialEvent, c.eventTaken ? 0 : 1) << c.line;
        EXPECT_EQ(triggerStopped(), c.triggerStopped) << c.line;
    }
    errorEvent = 0;
}

} // namespace
} // namespace q7n::test
