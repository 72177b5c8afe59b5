// The controller's error reports against a simulated board: which code a report stands for, what
// the operator is shown, and what the machine does after it.
#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "machine/loader_panel.h"
#include "machine/tests/board_safety_fixture.h"
#include "platform/resources/resources.h"
#include "tests/support/scoped_value.h"

namespace q7n::test {
namespace {

using namespace std::chrono_literals;

// Entries in the list sit one above their code, so code 16 is read from entry 17. A code that has
// no entry gives an empty string instead of failing here.
std::string listText(int code) {
    return res::indString(kErrorMessageList, code + 1).value_or("");
}

// One report and the state of the board when it arrives. The reported code and the handled code
// differ when a status answer or the axis in the report overrides what was sent.
struct ErrorCase {
    // Becomes the suffix of the generated test name, so it must be unique and hold only letters,
    // digits and underscores.
    const char* name;
    bool microStep;
    SInt32 xyReversal;
    const char* emergency; // answers of the status queries
    const char* safety;
    const char* safetyArea;
    short reported;
    // The text as the board sends it: the code, then for axis errors the axis number, as in "5 2".
    const char* report;
    short handled; // the code the handler settles on
};

class ErrorCodeTest : public BoardSafetyTest, public ::testing::WithParamInterface<ErrorCase> {};

// Runs one report through the handler and checks the settled code twice, in the log line and in
// the text of the alert.
TEST_P(ErrorCodeTest, ReportSettlesOnItsCode) {
    const ErrorCase& c = GetParam();
    gIsMicroStepMMCB = c.microStep;
    gMMCBIsXYAxisReversal = c.xyReversal;
    setStatus("/@08=5", c.emergency);
    setStatus("/@08=6", c.safety);
    setStatus("/@08=7", c.safetyArea);
    up.answer = 2; // origin codes: the operator declines the origin return
    EXPECT_EQ(doSDXError(c.reported, c.report), 0);
    EXPECT_EQ(gIsSDXError, 1);
    // The settled code comes first and the reported one in brackets: code 5 on axis 2 with micro
    // steps and no reversal logs "error code:6[5]".
    const std::string logged =
        "[SDXError] error code:" + std::to_string(c.handled) + "[" + std::to_string(c.reported) + "]";
    EXPECT_NE(readLog().find(logged), std::string::npos) << logged;
    // Fatal on failure, because the next line reads the first alert.
    ASSERT_EQ(up.alerts.size(), 1u);
    // Searches within the alert instead of comparing it whole, as the text in front differs by
    // code: "error: " for 3, "caution: " for 4.
    EXPECT_NE(up.alerts[0].find(listText(c.handled)), std::string::npos) << up.alerts[0];
}

// With micro steps, codes 5, 7, 9 and 11 move up by one when the axis is Y: axis 2 or 4 without
// reversal, axis 1 with it. Without micro steps the axis is ignored. A status answer of "1"
// overrides both code and axis, in the order emergency (16), safety stop (17), area sensor (18);
// answers such as "2" or "01" do not count as on.
INSTANTIATE_TEST_SUITE_P(
    Codes, ErrorCodeTest,
    ::testing::Values(ErrorCase{"MicroStepAxis2IsY", 1, 0, "0", "0", "0", 5, "5 2", 6},
                      ErrorCase{"MicroStepAxis2ReversedIsXAgain", 1, 1, "0", "0", "0", 5, "5 2", 5},
                      ErrorCase{"MicroStepAxis1StaysX", 1, 0, "0", "0", "0", 5, "5 1", 5},
                      ErrorCase{"MicroStepAxis1Reversed", 1, 1, "0", "0", "0", 5, "5 1", 6},
                      ErrorCase{"StoppedStepOutAxis4IsY", 1, 0, "0", "0", "0", 7, "7 4", 8},
                      ErrorCase{"StoppedStepOutAxis4Reversed", 1, 1, "0", "0", "0", 7, "7 4", 7},
                      ErrorCase{"MinusRangeAxis2IsY", 1, 0, "0", "0", "0", 9, "9 2", 10},
                      ErrorCase{"BeyondTravelAxis2IsY", 1, 0, "0", "0", "0", 11, "11 2", 12},
                      ErrorCase{"BeyondTravelAxis2Reversed", 1, 1, "0", "0", "0", 11, "11 2", 11},
                      ErrorCase{"AxisIgnoredWithoutMicroSteps", 0, 0, "0", "0", "0", 5, "5 2", 5},
                      ErrorCase{"EmergencyTurnsAnyCodeInto16", 0, 0, "1", "0", "0", 3, "3", 16},
                      ErrorCase{"EmergencyBeatsTheAxis", 1, 1, "1", "1", "1", 5, "5 2", 16},
                      ErrorCase{"SafetyStopGives17", 0, 0, "0", "1", "1", 2, "2", 17},
                      ErrorCase{"SafetyAreaSensorGives18", 0, 0, "0", "0", "1", 13, "13", 18},
                      ErrorCase{"ZeroIsNoEmergency", 0, 0, "0", "0", "0", 19, "19", 19},
                      ErrorCase{"OtherDigitIsNoEmergency", 0, 0, "2", "01", "0", 1, "1", 1}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(BoardSafetyTest, EmergencyStopEndsTheJobAndAsksForAnOriginReturn) {
    setStatus("/@08=5", "1");
    machine::LoaderPanel& panel = machine::createLoaderPanel(0);
    // Switched on first, so that the state of 0 checked below shows a change made by the handler.
    SetLoaderButton(1, 1);
    EXPECT_EQ(doSDXError(3, "3"), 0);
    // Read before the panel is disposed of, since the reference must not be used afterwards.
    EXPECT_EQ(panel.control(1).state, 0) << "the loader stops";
    machine::disposeLoaderPanel();
    const std::string text = listText(16);
    // Stops here if the resource text is missing; otherwise the comparisons below would be made
    // against a bare prefix.
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(up.alerts, std::vector<std::string>{"error: " + text});
    // Compared as a whole list, so the order of the steps counts as well as their presence.
    EXPECT_EQ(up.calls, (std::vector<std::string>{"eraseGlobalDp", "LAN " + text, "Vosk 7", "SwitchWorld 0",
                                                  "activeStopButton"}));
    EXPECT_EQ(needGotoOrigin, 1);
    EXPECT_EQ(gHS_fromEmergency, 1);
    EXPECT_EQ(gSerialEvent, 1);
    // The queries go out as they are; the board's answers are not left behind for the next command.
    std::vector<std::string> queries;
    for (const auto& line : sim.received()) queries.push_back(line.text);
    // Once the emergency query answers "1", the safety stop and area sensor are not asked about.
    EXPECT_EQ(queries, std::vector<std::string>{"/@08=5"});
    EXPECT_EQ(machine::modemUnreadLength(), 0u);
}

// The same report as in the emergency test, but with no status on: the code stays 3, its own text
// is shown and no origin return is demanded.
TEST_F(BoardSafetyTest, StopCodeWithoutEmergencyKeepsTheOriginState) {
    EXPECT_EQ(doSDXError(3, "3"), 0);
    EXPECT_EQ(up.alerts, std::vector<std::string>{"error: " + listText(3)});
    EXPECT_EQ(needGotoOrigin, 0);
    // The error output goes out without waiting for its prompt.
    sim.waitForLines(4, std::chrono::seconds(5));
    std::vector<std::string> queries;
    for (const auto& line : sim.received()) queries.push_back(line.text);
    // The status queries, then the error output (machine event 21 on the MMCB board).
    EXPECT_EQ(queries, (std::vector<std::string>{"/@08=5", "/@08=6", "/@08=7", "B05"}));
}

// An unknown code is still flagged and logged, but nothing reaches the operator and none of the
// recorded stop steps run.
TEST_F(BoardSafetyTest, CodeOutsideTheTableShowsNothing) {
    EXPECT_EQ(doSDXError(200, "200"), 0);
    EXPECT_EQ(gIsSDXError, 1);
    EXPECT_TRUE(up.alerts.empty());
    EXPECT_TRUE(up.calls.empty());
    EXPECT_NE(readLog().find("[SDXError] error code:200[200]"), std::string::npos);
}

// For code 20 the handler shows whatever follows the code's digits, leading space included: "20 3
// X" gives " 3 X", and a bare "20" gives the placeholder.
TEST_F(BoardSafetyTest, CodeWithoutTextShowsTheReportOrAPlaceholder) {
    struct Case {
        short code;
        const char* report;
        const char* shown;
    };
    // Code 20 has no text in the list; the extra-axis unit's codes have their own texts, naming
    // the axis the report gives (none registered here).
    for (const Case& c :
         {Case{20, "20", "No message error event"}, Case{20, "20 3 X", " 3 X"},
          Case{102, "102", "No reply from axis(?)"}, Case{104, "104 Z", "Receive BCC error from axis(?)"}}) {
        // Clears what the previous case recorded, so the alert list holds this case alone.
        up = {};
        EXPECT_EQ(doSDXError(c.code, c.report), 0);
        EXPECT_EQ(up.alerts, std::vector<std::string>{std::string("error: ") + c.shown}) << c.report;
    }
}

// Code 16 suppresses the output with controller type 1 as well as 2, while 17 and 18 suppress it
// only with types 0 and 1. A code without text gives no output either.
TEST(SDXErrorOutput, RunsWithATextExceptForTheEmergencyAndSafetyOnSDX) {
    struct Case {
        long contType;
        short code;
        bool text;
        bool output;
    };
    for (const Case& c : {Case{1, 17, true, false}, Case{0, 18, true, false}, Case{2, 17, true, true},
                          Case{3, 18, true, true}, Case{2, 16, true, false}, Case{1, 16, true, false},
                          Case{1, 3, true, true}, Case{2, 5, true, true}, Case{2, 3, false, false}}) {
        // Puts the global back at the end of each pass, so no case inherits the type of the one
        // before.
        ScopedValue<long> type(gContType, c.contType);
        EXPECT_EQ(sdxErrorOutputRuns(c.code, c.text), c.output) << c.contType << " " << c.code;
    }
}

TEST_F(BoardSafetyTest, SafetyStopShowsItsTextOnBothBoards) {
    for (long type : {1L, 2L}) {
        up = {};
        gContType = type;
        setStatus("/@08=6", "1");
        EXPECT_EQ(doSDXError(17, "17"), 0);
        EXPECT_EQ(up.alerts, std::vector<std::string>{"error: " + listText(17)}) << type;
        EXPECT_EQ(needGotoOrigin, 1);
    }
}

// The steps match those of an emergency stop except for "Vosk 7", and the alert is a caution
// instead of an error.
TEST_F(BoardSafetyTest, DeclinedOriginReturnStopsTheJob) {
    up.answer = 2;
    EXPECT_EQ(doSDXError(4, "4"), 0);
    EXPECT_EQ(up.alerts, std::vector<std::string>{"caution: " + listText(4)});
    EXPECT_EQ(up.calls, (std::vector<std::string>{"eraseGlobalDp", "LAN " + listText(4), "SwitchWorld 0",
                                                  "activeStopButton"}));
    EXPECT_EQ(gSerialEvent, 1);
    EXPECT_EQ(gIsSDXError, 1);
}

// With the preference on, a step-out is cleared without asking: the handler returns 1 instead of 0
// and takes back the error flag, and "activeStopButton" is absent from the calls.
TEST_F(BoardSafetyTest, AutomaticStepOutRecoveryLetsTheJobGoOn) {
    prefs::write<SInt32>(kPrefAutoStepOutRecovery, 1);
    for (short run : {short(6), short(0)}) {
        up = {};
        runCommand = run;
        // Starts from a value other than 0, so the check at the end of the pass proves that the
        // handler reset it.
        gSerialEvent = 3;
        EXPECT_EQ(doSDXError(6, "6"), 1) << run;
        EXPECT_EQ(gIsSDXError, 0);
        EXPECT_TRUE(up.alerts.empty());
        EXPECT_EQ(up.calls,
                  (std::vector<std::string>{"eraseGlobalDp", "LAN " + listText(6), "SwitchWorld 0"}));
        EXPECT_EQ(gSerialEvent, 0);
    }
    // Codes outside the step-outs still ask.
    up = {};
    // Has to be set again, because the reset above also discarded the prepared answer.
    up.answer = 2;
    EXPECT_EQ(doSDXError(4, "4"), 0);
    EXPECT_EQ(up.alerts.size(), 1u);
}

// The report arrives while a command is waiting for its reply. It is sent as code 5 on axis 2,
// which micro steps turn into 6, so the alert shows that the axis got through to the handler too.
TEST_F(BoardSafetyTest, ErrorReportInsideACommandReachesTheHandler) {
    gIsMicroStepMMCB = true;
    up.answer = 2;
    sim.addCommand("A", [this](std::string_view) {
        sim.sendError(5, 2);
        // No text and no prompt, so the error report is all the command gets back.
        return sim::Answer{{}, false};
    });
    EXPECT_EQ(sendToRobot("A100,200\r\n", 120), 0);
    EXPECT_EQ(gIsSDXError, 1);
    EXPECT_EQ(up.alerts, std::vector<std::string>{"caution: " + listText(6)});
}

// Only an answer of exactly "1" reads as on; "0", "01" and an empty answer all read as off.
TEST_F(BoardSafetyTest, StatusQueriesReadTheBoardsAnswer) {
    struct Case {
        const char* query;
        bool (*read)();
        const char* answer;
        bool on;
    };
    for (const Case& c :
         {Case{"/@08=5", isEmergencyStopFromSerial, "1", true},
          Case{"/@08=5", isEmergencyStopFromSerial, "0", false},
          Case{"/@08=6", isSafetyStopFromSerial, "1", true}, Case{"/@08=7", isSafetyAreaSensorOn, "1", true},
          Case{"/@08=7", isSafetyAreaSensorOn, "", false}, Case{"/@18=4", isReadySignalOn, "1", true},
          Case{"/@18=4", isReadySignalOn, "01", false}}) {
        // Drops the lines of earlier cases, so the count of one below covers this query alone.
        sim.clearRecord();
        setStatus(c.query, c.answer);
        EXPECT_EQ(c.read(), c.on) << c.query << " (" << c.answer << ")";
        ASSERT_EQ(sim.received().size(), 1u);
        EXPECT_EQ(sim.received()[0].text, c.query);
        EXPECT_EQ(machine::modemUnreadLength(), 0u);
        // Switches the status off again so that it does not stay on for the cases that follow.
        setStatus(c.query, "0");
    }
}

// A prompt with no digit before it must end the read at once and count as off; the time limit
// catches a read that goes on waiting for an answer.
TEST_F(BoardSafetyTest, StatusQueryWithOnlyAPromptIsOff) {
    sim.addCommand(
        "/@08=5",
        [](std::string_view) {
            return sim::Answer{{}, true};
        },
        true);
    const auto before = std::chrono::steady_clock::now();
    EXPECT_FALSE(isEmergencyStopFromSerial());
    EXPECT_LT(std::chrono::steady_clock::now() - before, 5s);
}

} // namespace
} // namespace q7n::test
