// The controller command channel over a pseudo-terminal on a fake tick clock: waits, event
// letters, error reports, the PWM suffix rule, the error signal and the loader-frame spacing.
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "imaging/filters/red_world.h"
#include "machine/board_parameters.h"
#include "machine/camera_kind_flag.h"
#include "machine/run_flag.h"
#include "machine/tests/controller_line_fixture.h"
#include "model/settings/prefers.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/memory.h"
#include "tests/support/command_buttons_stand_in.h"
#include "tests/support/scoped_value.h"

namespace q7n::test {
namespace {

// Plays the controller board by writing bytes to the line and checks what the waits and the
// sending functions make of them. A wait gives 1 when a reply line or the prompt '>' ends it and 0
// for an error report, a stop key that counts or a time-out, with the text left in a ModemLine.
// Lines starting with byte 0x14 are events: the wait hands them to the error handler, marks them
// in errorEvent or passes over them. Much of the state is global, so a test sets what its row
// needs before it sends or waits. The later tests cover the idle steps, the event line parser and
// the loader frames.
struct WaitCase {
    const char* name;
    std::string bytes;
    long ticks;
    bool fromThread;
    short result;
    std::string line;
    std::vector<std::string> handled; // the error handler's "code[reported code]"
    std::string threadError;          // gSDXErrorBuf afterwards
    UInt8 errorEventAfter;
};

// gtest finds this overload by the argument's type and prints the row's name in its messages;
// without it, it would print the raw bytes of the struct.
void PrintTo(const WaitCase& c, std::ostream* os) {
    *os << c.name;
}

// The strings are split after \x14 because a hex escape takes in all hex digits that follow:
// "\x142C" would be one oversized escape instead of the event byte, '2' and 'C'. Before '!' no
// split is needed, since that is no hex digit.
const WaitCase kWaitCases[] = {
    {"BarePrompt", ">", 60, false, 1, ">", {}, "", 0},
    {"ReplyLine", "12,34\r>", 60, false, 1, "12,34", {}, "", 0},
    // The handler refuses the job (result 0); on a micro-step board the axis after the code tells
    // X from Y, so code 5 with axis 2 is handled as 6.
    {"ErrorReportGoesToTheHandler", "\x14!3\r", 60, false, 0, "\x14!3", {"3[3]"}, "", 0},
    {"ErrorReportWithAxis", "\x14!5 2\r>", 60, false, 0, "\x14!5 2", {"6[5]"}, "", 0},
    {"ErrorReportOnWorkerThreadIsStored", "\x14!3\r", 60, true, 0, "\x14!3", {}, "3", 0},
    {"StopKeyAfterUnitDigit",
     "\x14"
     "2C\r>",
     60,
     false,
     0,
     "\x14"
     "2C",
     {},
     "",
     1},
    {"StopKeyPlain",
     "\x14"
     "C\r>",
     60,
     false,
     0,
     "\x14"
     "C",
     {},
     "",
     1},
    {"StartKeyIgnoredThenPrompt",
     "\x14"
     "G\r>",
     60,
     false,
     1,
     ">",
     {},
     "",
     0},
    {"SensorIgnoredThenPrompt",
     "\x14"
     "1A\r>",
     60,
     false,
     1,
     ">",
     {},
     "",
     0},
    {"PauseKeyWhileStoppedIgnored",
     "\x14"
     "P\r>",
     60,
     false,
     1,
     ">",
     {},
     "",
     0},
    // The longest line a read copies comes whole; one character more is dropped, and the prompt
    // behind it still ends the wait.
    {"ReplyOf256CharactersWhole",
     std::string(256, 'y') + "\r>",
     60,
     false,
     1,
     std::string(256, 'y'),
     {},
     "",
     0},
    {"ReplyOf257CharactersDropped", std::string(257, 'y') + "\r>", 60, false, 1, ">", {}, "", 0},
    {"NothingComes", "", 30, false, 0, "", {}, "", 0},
    {"PartialReplyTimesOut", "12,3", 30, false, 0, "12,3", {}, "", 0},
    {"ZeroTicksReadsNothing", ">", 0, false, 0, "", {}, "", 0},
};

class WaitTest : public ControllerLineTest, public ::testing::WithParamInterface<WaitCase> {};

TEST_P(WaitTest, EndsAsTheBoardAnswers) {
    const WaitCase& c = GetParam();
    ScopedValue<Boolean> microSteps{gIsMicroStepMMCB, Boolean(true)};
    // The bytes are sent before the wait starts, so the fake clock has to run on only in the rows
    // where the answer is missing or incomplete.
    if (!c.bytes.empty()) board.send(c.bytes);
    gCallFromThread = c.fromThread;
    ModemLine line;
    const std::uint32_t start = time::ticks();
    EXPECT_EQ(waitProm(line, c.ticks, nullptr), c.result);
    EXPECT_EQ(line.view(), c.line);
    EXPECT_EQ(handledErrors(), c.handled);
    // The flag goes up only when the handler has run. A report that arrives during a worker
    // thread's call is stored as text and leaves it at 0.
    EXPECT_EQ(gIsSDXError, c.handled.empty() ? 0 : 1);
    EXPECT_EQ(std::string(gSDXErrorBuf), c.threadError);
    EXPECT_EQ(errorEvent, c.errorEventAfter);
    // Result 0 also comes from error reports and stop keys, which end the wait early. These
    // conditions leave just the rows that truly time out.
    if (c.result == 0 && c.errorEventAfter == 0 && c.handled.empty() && !c.fromThread) {
        EXPECT_GE(time::ticks() - start, std::uint32_t(c.ticks)); // a time-out waits its time
    }
}

// gtest needs each name to be unique and made of letters and digits, so a new row's name must keep
// to that.
INSTANTIATE_TEST_SUITE_P(Table, WaitTest, ::testing::ValuesIn(kWaitCases),
                         [](const auto& p) { return std::string(p.param.name); });

struct PromptCase {
    const char* name;
    std::string bytes;
    bool promptOnly;
    short result;
    std::string line;
    // Bytes still on the line after the wait. For "x#q\r\n>" the plain wait stops at the CR and
    // leaves the line feed and the prompt, so 2.
    std::size_t unreadAfter;
};

void PrintTo(const PromptCase& c, std::ostream* os) {
    *os << c.name;
}

const PromptCase kPromptCases[] = {
    // Noise before a prompt without a line end goes with the prompt, so that no rest of it answers
    // a later wait.
    {"NoiseBeforeThePrompt", "x#q>", false, 1, "x#q>", 0},
    {"NoiseBeforeThePromptOnly", "x#q>", true, 1, "x#q>", 0},
    // A line ends the plain wait and leaves the prompt; the prompt wait reads it and takes the prompt.
    {"GarbageLineEndsThePlainWait", "x#q\r\n>", false, 1, "x#q", 2},
    {"GarbageLinePassedOver", "x#q\r\n>", true, 1, ">", 0},
    {"DataLinePassedOver", "12,34\r>", true, 1, ">", 0},
    {"GarbageLineAloneIsNoPrompt", "x#q\r\n", true, 0, "", 0},
    {"PromptWithTextBehindIt", ">junk\r", true, 1, ">junk", 0},
};

class PromptTest : public ControllerLineTest, public ::testing::WithParamInterface<PromptCase> {};

TEST_P(PromptTest, OnlyThePromptEndsAPromptWait) {
    const PromptCase& c = GetParam();
    board.send(c.bytes);
    ModemLine line;
    // Both waits get the same 30 ticks and the same bytes, so a different outcome comes from the
    // kind of wait alone: "x#q\r\n>" gives the plain wait "x#q" and the prompt wait ">".
    EXPECT_EQ(c.promptOnly ? waitPromptOnly(line, 30, nullptr) : waitProm(line, 30, nullptr), c.result);
    EXPECT_EQ(line.view(), c.line);
    EXPECT_EQ(machine::modemUnreadLength(), c.unreadAfter);
}

INSTANTIATE_TEST_SUITE_P(Table, PromptTest, ::testing::ValuesIn(kPromptCases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(ControllerLineTest, PromptRunIntoAnEventLineLeavesTheNextLineWhole) {
    // The prompt went with the event line it ran into; the reply behind keeps its first byte.
    board.send(">\x14"
               "G\rI6=1\r>");
    ModemLine line;
    EXPECT_EQ(waitProm(line, 30, nullptr), 1);
    EXPECT_EQ(line.view(), ">\x14"
                           "G");
    // Had the first wait thrown away one byte too many, this line would read "6=1".
    EXPECT_EQ(waitProm(line, 30, nullptr), 1);
    EXPECT_EQ(line.view(), "I6=1");
}

TEST_F(ControllerLineTest, EarlierPromptsDoNotAnswerTheNextCommand) {
    // Two prompts left over from before. If they stayed, the first would answer O24 at once and
    // the command would pass as done although the board had said nothing.
    board.send(">>");
    EXPECT_EQ(sendToRobot("O24\r", 6), 0);
    EXPECT_EQ(board.received(), "O24\r");
    EXPECT_EQ(machine::modemUnreadLength(), 0u);
    const machine::CommandFailure& f = machine::lastCommandFailure();
    EXPECT_EQ(f.command, "O24\r");
    EXPECT_EQ(f.fault, machine::CommandFault::NoPrompt);
    EXPECT_EQ(machine::describeCommandFailure(f), "got no prompt within 6 ticks");
    EXPECT_NE(readLog().find("[cmd] 2 earlier prompts dropped before O24"), std::string::npos);

    // While a pipelined move awaits its prompt, a prompt there may be that move's: it is kept.
    gPendProm = '>';
    board.send(">");
    EXPECT_EQ(sendToRobot("O25\r", 6), 1);
}

// A reply line is read through its CR; the line feed behind it is no prompt of anything: it goes
// before the next command without a note in the log.
TEST_F(ControllerLineTest, ALineFeedLeftBehindALineGoesWithoutANote) {
    board.send("I6=1\r\n");
    ModemLine line;
    ASSERT_EQ(waitProm(line, 30, nullptr), 1);
    EXPECT_EQ(line.view(), "I6=1");
    EXPECT_EQ(sendToRobot("O26\r", 6), 0);
    EXPECT_EQ(board.received(), "O26\r");
    EXPECT_EQ(machine::modemUnreadLength(), 0u);
    EXPECT_EQ(readLog().find("earlier prompts dropped"), std::string::npos) << readLog();
}

TEST_F(ControllerLineTest, CommandThatCannotBeWrittenIsNotAwaited) {
    const std::uint32_t before = machine::lastCommandFailure().serial;
    CloseModemPort(); // the line is gone: nothing can be written, nothing can answer
    const std::uint32_t start = time::ticks();
    EXPECT_EQ(sendToRobot("B01\r\n", 60), 0);
    // A wait would have used the full 60 ticks; less than 2 shows that the failed write ended the
    // call.
    EXPECT_LT(time::ticks() - start, 2u);
    const machine::CommandFailure& f = machine::lastCommandFailure();
    // The serial goes up by one with each failure, so a caller that noted it before can tell a new
    // failure from an old one.
    EXPECT_EQ(f.serial, before + 1);
    // The record keeps the command as sent, "B01\r\n", and commandText gives it without the line
    // end.
    EXPECT_EQ(machine::commandText(f.command), "B01");
    EXPECT_EQ(f.fault, machine::CommandFault::NotSent);
    EXPECT_NE(machine::describeCommandFailure(f).find("could not be sent"), std::string::npos);
}

TEST_F(ControllerLineTest, ZeroTicksLeavesTheLineUnread) {
    board.send(">");
    ModemLine line;
    EXPECT_EQ(waitProm(line, 0, nullptr), 0);
    // The prompt must still be there: a wait of no time may not use up an answer that a later wait
    // needs.
    EXPECT_EQ(board.waiting(), 1);
}

TEST_F(ControllerLineTest, ReplyLineSurvivesAnEventCountLeftFromElsewhere) {
    // If the wait took this old count for an event of its own, it would throw away the good reply
    // "12,34". The count has to be 0 again afterwards.
    SerialEventOccurs(); // an event line the idle step read and did not clear
    board.send("12,34\r>");
    ModemLine line;
    EXPECT_EQ(waitProm(line, 60, nullptr), 1);
    EXPECT_EQ(line.view(), "12,34");
    EXPECT_EQ(gSerialEvent, 0);
}

TEST_F(ControllerLineTest, DataReplyThenShortWaitTakesThePrompt) {
    board.send("12,34\r>");
    ModemLine line;
    EXPECT_EQ(waitProm(line, 60, delayProm), 1);
    EXPECT_EQ(line.view(), "12,34");
    // The first wait reads only through the CR, so the prompt behind the data needs a wait of its
    // own. Left on the line, it could be taken for the answer to the next command.
    EXPECT_EQ(waitProm(line, 2, delayProm), 1);
    EXPECT_EQ(line.view(), ">");
    EXPECT_EQ(machine::modemUnreadLength(), 0u);
}

// A counter outside the test, because the wait takes its idle step as a plain function, which
// cannot capture a local variable.
int gIdleTurns = 0;
void countIdleTurn() {
    ++gIdleTurns;
}

// A wait turns the caller's idle step while it waits, except with a FireWire camera, whose live
// video runs by itself: the camera's kind as the camera path left it decides.
TEST_F(ControllerLineTest, WaitTurnsTheIdleStepUnlessAFireWireCameraRuns) {
    for (const UInt8 kind : {UInt8(0), UInt8(1), UInt8(4)}) {
        ScopedValue<UInt8> fireWire{isFWVideo, kind};
        gIdleTurns = 0;
        board.send("12,34\r>");
        ModemLine line;
        EXPECT_EQ(waitProm(line, 60, countIdleTurn), 1) << int(kind);
        // The reply is on the line before the wait begins, so a count above 0 also shows that the
        // idle step gets a turn even when the answer is already there.
        EXPECT_EQ(gIdleTurns > 0, kind == 0) << int(kind);
    }
}

TEST_F(ControllerLineTest, WorkerThreadCommandStoresTheErrorAndClearsTheMark) {
    board.send("\x14!3\r");
    EXPECT_EQ(sendToRobotX("O24\r"), 0);
    EXPECT_STREQ(gSDXErrorBuf, "3");
    // The mark holds for this one command. If it stayed set, a later error on the main thread
    // would go into the buffer instead of to the handler.
    EXPECT_EQ(gCallFromThread, 0);
    EXPECT_TRUE(handledErrors().empty());
}

struct KeyCase {
    const char* name;
    std::string bytes;
    SInt32 inlineType;
    bool running;
    bool desktopEject;
    short result;
    UInt8 errorEventAfter;
    int pauseLit;
    std::string wire; // what the wait itself wrote
};

void PrintTo(const KeyCase& c, std::ostream* os) {
    *os << c.name;
}

// The same letter C ends differently by state. Without a loader it sets errorEvent, and while
// running it also lights Pause. With a loader and a run in progress the wait writes the frame 0x02
// 'B' CR LF instead and leaves errorEvent at 0. During a desktop eject it is passed over, so the
// prompt behind it gives 1. P counts only while running without a loader, and even then the wait
// goes on to the prompt.
const KeyCase kKeyCases[] = {
    {"StopWhileStopped",
     "\x14"
     "C\r>",
     0, false, false, 0, 1, 0, ""},
    {"StopWhileRunningLightsPause",
     "\x14"
     "C\r>",
     0, true, false, 0, 1, 1, ""},
    {"StopWithLoaderWhileStopped",
     "\x14"
     "C\r>",
     1, false, false, 0, 1, 0, ""},
    {"StopWithLoaderWhileRunningTellsTheLoader",
     "\x14"
     "C\r>",
     1, true, false, 0, 0, 1,
     "\x02"
     "B\r\n"},
    {"StopDuringDesktopEjectIgnored",
     "\x14"
     "C\r>",
     0, true, true, 1, 0, 0, ""},
    {"PauseWhileRunning",
     "\x14"
     "P\r>",
     0, true, false, 1, 1, 1, ""},
    {"PauseWithLoaderIgnored",
     "\x14"
     "P\r>",
     1, true, false, 1, 0, 0, ""},
};

class KeyTest : public ControllerLineTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(KeyTest, StopAndPauseKeysInsideAWait) {
    const KeyCase& c = GetParam();
    gVelkoraInlineType = c.inlineType;
    gMMCBIsMQ7NF = c.desktopEject ? 1 : 0;
    gFDesktopEject = c.desktopEject;
    int pauses = 0;
    // The run flag is put back at the end of the row; left on, it would make a later stop key
    // light Pause.
    ScopedValue<SInt32> running{gNowRun, c.running ? 1 : 0};
    q7n::test::CommandButtonsStandIn commandRow;
    commandRow.onPause = [&] { ++pauses; };
    board.send(c.bytes);
    ModemLine line;
    EXPECT_EQ(waitProm(line, 60, nullptr), c.result);
    EXPECT_EQ(errorEvent, c.errorEventAfter);
    EXPECT_EQ(pauses, c.pauseLit);
    EXPECT_EQ(board.received(), c.wire);
}

INSTANTIATE_TEST_SUITE_P(Table, KeyTest, ::testing::ValuesIn(kKeyCases),
                         [](const auto& p) { return std::string(p.param.name); });

struct PwmCase {
    const char* name;
    SInt32 lowCost;
    SInt32 is198;
    long usb3;
    long pci;
    long side;
    long fps;
    const char* cmd;
    std::string wire;
};

void PrintTo(const PwmCase& c, std::ostream* os) {
    *os << c.name;
}

// "PWM,,120,7" has three commas and gets a fifth field before its CR: 2 for USB3 or a capture
// board, 3 for USB3 with the side camera, otherwise 1 at 15 frames and 0 at 30. With four commas a
// further 0 is added whatever the side camera. The command must begin with PWM and contain a CR,
// or it goes out as it is.
const PwmCase kPwmCases[] = {
    {"Usb3ThreeCommas", 0, 1, 1, 0, 0, 0, "PWM,,120,7\r", "PWM,,120,7,2\r"},
    {"Usb3FourCommas", 0, 1, 1, 0, 0, 0, "PWM,,120,7,1\r", "PWM,,120,7,1,0\r"},
    {"Usb3WithSideCamera", 0, 1, 1, 0, 2, 0, "PWM,,120,7\r", "PWM,,120,7,3\r"},
    {"Usb3WithSideCameraFourCommas", 0, 1, 1, 0, 2, 0, "PWM,,1,7,1\r", "PWM,,1,7,1,0\r"},
    {"CaptureBoard8LosesLineFeed", 1, 0, 0, 8, 0, 0, "PWM,,50,7\r\n", "PWM,,50,7,2\r"},
    {"CaptureBoard16", 0, 1, 0, 16, 2, 0, "PWM,,50,7\r", "PWM,,50,7,2\r"},
    {"OtherCameraAt15Frames", 1, 0, 0, 0, 0, 15, "PWM,,50,7\r", "PWM,,50,7,1\r"},
    {"OtherCameraAt30Frames", 1, 0, 0, 0, 0, 30, "PWM,,50,7\r", "PWM,,50,7,0\r"},
    {"OtherBoardUnchanged", 0, 0, 1, 0, 0, 0, "PWM,,120,7\r", "PWM,,120,7\r"},
    {"OtherCommandUnchanged", 0, 1, 1, 0, 0, 0, "WPWM,,120,7\r", "WPWM,,120,7\r"},
    {"WithoutCRUnchanged", 0, 1, 1, 0, 0, 0, "PWM,,120,7", "PWM,,120,7"},
};

class PwmTest : public ControllerLineTest, public ::testing::WithParamInterface<PwmCase> {};

TEST_P(PwmTest, TriggerFieldFollowsBoardAndCamera) {
    const PwmCase& c = GetParam();
    // One of these two flags has to be set for the suffix to be added; the row with both at 0
    // keeps its command unchanged even with a USB3 camera.
    gIsLowCostModel = c.lowCost;
    gMMCBIs198 = c.is198;
    ScopedValue<SInt32> usb3{isUSB3Video, SInt32(c.usb3)}, pci{isPCIVideo, SInt32(c.pci)};
    ScopedValue<SInt32> side{gHasSideCamera, SInt32(c.side)}, fps{gFrameRate, SInt32(c.fps)};
    auto& cam = hooks::Hooks<machine::CameraKindHooks>::get();
    // The board answers once the command is out (the wait's idle turn gives it the chance); a
    // prompt sent before the command would answer nothing.
    bool answered = false;
    cam.sgIdle = [&] {
        // exchange returns the old value and sets the new one, so the prompt goes out on the first
        // idle turn only, however many follow.
        if (!std::exchange(answered, true)) board.send(">");
    };
    EXPECT_EQ(sendToRobot(c.cmd), 1);
    EXPECT_EQ(board.received(), c.wire);
}

INSTANTIATE_TEST_SUITE_P(Table, PwmTest, ::testing::ValuesIn(kPwmCases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(ControllerLineTest, NothingSentWhenCommandsAreOff) {
    gSendCommand = 0;
    // The answer is 1, as if the prompt had come, so that callers carry on without a board.
    EXPECT_EQ(sendToRobot("B01\r\n"), 1);
    EXPECT_EQ(board.received(), "");
}

TEST_F(ControllerLineTest, NothingSentAboveTheKnownControllerTypes) {
    // 3 is the highest type that sends; with 4 the call answers false and nothing reaches the
    // line.
    gContType = 4;
    EXPECT_FALSE(sendDatas("B01\r\n"));
    EXPECT_EQ(board.received(), "");
    gContType = 3;
    EXPECT_TRUE(sendDatas("B01\r\n"));
    EXPECT_EQ(board.received(), "B01\r\n");
}

TEST_F(ControllerLineTest, SendDatasAddsTheExtraCROnFtdiOnly) {
    gIsUSBSerial = FOUR_CHAR_CODE("ftdi");
    EXPECT_TRUE(sendDatas("VER\r\n"));
    EXPECT_TRUE(PutModemPort("O24\r"));
    // The CR after "VER\r\n" comes from sendDatas. PutModemPort writes its text as given, so
    // nothing follows "O24\r".
    EXPECT_EQ(board.received(), "VER\r\n\rO24\r");
}

TEST_F(ControllerLineTest, TimeOutIsLoggedWithCommandAndReply) {
    // Text without a CR or a prompt cannot end the wait, so the command fails after its 6 ticks.
    // The log entry then joins the command and the text that came with '='.
    board.send("junk");
    const std::uint32_t start = time::ticks();
    EXPECT_EQ(sendToRobot("Z\r\n", 6), 0);
    EXPECT_GE(time::ticks() - start, 6u);
    EXPECT_NE(readLog().find("[cmd] failed Z\r\n=junk"), std::string::npos);
}

TEST_F(ControllerLineTest, WithoutControllerTheWaitTakesTheSimulatedMoveTime) {
    Handle prefs = NewHandleClear(kPrefersSize);
    Handle saved = gPreH;
    // A cleared block stands in for the preferences, so the move-time switch starts at 0. The old
    // handle goes back before this one is disposed of, or gPreH would point at freed memory.
    gPreH = prefs;
    gContType = -1;
    ModemLine line;
    move_now_on = 1;
    // The pretended move ends half a second from now. With the switch off the wait ignores it and
    // returns 1 with an empty line; with it on, the wait lasts until the move is over, then gives
    // ">" and clears move_now_on.
    move_end_time = time::microseconds() + 500'000;
    EXPECT_EQ(waitProm(line, 60, nullptr), 1); // switch off: at once
    EXPECT_EQ(line.view(), "");
    EXPECT_EQ(move_now_on, 1);

    prefs::write<SInt32>(kPrefSimulateMoveTime, 1);
    int idles = 0;
    // The idle step must be a plain function, and a lambda converts to one only without captures.
    // It therefore reaches the local count through this static pointer.
    static int* counter = nullptr;
    counter = &idles;
    EXPECT_EQ(waitProm(line, 60,
                       [] {
                           ++*counter;
                           time::sleepMicros(10'000);
                       }),
              1);
    EXPECT_EQ(line.view(), ">");
    EXPECT_EQ(move_now_on, 0);
    EXPECT_GT(time::microseconds(), move_end_time);
    // Each idle turn sleeps 10 ms, so 500 ms take at least 50 turns.
    EXPECT_GE(idles, 50);
    gPreH = saved;
    DisposeHandle(prefs);
}

struct SignalCase {
    const char* name;
    UInt8 pending;
    const char* line;
    int type;
};

// A letter counts only while errorEvent is set and only within the first three characters, event
// byte included. In 0x14 '2' 'C' the C is third and is found; in 0x14 '1' '2' 'x' 'C' it is fifth
// and gives 0.
const SignalCase kSignalCases[] = {
    {"NothingPending", 0,
     "\x14"
     "C",
     0},
    {"StopLetter", 1,
     "\x14"
     "C",
     'C'},
    {"StopAfterUnit", 1,
     "\x14"
     "2C",
     'C'},
    {"PauseLetter", 1,
     "\x14"
     "1P",
     'P'},
    {"LetterPastThirdIgnored", 1,
     "\x14"
     "12xC",
     0},
    {"ShortLine", 1, "\x14", 0},
};

TEST_F(ControllerLineTest, ErrorSignalTypeReadsTheFirstThreeCharacters) {
    for (const auto& c : kSignalCases) {
        errorEvent = c.pending;
        EXPECT_EQ(getErrorSignalType(c.line), c.type) << c.name;
    }
}

TEST_F(ControllerLineTest, ErrorSignalOnThenOff) {
    EXPECT_TRUE(writeErrorSignal(true));
    EXPECT_TRUE(readErrorSignal());
    // The board's error output is not built yet: switching off reports its failure, clears the mark.
    EXPECT_FALSE(writeErrorSignal(false));
    EXPECT_FALSE(readErrorSignal());
    // The mark is already clear, so there is nothing left to switch off and the same call now
    // answers true.
    EXPECT_TRUE(writeErrorSignal(false));
}

TEST_F(ControllerLineTest, CheckStopAsksTheStopButtonThenTheKeyReader) {
    struct Case {
        bool pressed;
        short keyResult;
        long keyCode;
        bool stop;
        int stopLit;
    };
    // The button alone is enough and is lit once. Otherwise the key code decides: '?' means no
    // key, while C or P stops without lighting the button, even when the reader's own result is 0
    // as in the third row.
    const Case cases[] = {
        {true, 0, '?', true, 1},
        {false, 0, '?', false, 0},
        {false, 0, 'C', true, 0},
        {false, 80, 'P', true, 0},
    };
    for (const auto& c : cases) {
        int lit = 0;
        long seen = 0;
        auto& s = hooks::Hooks<machine::ShellHooks>::get();
        s.stopButtonPressed = [&] { return c.pressed; };
        q7n::test::CommandButtonsStandIn commandRow;
        commandRow.onStop = [&] { ++lit; };
        s.termEvent = [&](long* code) {
            // Notes the code as it was handed in. It has to be '?' beforehand, so that a reader
            // that finds no key and leaves it alone is not taken for a stop.
            seen = *code;
            *code = c.keyCode;
            return c.keyResult;
        };
        EXPECT_EQ(CheckStop(), c.stop);
        EXPECT_EQ(lit, c.stopLit);
        if (!c.pressed) {
            EXPECT_EQ(seen, '?');
        }
    }
}

struct IdleCase {
    const char* name;
    void (*idle)();
    SInt32 p2;
    long pci;
    long usb3;
    bool hitachi;
    long fps;
    std::int64_t micros;
    // The hooks called, in order; a call too many or in another place fails the row.
    std::vector<std::string> calls;
};

void PrintTo(const IdleCase& c, std::ostream* os) {
    *os << c.name;
}

// The length of delayPromAndSGIdle depends on the camera: 8 ms with USB3 or a capture board, 4 ms
// with a Hitachi camera at 15 frames, and otherwise one tick, 1,000,000 / 60 or about 16,667
// microseconds, in which it also grabs a frame. delayProm makes an event pass only when gMMCBIsP2
// is set, and then before sgIdle.
const IdleCase kIdleCases[] = {
    {"DelayProm", delayProm, 0, 0, 0, false, 0, 4000, {"sgIdle"}},
    {"DelayPromOnP2", delayProm, 1, 0, 0, false, 0, 4000, {"systemTask", "sgIdle"}},
    {"DelayProm2", delayProm2, 0, 0, 0, false, 0, 1200, {"sgIdle"}},
    {"SGIdleWithUsb3", delayPromAndSGIdle, 0, 0, 1, false, 0, 8000, {"systemTask"}},
    {"SGIdleWithCaptureBoard", delayPromAndSGIdle, 0, 8, 0, false, 0, 8000, {"systemTask"}},
    {"SGIdleWithHitachiAt15", delayPromAndSGIdle, 0, 0, 0, true, 15, 4000, {"systemTask"}},
    {"SGIdleGrabs", delayPromAndSGIdle, 0, 0, 0, false, 30, 16667, {"systemTask", "capture"}},
    {"SGIdle2", delayPromAndSGIdle2, 0, 0, 0, false, 0, 4000, {"systemTask", "sgIdleIdle2"}},
};

class IdleTest : public ControllerLineTest, public ::testing::WithParamInterface<IdleCase> {};

TEST_P(IdleTest, KeepsTheLiveVideoRunningForItsTime) {
    const IdleCase& c = GetParam();
    gMMCBIsP2 = c.p2;
    std::vector<std::string> calls;
    ScopedValue<SInt32> pci{isPCIVideo, SInt32(c.pci)}, usb3{isUSB3Video, SInt32(c.usb3)};
    ScopedValue<SInt32> hitachi{gIsHITACHI, c.hitachi ? 1 : 0}, fps{gFrameRate, SInt32(c.fps)};
    auto& cam = hooks::Hooks<machine::CameraKindHooks>::get();
    cam.sgIdle = [&] { calls.push_back("sgIdle"); };
    cam.sgIdleIdle2 = [&] { calls.push_back("sgIdleIdle2"); };
    hooks::Hooks<filters::RedWorldHooks>::get().capture = [&] {
        calls.push_back("capture");
        return Boolean(true);
    };
    // The toolkit's event pump stands for the event pass of the wait.
    input::inputState().setPump([&] { calls.push_back("systemTask"); });
    const std::uint64_t before = time::microseconds();
    c.idle();
    // The pump refers to the local list of calls, while the input state lives on after the test,
    // so it is taken out before the list goes.
    input::inputState().setPump({});
    EXPECT_NEAR(double(time::microseconds() - before), double(c.micros), 1.0);
    EXPECT_EQ(calls, c.calls);
}

INSTANTIATE_TEST_SUITE_P(Table, IdleTest, ::testing::ValuesIn(kIdleCases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(EventLineTest, ReadsLetterUnitAndErrorCode) {
    struct Case {
        std::string line;
        bool isEvent;
        char unit;
        char letter;
        bool isError;
        int code;
        std::string text;
    };
    // The unit is 0 when no digit stands before the letter. After '!' the code is the first number
    // only, so "5 2" gives 5 while the text keeps both. A number too large for a short stops at
    // 32767 instead of wrapping round, and a missing one gives 0. A prompt run into the front of
    // the line does not hide the event.
    const Case cases[] = {
        {"\x14"
         "C",
         true, 0, 'C', false, 0, ""},
        {"\x14"
         "2C",
         true, '2', 'C', false, 0, ""},
        {"\x14"
         "1A",
         true, '1', 'A', false, 0, ""},
        {"\x14", true, 0, 0, false, 0, ""},
        {"\x14!3", true, 0, '!', true, 3, "3"},
        {"\x14!5 2", true, 0, '!', true, 5, "5 2"},
        {"\x14!99999999999", true, 0, '!', true, 32767, "99999999999"},
        {"\x14!", true, 0, '!', true, 0, ""},
        {"12,34", false, 0, 0, false, 0, ""},
        {">\x14"
         "G",
         true, 0, 'G', false, 0, ""},
    };
    for (const auto& c : cases) {
        auto e = machine::parseEventLine(c.line);
        EXPECT_EQ(e.isEvent, c.isEvent) << c.line;
        EXPECT_EQ(e.unit, c.unit) << c.line;
        EXPECT_EQ(e.letter, c.letter) << c.line;
        EXPECT_EQ(e.isError, c.isError) << c.line;
        EXPECT_EQ(e.code, c.code) << c.line;
        EXPECT_EQ(e.text, c.text) << c.line;
    }
    // The text is cut at 255 characters: of the 400 sevens, 145 are dropped.
    EXPECT_EQ(machine::parseEventLine("\x14!" + std::string(400, '7')).text.size(), 255u);
}

TEST_F(ControllerLineTest, LoaderFramesKeepTheirSpacingWhoeverSendsThem) {
    std::vector<std::uint64_t> written;
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(machine::sendLoaderFrame("\x02"
                                             "ST\r\n"));
        written.push_back(time::microseconds());
        // Adds 0, 5 and 10 ms in turn. The second frame therefore waits out the whole gap, and the
        // third only what is left of it after 5 ms. The gap runs from the frame before, not from
        // the moment of the call.
        clock.advanceMicros(5'000 * i); // other work between frames counts towards the gap
    }
    for (std::size_t i = 1; i < written.size(); ++i)
        EXPECT_GE(written[i] - written[i - 1], kLoaderFrameGapMicros) << i;
    EXPECT_EQ(board.received(), "\x02"
                                "ST\r\n\x02"
                                "ST\r\n\x02"
                                "ST\r\n");
    // Time already past the gate: no wait at all.
    clock.advanceMicros(40'000);
    const std::uint64_t before = time::microseconds();
    ASSERT_TRUE(machine::sendLoaderFrame("\x02"
                                         "ST\r\n"));
    // The fake clock moves when something sleeps or advances it, so an unchanged time proves that
    // this frame went out without a wait.
    EXPECT_EQ(time::microseconds(), before);
}

} // namespace
} // namespace q7n::test
