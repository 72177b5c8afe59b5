// The machine events and the origin return against a simulated board: the lines each event sends
// per controller type and lighting board (the side lamp's commands among them, in order), the
// failures and what the operator is told, and the origin search's wait.
#include <algorithm>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "machine/calibration_port.h"
#include "machine/fixed_positions.h"
#include "machine/lighting_state.h"
#include "machine/loader_channel.h"
#include "machine/loader_panel.h"
#include "machine/machine_events.h"
#include "machine/modem_line.h"
#include "machine/origin_return.h"
#include "machine/side_lamp.h"
#include "machine/stage_moves.h"
#include "machine/stage_readback.h"
#include "machine/tests/board_safety_fixture.h"
#include "machine/tests/side_lamp_reset.h"
#include "machine/wanted_world.h"
#include "platform/resources/resources.h"
#include "platform/system/clock.h"
#include "sim/origin_sim.h"
#include "sim/stage_sim.h"

namespace q7n::test {
namespace {

void resetEventState() {
    gWantsWorld = 0;
    gContType = 0;
    gVelkoraInlineType = 0;
    gMMCBIs198 = gMMCBIs198_RGB = gMMCBIsCLdeLED = gMMCBIsMQ7NF = gMMCBIsP2 = gHasMMCB_WPWM = 0;
    gMachineFlags = 0;
    gIsHeadFixedType = 0;
    gHasDOAL = gHasDOAL2 = gHasSideLamp = gHasRedWhiteSideLED = 0;
    gWLED_PWM = gDOAL_PWM = 0;
    gWLED_PWM0 = gDOAL_PWM0 = -1;
    gDOAL_Stat = gWLED_Stat = gDOAL_FF_Stat = 0;
    gWLED_Sleep_PWM = 5;
    gNowLEDSleep = 0;
    gHML_GREEN_PWM = gHML_BLUE_PWM = -1;
    gHML_GREEN_STAT = gHML_BLUE_STAT = 0;
    gHML_RED_PWM2 = gHML_GREEN_PWM2 = gHML_BLUE_PWM2 = 0;
    kSLEEP_R = kSLEEP_G = kSLEEP_B = 5;
    gCanMoveWidth = 0;
    gSerialEvent = 0;
    errorEvent = 0;
    gNowOriginPosition = 0;
    gDontOriginSlow = 0;
    gTurnOffWLED = 0;
    gOneTimeMoveZ = 0;
}

class MachineEventsTest : public BoardSafetyTest {
protected:
    void SetUp() override {
        BoardSafetyTest::SetUp();
        resetEventState();
        linePeers.onLineEvent = [this](unsigned long event) { mark("line event " + std::to_string(event)); };
    }
    void TearDown() override {
        resetEventState();
        BoardSafetyTest::TearDown();
    }
    SideLampReset sideLamp;

    // Loader frames are not answered: a command of its own, answered only after everything written
    // before it arrived, shows that the board has received all of it.
    void drain() { sendToRobot("SYNC\r\n", 120); }

    // A call of the layers above, placed after the lines the board had received by then.
    void mark(std::string text) {
        drain();
        std::lock_guard lock(marksMutex);
        marks.push_back({sim.received().size(), std::move(text)});
    }

    // Starts a new record. A command sent without waiting (the error output of event 21) leaves
    // its prompt behind; it must not answer the next case's first command.
    void clear() {
        drain();
        sim.waitSent(std::chrono::seconds(2));
        clearModemBuffer();
        sim.clearRecord();
        std::lock_guard lock(marksMutex);
        marks.clear();
    }

    // The lines received (loader frames shown as "<STX>text") and the calls above, in order.
    std::vector<std::string> transcript() {
        drain();
        const auto lines = sim.received();
        std::vector<std::string> out;
        std::lock_guard lock(marksMutex);
        std::size_t m = 0;
        for (std::size_t i = 0; i <= lines.size(); ++i) {
            for (; m < marks.size() && marks[m].first == i; ++m) out.push_back(marks[m].second);
            if (i == lines.size()) break;
            std::string text = lines[i].text;
            if (text.starts_with("/@08=") || text.starts_with("/@18=") || text == "SYNC") continue;
            if (lines[i].loaderFrame) text = "<STX>" + text.substr(1);
            out.push_back(text);
        }
        return out;
    }

    hooks::Hooks<machine::MachineEventHooks>::Scoped eventHooks;
    hooks::Hooks<machine::CalibrationPort>::Scoped calibrationHooks;
    std::mutex marksMutex;
    std::vector<std::pair<std::size_t, std::string>> marks;
};

// The machines of the transcripts.
void sdx1() {
    gContType = 1;
}
void sdx3() {
    gContType = 3;
}
// An MMCB board with an in-line loader, DOAL lighting, the white LED at 200 (sent) and DOAL at 255.
void plainMMCB() {
    gContType = 2;
    gVelkoraInlineType = 1;
    gHasDOAL = 1;
    gWLED_PWM = gWLED_PWM0 = 200;
    gDOAL_PWM = gDOAL_PWM0 = 255;
    gWLED_Sleep_PWM = 30;
}
// The RGB board with its second DOAL: green on at 60, blue off at 80, the side lamp at 40; sleep
// levels red 10, green 20, blue 0.
void rgbDoal2() {
    plainMMCB();
    gMMCBIs198_RGB = 1;
    gHasDOAL2 = 1;
    gHasSideLamp = 1;
    prefs::write<SInt32>(kPrefSideLampLevel, 40);
    gHML_GREEN_PWM = 60;
    gHML_GREEN_STAT = 1;
    gHML_BLUE_PWM = 80;
    kSLEEP_R = 10;
    kSLEEP_G = 20;
    kSLEEP_B = 0;
}

void wpwmMMCB() {
    plainMMCB();
    gHasMMCB_WPWM = 1;
}
// Leaving the put position with a DOAL world wanted and the white LED on.
void doalWorldMMCB() {
    plainMMCB();
    gWLED_Stat = 1;
    gWantsWorld = 3;
}
void clBoard() {
    plainMMCB();
    gMMCBIsCLdeLED = 1;
}

struct EventCase {
    const char* name;
    void (*machine)();
    std::vector<long> events;
    std::vector<std::string> lines;
};

TEST_F(MachineEventsTest, EventTranscriptsPerBoard) {
    const EventCase cases[] = {
        {"Sdx1Outputs", sdx1, {1, 2, 3, 4, 5}, {"G-641", "G-642", "G-643", "G-644", "G-645"}},
        {"Sdx1LeavesThePutPosition", sdx1, {9, 10}, {"G-649", "G-650"}},
        // Event 14 is the error output there; 21 sends it without waiting.
        {"Sdx1ErrorOutputs", sdx1, {14, 21}, {"G-645", "G-645"}},
        {"Sdx1NoLoaderEvents", sdx1, {25, 26, 27, 28}, {}},
        {"Sdx3Outputs", sdx3, {1, 2, 3, 4, 5}, {"G-641", "G-642", "G-643", "G-644", "G-645"}},
        {"Sdx3OwnErrorMacro", sdx3, {9, 10, 14, 21}, {"G-649", "G-650", "G-654", "G-645"}},
        {"Sdx1NoMarking", sdx1, {11, 12, 13}, {}},
        {"Sdx3Marking", sdx3, {11, 12, 13}, {"G-651", "G-652", "G-653"}},
        {"MMCBWPWMParks", wpwmMMCB, {4}, {"O4", "O-7", "<STX>P", "O20", "WPWM ,,30,,,,,", "line event 6"}},
        {"MMCBDoalWorldWake", doalWorldMMCB, {10}, {"B08", "O7", "<STX>MO", "O-20", "O21"}},
        {"CLBoardParksAndLeaves",
         clBoard,
         {4, 9},
         {"O4", "O-7", "<STX>P", "PWM,,5,7", "line event 6", "O-4", "O7", "<STX>MO", "PWM,,200,7"}},
        {"MMCBResults", plainMMCB, {1, 2, 5}, {"B01", "<STX>OK", "B02", "<STX>NG", "B05", "<STX>E"}},
        {"MMCBOriginDone", plainMMCB, {3}, {"B03", "<STX>Z"}},
        // At the put position the DOAL white LED sleeps at its sleep level; leaving wakes it.
        {"MMCBParksAndLeaves",
         plainMMCB,
         {4, 9},
         {"O4", "O-7", "<STX>P", "O20", "PWM,,30,7", "line event 6", "O-4", "O7", "<STX>MO", "PWM,,200,7"}},
        {"MMCBLeavesWithB08", plainMMCB, {10}, {"B08", "O7", "<STX>MO"}},
        {"MMCBErrorOutputs", plainMMCB, {14, 21}, {"B05", "<STX>E1", "B05", "<STX>E"}},
        {"MMCBWidthMayNotMove", plainMMCB, {25, 26, 27, 28}, {}},
        {"Rgb2Parks",
         rgbDoal2,
         {4},
         {"O4", "O-7", "<STX>P", "O-20", "O-12", "O11", "O24", "PWM 10,,,7", "2PWM 20,,,7", "O-24",
          "2PWM ,0,,7", "line event 6"}},
        {"Rgb2ParksAndLeaves",
         rgbDoal2,
         {4, 9},
         {"O4", "O-7", "<STX>P", "O-20", "O-12", "O11", "O24", "PWM 10,,,7", "2PWM 20,,,7", "O-24",
          "2PWM ,0,,7", "line event 6", "O-4", "O7", "<STX>MO", "PWM 40,,,7", "2PWM 60,,,7", "O24",
          "2PWM ,80,,7"}},
        {"Rgb2Results", rgbDoal2, {1, 3, 5}, {"B01", "<STX>OK", "B03", "<STX>Z", "B05", "<STX>E"}},
    };
    for (const EventCase& c : cases) {
        resetEventState();
        q7n::machine::resetSideLampState();
        c.machine();
        clear();
        for (long e : c.events) EXPECT_EQ(eventOut(e), 1) << c.name << " event " << e;
        EXPECT_EQ(transcript(), c.lines) << c.name;
        EXPECT_TRUE(up.alerts.empty()) << c.name;
        up.alerts.clear();
    }
}

TEST_F(MachineEventsTest, ParkedLightsSleepAndWakeBack) {
    plainMMCB();
    ASSERT_EQ(eventOut(4), 1);
    EXPECT_EQ(gNowLEDSleep, 1);
    EXPECT_EQ(gWLED_Stat, 1);
    EXPECT_EQ(gWLED_PWM, 200); // the wanted level is kept for the wake
    ASSERT_EQ(eventOut(10), 1);
    EXPECT_EQ(gNowLEDSleep, 0);
    EXPECT_EQ(gWLED_PWM0, 200);
}

TEST_F(MachineEventsTest, FailedOutputSkipsFrameAndSleep) {
    plainMMCB();
    sim.addCommand(
        "O-7",
        [](std::string_view) {
            return sim::Answer{{}, false};
        },
        true);
    clear();
    EXPECT_EQ(eventOut(4), 0);
    // An output that sets a state goes once more when its prompt does not come, and no more.
    EXPECT_EQ(transcript(), (std::vector<std::string>{"O4", "O-7", "O-7"}));
    EXPECT_EQ(gNowLEDSleep, 0);
    // The operator learns which command of which output the board left unanswered, and the log
    // how long it was awaited.
    ASSERT_EQ(up.alerts.size(), 1u);
    const std::string message = res::indString(128, 47).value_or("");
    const std::size_t slot = message.find("%s");
    ASSERT_NE(slot, std::string::npos) << message;
    EXPECT_EQ(up.alerts[0], "error: " + message.substr(0, slot) + "the command O-7 (machine output 4)" +
                                message.substr(slot + 2));
    EXPECT_NE(readLog().find("[EventOut] event 4 failed: the command O-7 got no prompt within 60 ticks"),
              std::string::npos);
}

TEST_F(MachineEventsTest, FailedOutputWithAPendingEventLineIsNotReportedTwice) {
    plainMMCB();
    sim.addCommand(
        "O-7",
        [this](std::string_view) {
            gSerialEvent = 1; // as the line's reader does when it copies an event line
            return sim::Answer{{}, false};
        },
        true);
    EXPECT_EQ(eventOut(7), 0);
    EXPECT_TRUE(up.alerts.empty());
}

TEST_F(MachineEventsTest, FailureAlertsByEvent) {
    struct Case {
        long event;
        const char* command;
        std::string alert;
    };
    const Case cases[] = {
        {30, "mc11", "error: Cover opening failure"},
        {31, "mc10", "error: Cover closing failure"},
    };
    for (const Case& c : cases) {
        // The board's lines that trail the previous case's error report are not this case's
        // answers: let them arrive, then drop them.
        q7n::time::sleepTicks(6);
        clearModemBuffer();
        plainMMCB();
        gMachineFlags = 0x40;
        sim.setInput(sim::MachineSimulator::kDoorInput, 1);
        sim.failCommand(c.command, 13);
        up.alerts.clear();
        EXPECT_EQ(eventOut(c.event), 0) << c.event;
        ASSERT_FALSE(up.alerts.empty()) << c.event;
        EXPECT_EQ(up.alerts.back(), c.alert) << c.event;
    }
}

TEST_F(MachineEventsTest, ReleaseWithoutPlateMovesTheWidthAndTellsTheLoader) {
    plainMMCB();
    gCanMoveWidth = 1;
    prefs::write<SInt32>(1262, 3000);
    clear();
    EXPECT_EQ(eventOut(28), 1);
    // The width check asks the loader's board sensor first (no reply: no board).
    EXPECT_EQ(transcript(), (std::vector<std::string>{"<STX>LI=", "J,,,-3000", "<STX>LW3000"}));
}

TEST_F(MachineEventsTest, SignalTowerOnMMCBWithoutLoaderStillWritesTheFrame) {
    plainMMCB();
    gVelkoraInlineType = 0;
    clear();
    EXPECT_EQ(eventOut(19), 1);
    EXPECT_EQ(eventOut(12), 1); // in-line only
    EXPECT_EQ(transcript(), std::vector<std::string>{"<STX>NG2"});
}

struct OriginCase {
    const char* name;
    void (*machine)();
    std::vector<std::string> lines;
};

TEST_F(MachineEventsTest, OriginReturnTranscripts) {
    const OriginCase cases[] = {
        {"Sdx1", sdx1, {"O-11", "O-12", "O-13", "O-14", "O-15", "O-16", "G-650", "G-648", "Z", "E", "G-643"}},
        {"MMCBInline",
         plainMMCB,
         {"O-11",
          "O-12",
          "O-13",
          "O-14",
          "O-15",
          "O-16",
          "B09",
          "B08",
          "O7",
          "<STX>MO",
          "O7",
          "Z1,2",
          "/@19=13 250",
          "/@29=13 250",
          "Z1,2",
          "/@19=13 20000",
          "/@29=13 20000",
          "/@19=",
          "/@29=",
          "E",
          "<STX>LI=",
          "Z4",
          "B03",
          "<STX>Z"}},
    };
    for (const OriginCase& c : cases) {
        resetEventState();
        q7n::machine::resetSideLampState();
        c.machine();
        gHasSideLamp = 1; // the side lamp goes off and to its stored level first
        MMCBOriginXSpeed = MMCBOriginYSpeed = 20000;
        MMCBOriginWSpeed = 0;
        needGotoOrigin = 1;
        clear();
        EXPECT_EQ(gotoOrigin(false), 1) << c.name;
        EXPECT_EQ(transcript(), c.lines) << c.name;
        EXPECT_EQ(needGotoOrigin, 0) << c.name;
        EXPECT_EQ(gNowOriginPosition, 1) << c.name;
        EXPECT_TRUE(up.alerts.empty()) << c.name;
        up.alerts.clear();
    }
    MMCBOriginXSpeed = MMCBOriginYSpeed = 0;
}

TEST_F(MachineEventsTest, SearchTimingOutFailsTheOriginReturn) {
    plainMMCB();
    prefs::write<SInt32>(kPrefStageTravelX, 3000); // one pass, and five more
    sim.addCommand(
        "Z1,2",
        [](std::string_view) {
            return sim::Answer{{}, false};
        },
        true);
    needGotoOrigin = 1;
    clear();
    EXPECT_EQ(gotoOrigin(false), 0);
    EXPECT_EQ(needGotoOrigin, 1);
    EXPECT_EQ(gNowOriginPosition, 0);
    ASSERT_EQ(up.alerts.size(), 1u);
    EXPECT_EQ(up.alerts[0], "error: " + res::indString(128, 48).value_or(""));
    // No slow pass, and the origin is not reported reached.
    const auto lines = transcript();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Z1,2"), 1);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "B03"), 0);
    EXPECT_NE(readLog().find("gotoOriginTimeOut:6(6)"), std::string::npos);
}

TEST_F(MachineEventsTest, SearchesOfTheMMCBBoardOnTheSimulator) {
    plainMMCB();
    gVelkoraInlineType = 0;
    sim::SimOrigin origin(sim, std::chrono::milliseconds(300));
    EXPECT_EQ(gotoOrigin(false), 1);
    // The fast search, then the slow pass with the same command.
    EXPECT_EQ(origin.searches(), (std::vector<std::string>{"Z1,2", "Z1,2"}));
    EXPECT_EQ(gNowOriginPosition, 1);
    EXPECT_TRUE(up.alerts.empty());
    EXPECT_EQ(realPos.h, 0);
    EXPECT_EQ(realPos.v, 0);
}

TEST_F(MachineEventsTest, OriginReturnThenAMoveOnTheSimulatedStage) {
    plainMMCB();
    gVelkoraInlineType = 0;
    prefs::write<SInt32>(kPrefStageTravelX, 45000);
    prefs::write<SInt32>(kPrefStageTravelY, 40000);
    // The stage stands far from its origin; X of the MMCB board counts from the far end.
    sim::SimStage stage(sim, sim::StagePoint{20000, 15000});
    sim::SimOrigin origin(sim);
    origin.attachStage(&stage, sim::StagePoint{45000, 0});
    ASSERT_EQ(gotoOrigin(false), 1);
    EXPECT_EQ(realPos.h, 0);
    EXPECT_EQ(realPos.v, 0);
    clear();
    ASSERT_TRUE(Aptp(1000, 2000));
    std::vector<std::string> moves;
    for (const std::string& l : transcript())
        if (l.starts_with("J") || l.starts_with("D")) moves.push_back(l);
    EXPECT_EQ(moves, std::vector<std::string>{"J44000,2000"});
    realPos = {0, 0};
    ASSERT_TRUE(getRobotPosition(false));
    EXPECT_EQ(realPos.h, 1000);
    EXPECT_EQ(realPos.v, 2000);
}

TEST_F(MachineEventsTest, ErrorReportDuringTheSearchEndsWithItsCode) {
    sdx1();
    sim::SimOrigin origin(sim);
    origin.failNextSearch(13);
    EXPECT_EQ(gotoOrigin(false), 255);
    EXPECT_EQ(origin.searches(), std::vector<std::string>{"Z"});
    // The board's error was shown; the origin return's own failure message was not.
    ASSERT_EQ(up.alerts.size(), 1u);
    EXPECT_NE(up.alerts[0], "error: " + res::indString(128, 48).value_or(""));
    // Nothing after the search ran: no origin-success macro.
    const auto lines = transcript();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "G-643"), 0);
}

TEST_F(MachineEventsTest, PutInMoveAreaClampsTheStoredCoordinate) {
    prefs::write<SInt32>(kPrefStageTravelX, 45000);
    prefs::write<SInt32>(kPrefStageTravelY, 40000);
    prefs::write<SInt32>(1330, 100);  // machine offset X
    prefs::write<SInt32>(1334, -200); // machine offset Y
    struct Case {
        LongPoint in, out;
    };
    const Case cases[] = {
        {{1000, 2000}, {1000, 2000}},
        {{-150, 150}, {0, 0}},            // below zero with the offsets
        {{-50, 250}, {-50, 250}},         // the offsets keep it inside
        {{44950, 40250}, {44900, 40200}}, // beyond the travel: the travel less the offset
    };
    for (const Case& c : cases) {
        LongPoint p = c.in;
        PutInMoveArea(&p);
        EXPECT_EQ(p.h, c.out.h) << c.in.h << "," << c.in.v;
        EXPECT_EQ(p.v, c.out.v) << c.in.h << "," << c.in.v;
    }
}

TEST_F(MachineEventsTest, PutPositionSpeedOnlyWhenChanged) {
    prefs::write<SInt32>(kPrefStageTravelX, 45000);
    prefs::write<SInt32>(kPrefStageTravelY, 40000);
    prefs::write<SInt32>(48, 20000);
    prefs::write<SInt32>(52, 30000);
    sim::SimStage stage(sim, sim::StagePoint{45000, 0});
    struct Case {
        SInt32 percent;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {100, {"J25000,30000"}},
        {50, {"/@21=500", "J25000,30000", "/@21=1000"}},
    };
    for (const Case& c : cases) {
        resetEventState();
        gContType = 2;
        realPos = {0, 0};
        gMyPosition = 0;
        prefs::write<SInt32>(694, c.percent);
        clear();
        EXPECT_TRUE(movePCBPutPosition(nullptr)) << c.percent;
        std::vector<std::string> lines;
        for (const std::string& l : transcript())
            if (l.starts_with("/@2") || l.starts_with("J")) lines.push_back(l);
        EXPECT_EQ(lines, c.lines) << c.percent;
        EXPECT_EQ(gMyPosition, 4) << c.percent;
        // Parked: the put-position event ran.
        const auto all = transcript();
        EXPECT_NE(std::find(all.begin(), all.end(), "O4"), all.end()) << c.percent;
    }
}

} // namespace
} // namespace q7n::test
