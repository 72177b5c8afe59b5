// The machine's button lines on the offscreen command row, with every call outward recorded and
// time on a fake clock: the letters and their gates, stops with and without the in-line loader,
// the desktop board's door rule, controller errors, and the run's own poll (termEvent).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "app/machine_buttons.h"
#include "app/tests/command_row_fixture.h"
#include "app/unbuilt_port.h"
#include "inspection/run/run_state.h"
#include "machine/controller_events.h"
#include "machine/controller_flags.h"
#include "machine/modem_line.h"
#include "platform/system/clock.h"
#include "tests/support/scoped_value.h"

namespace q7n::test {
namespace {

class ButtonEventsTest : public CommandRowFixture {
protected:
    void SetUp() override {
        CommandRowFixture::SetUp();
        auto& s = app::commandRowServices();
        s.remoteKey = [this] { return remoteKey; };
        s.clearRemoteKey = [this] { remoteKey = 0; };
        s.forwardToRemoteClient = [this](char c) { note("forward " + std::string(1, c)); };
        s.doSDXError = [this](short code, const char* text) {
            note("doSDXError(" + std::to_string(code) + ",\"" + text + "\")");
            return errorAnswer;
        };
        s.GetModemLen = [this] { return long(received.size()); };
        s.GetModemLine = [this](char* out) {
            std::snprintf(out, 257, "%s", received.c_str());
            received.clear();
            return wholeLine;
        };
        s.DetectPCB = [this](short l) {
            note("DetectPCB " + std::string(1, char(l)));
            return short(0);
        };
        s.inlineType = [this] { return loader; };
        s.sendLoaderFrame = [this](const char* f) {
            note(std::string("frame ") + (f + 1));
            frameTimes.push_back(time::microseconds());
            return true;
        };
        s.writeErrorSignal = [this](bool on) {
            note(on ? "error signal" : "error signal off");
            return true;
        };
        s.stageY = [this] { return stageY; };
        s.boardPutY = [] { return 5000L; };
        s.clearFinsh = [this] {
            note("clearFinsh");
            return true;
        };
        s.setContRun = [this](short m) { note("setContRun(" + std::to_string(m) + ")"); };
        s.canFlushWorld = [] { return true; };
        s.clearContinuousRun = [this] { note("clearContinuousRun"); };
        s.setLightWorld = [this](short w) { note("light world " + std::to_string(w)); };
        s.resetTempCalibration = [this] { note("resetTempCalibration"); };
        s.CloseDoor = [this] {
            note("CloseDoor");
            return true;
        };
        s.upDownCameraType = [] { return 0L; };
        app::boardMapPort().closeGlobalDp = [this] { note("closeGlobalView"); };
        s.eventOut = [this](long e) {
            note("eventOut " + std::to_string(e));
            return 1L;
        };
        s.ActiveLoaderButton = [this](short, short) { note("ActiveLoaderButton"); };
        s.movePCBPutPosition = [this] {
            note("movePCBPutPosition");
            return true;
        };
        s.gotoOrigin = [this](bool) {
            note("gotoOrigin");
            return short(1);
        };
        s.sideCamView = [this](short c) { note("sideCamView " + std::to_string(c)); };
        s.clearSelection = [this] { note("clearSelection"); };
        s.someObjectInspected = [] { return false; };
        s.inspectedMarksDiffer = [] { return false; };
        s.PCBCheckAvailable = [](bool) { return true; };
        s.postShellEvent = [](long) {};
        s.StopTriggerSequence = [this] { note("StopTriggerSequence"); };
        s.postShellEvent = [](long) {};
        calls.clear();
    }
    void note(std::string s) { calls.push_back(std::move(s)); }
    std::vector<std::string> actions() const { return calls; }

    char remoteKey = 0;
    std::string received;
    bool wholeLine = true;
    short errorAnswer = 0;
    long loader = 0;
    long stageY = 0;
    std::vector<std::uint64_t> frameTimes;
    hooks::Hooks<app::BoardMapPort>::Scoped mapScope;
    ScopedValue<SInt16> serialEvent{gSerialEvent, 0};
    ScopedValue<long> pendProm{gPendProm, '>'};
    ScopedValue<SInt32> flags{gMachineFlags, 0};
    ScopedValue<SInt32> mq7nf{gMMCBIsMQ7NF, 0};
    ScopedValue<SInt32> is198{gMMCBIs198, 0};
    ScopedValue<SInt32> isP2{gMMCBIsP2, 0};
    ScopedValue<SInt32> finished{clearFinshed, 3};
};

TEST_F(ButtonEventsTest, StartLineWithPromptAndUnitWhileIdleStartsOneRun) {
    gSerialEvent = 1;
    EXPECT_EQ(app::serialButton(">\x14"
                                "1G",
                                app::kButtonSelect),
              app::kButtonRun);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "setContRun(0)"), 1);
    EXPECT_EQ(calls, (std::vector<std::string>{"forward G", "clearFinsh", "setContRun(0)"}));
    EXPECT_EQ(gSerialEvent, 0);
    EXPECT_EQ(gPendProm, '>'); // only a running command takes the prompt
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
        EXPECT_EQ(onButtons(), std::vector<short>{1});
        button(c.gate)->setEnabled(true);
    }
}

TEST_F(ButtonEventsTest, KeysDuringARun) {
    const struct {
        const char* line;
        long loader;
        std::vector<std::string> calls;
        short pauseOn;
    } cases[] = {
        {"\x14P", 1, {}, 0},            // the loader owns pause
        {"\x14P", 0, {"forward P"}, 1}, //
        {"\x14Z", 0, {}, 0},            // no origin while running
        {"\x14G", 1, {}, 0},            //
        {"\x14"
         "C",
         1,
         {"forward C", "frame B\r\n", "clearContinuousRun", "closeGlobalView"},
         1},
        {"\x14"
         "C",
         0,
         {"forward C", "error signal", "clearContinuousRun", "closeGlobalView"},
         1},
    };
    for (const auto& c : cases) {
        onlyOn({6});
        loader = c.loader;
        gSerialEvent = 1;
        calls.clear();
        const short result = app::serialButton(c.line, app::kButtonRun);
        EXPECT_EQ(calls, c.calls) << c.line + 1 << c.loader;
        EXPECT_EQ(app::getHilite(app::kButtonPause), c.pauseOn) << c.line + 1;
        EXPECT_EQ(app::getHilite(app::kButtonStop), 0) << c.line + 1;
        EXPECT_EQ(result, c.pauseOn && c.line[1] == 'C' ? app::kButtonPause : app::kButtonRun) << c.line + 1;
        // During a run the event stays pending for the run's own wait.
        EXPECT_EQ(gSerialEvent, 1);
    }
}

TEST_F(ButtonEventsTest, ErrorLineStopsAndClearsThePendingEvent) {
    gSerialEvent = 1;
    EXPECT_EQ(app::serialButton("\x14!12 text", app::kButtonRun), app::kButtonStop);
    EXPECT_EQ(gSerialEvent, 0);
    EXPECT_EQ(calls, std::vector<std::string>{"doSDXError(12,\"12 text\")"});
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
        std::string message;
    } cases[] = {
        // The desktop board with a door and the table out: the key is ignored.
        {1, 0x40, 0, 0, 0, 5000, 0, {"forward C"}, ""},
        {1,
         0x40,
         0,
         0,
         0,
         4999,
         0,
         {"forward C", "clearFinsh", "light world 0", "resetTempCalibration", "CloseDoor",
          "clearContinuousRun", "closeGlobalView"},
         "Close a door"},
        // 0x50 reads 0x50: the rule does not apply.
        {1,
         0x50,
         1,
         0,
         0,
         9000,
         0,
         {"forward C", "clearFinsh", "light world 0", "resetTempCalibration", "CloseDoor",
          "clearContinuousRun", "closeGlobalView"},
         "A table works."},
        {0,
         0,
         1,
         1,
         1,
         0,
         2,
         {"forward C", "clearFinsh", "light world 0", "resetTempCalibration", "frame C\r\n",
          "clearContinuousRun", "closeGlobalView"},
         ""},
    };
    for (const auto& c : cases) {
        onlyOn({1});
        gMMCBIsMQ7NF = c.mq7nf;
        gMachineFlags = c.flags;
        gMMCBIs198 = c.is198;
        gMMCBIsP2 = c.p2;
        loader = c.loader;
        stageY = c.stageY;
        app::commandRowServices().upDownCameraType = [&c] { return c.upDown; };
        messageView()->char_Message[0] = 0;
        gSerialEvent = 1;
        calls.clear();
        const short result = app::serialButton("\x14"
                                               "C",
                                               app::kButtonSelect);
        EXPECT_EQ(calls, c.calls) << c.mq7nf << c.flags << c.stageY;
        EXPECT_STREQ(messageView()->char_Message, c.message.c_str());
        const bool ignored = c.calls.size() == 1;
        EXPECT_EQ(result, ignored ? app::kButtonSelect : app::kButtonStop);
    }
}

TEST_F(ButtonEventsTest, TwoStopsWithTheLoaderLeaveAtLeast28msApart) {
    ScopedValue<std::uint64_t> next(ch2microsec, 0);
    app::commandRowServices().sendLoaderFrame = [this](const char* f) {
        const bool ok = machine::sendLoaderFrame(f);
        frameTimes.push_back(time::microseconds());
        return ok;
    };
    loader = 1;
    for (short command : {app::kButtonRun, app::kButtonSelect}) {
        gSerialEvent = 1;
        app::serialButton("\x14"
                          "C",
                          command);
    }
    ASSERT_EQ(frameTimes.size(), 2u);
    EXPECT_GE(frameTimes[1] - frameTimes[0], 28'000u);
}

TEST_F(ButtonEventsTest, StartKeyPausedAndLoaderCases) {
    const struct {
        long loader;
        short command;
        bool someInspected;
        std::vector<std::string> calls;
        short result;
    } cases[] = {
        {1,
         8,
         false,
         {"clearSelection", "eventOut 6", "eventOut 23", "forward G", "clearFinsh", "setContRun(0)"},
         8},
        {1, 8, true, {"clearSelection", "eventOut 6", "eventOut 23", "forward G"}, 8},
        {1, 1, false, {"ActiveLoaderButton"}, 1},
        // Without the loader and without the barcode number check a paused run goes on.
        {0, 8, false, {"eventOut 6", "clearSelection"}, 6},
    };
    for (const auto& c : cases) {
        onlyOn({c.command});
        loader = c.loader;
        app::commandRowServices().someObjectInspected = [&c] { return c.someInspected; };
        gSerialEvent = 1;
        calls.clear();
        EXPECT_EQ(app::serialButton("\x14G", c.command), c.result);
        EXPECT_EQ(calls, c.calls) << c.loader << c.command;
    }
}

TEST_F(ButtonEventsTest, PauseAndOriginWhileIdle) {
    gSerialEvent = 1;
    EXPECT_EQ(app::serialButton("\x14P", app::kButtonSelect), app::kButtonStop);
    EXPECT_EQ(calls, (std::vector<std::string>{"forward P", "light world 0", "movePCBPutPosition",
                                               "closeGlobalView", "sideCamView 6"}));
    // An origin key from the remote link is not sent back to it.
    onlyOn({1});
    calls.clear();
    remoteKey = 'Z';
    EXPECT_EQ(app::serialButton(nullptr, app::kButtonSelect), app::kButtonStop);
    EXPECT_EQ(calls, (std::vector<std::string>{"light world 0", "gotoOrigin", "closeGlobalView"}));
    EXPECT_EQ(remoteKey, 0);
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
        const char* line;
        bool whole;
        long loader;
        SInt32 flags;
        short errorAnswer;
        SInt32 promptBefore, promptAfter;
        char result;
        std::vector<std::string> calls;
        bool pauseOn;
    } cases[] = {
        {'P', "", true, 0, 0, 0, '>', '<', 'P', {"StopTriggerSequence"}, true},
        {0, ">\x14P", false, 0, 0, 0, '>', '<', 0, {}, false}, // a partial line: only the prompt
        {0, "\x14P", true, 1, 0, 0, '?', '?', 0, {}, false},
        {0,
         "\x14"
         "1P",
         true,
         0,
         0x40,
         0,
         '?',
         'P',
         0,
         {},
         false},
        {0,
         "\x14"
         "C",
         true,
         0,
         0,
         0,
         '?',
         'C',
         0,
         {"forward C", "error signal", "StopTriggerSequence"},
         true},
        {0,
         "\x14"
         "C",
         true,
         1,
         0,
         0,
         '>',
         '>',
         0,
         {"forward C", "frame B\r\n", "StopTriggerSequence"},
         true},
        {0, "\x14!5 axis", true, 0, 0, 0, '>', '>', '!', {"doSDXError(5,\"5 axis\")"}, false},
        {0, "\x14!5 axis", true, 0, 0, 1, '>', '>', 0, {"doSDXError(5,\"5 axis\")"}, false},
        {0, "\x14G", true, 0, 0, 0, '>', '>', 0, {}, false},
    };
    for (const auto& c : cases) {
        onlyOn({6});
        remoteKey = c.remote;
        received = c.line;
        wholeLine = c.whole;
        loader = c.loader;
        gMachineFlags = c.flags;
        errorAnswer = c.errorAnswer;
        gSerialEvent = 1;
        SInt32 prompt = c.promptBefore;
        calls.clear();
        EXPECT_EQ(app::termEvent(&prompt), c.result) << c.line;
        EXPECT_EQ(prompt, c.promptAfter) << c.line;
        EXPECT_EQ(calls, c.calls) << c.line;
        EXPECT_EQ(app::getHilite(app::kButtonPause) != 0, c.pauseOn) << c.line;
        EXPECT_EQ(gSerialEvent, c.whole ? 0 : 1) << c.line;
    }
}

} // namespace
} // namespace q7n::test
