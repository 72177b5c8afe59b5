// The controller line buffer over a pseudo-terminal on a fake tick clock.
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "machine/monitors.h"
#include "machine/tests/controller_line_fixture.h"
#include "platform/log/debug_log.h"
#include "tests/support/scoped_value.h"

namespace q7n::test {
namespace {

// Microseconds of n whole ticks.
constexpr std::int64_t ticksMicros(std::int64_t n) {
    // Rounds up, because a tick of 1/60 second is not a whole number of microseconds: 7 ticks give
    // 116,667 and 6 give exactly 100,000. Rounding down would leave the clock just short of the
    // seventh tick.
    return (n * 1'000'000 + 59) / 60;
}

// The bytes go out once, then the calls run in order on the same buffer, so each expected call
// depends on what the earlier ones left unread. The last three fields are checked after the final
// call.
struct SplitCase {
    const char* name;
    std::string bytes;
    int maxLen;
    std::vector<std::pair<bool, std::string>> calls; // result and line of each call in turn
    std::size_t unreadAfter;
    int eventsAfter;
    std::vector<std::string> loaderTexts;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// SplitCase. Without it a failure would print the row as raw bytes.
void PrintTo(const SplitCase& c, std::ostream* os) {
    *os << c.name;
}

std::string run(char c, int n) {
    return std::string(std::size_t(n), c);
}

// A false result still shows the unfinished text and leaves it unread, which is why ">" comes back
// twice in the first row. Text over the limit without a CR is dropped: 300 bytes go at 256 but
// stay at 512, and a line of exactly 256 still passes. Literals are split after \x14 and \x02
// where the next character could be a hex digit: "\x14C" in one piece would be read as a single
// longer escape.
const SplitCase kSplitCases[] = {
    {"OkThenPromptKept", "OK\r\n>", 256, {{true, "OK"}, {false, ">"}, {false, ">"}}, 1, 0, {}},
    {"EventLineCounted",
     "\x14"
     "C\r",
     256,
     {{true, "\x14"
             "C"},
      {false, ""}},
     0,
     1,
     {}},
    {"EventWithUnitCounted",
     "\x14"
     "2C\r\x14"
     "A\r",
     256,
     {{true, "\x14"
             "2C"},
      {true, "\x14"
             "A"}},
     0,
     2,
     {}},
    {"LineFeedDroppedAtEachHead", "\nA\r\nB\r", 256, {{true, "A"}, {true, "B"}, {false, ""}}, 0, 0, {}},
    {"PartialLineStays", "12,3", 256, {{false, "12,3"}, {false, "12,3"}}, 4, 0, {}},
    {"IncompleteEventNotCounted",
     "\x14"
     "C",
     256,
     {{false, "\x14"
              "C"},
      {false, "\x14"
              "C"}},
     2,
     0,
     {}},
    {"LongRunWithoutCrDropped", run('x', 300), 256, {{false, ""}}, 0, 0, {}},
    {"LongRunWaitsUnderLargerLimit", run('x', 300), 512, {{false, run('x', 300)}}, 300, 0, {}},
    {"LinesAroundLongRunKept",
     "A1\r" + run('x', 300) + "\rB2\r",
     256,
     {{true, "A1"}, {true, "B2"}, {false, ""}},
     0,
     0,
     {}},
    {"LineReturnedWhileMoreUnread", "OK\r" + run('x', 290), 256, {{true, "OK"}, {false, ""}}, 0, 0, {}},
    {"LineOfExactlyTheLimit", run('y', 256) + "\r>", 256, {{true, run('y', 256)}, {false, ">"}}, 1, 0, {}},
    {"LoaderTextNeverReachesCaller",
     "\x02"
     "IN01\rOK\r",
     256,
     {{false, ""}, {true, "OK"}},
     0,
     0,
     {"\x02"
      "IN01"}},
};

class LineSplitTest : public ControllerLineTest, public ::testing::WithParamInterface<SplitCase> {};

// Each row gets a new fixture, so no unread bytes or event counts pass from one row to the next.
TEST_P(LineSplitTest, CutsLinesAsTheCallerAllows) {
    const SplitCase& c = GetParam();
    board.send(c.bytes);
    for (std::size_t i = 0; i < c.calls.size(); ++i) {
        // One byte more than the limit, for the ending zero. With only maxLen bytes the buffer
        // size would become the tighter bound and a 256-character line would be dropped.
        std::vector<char> line(std::size_t(c.maxLen) + 1);
        bool ok = GetModemLineWithMaxLen(line, c.maxLen);
        EXPECT_EQ(ok, c.calls[i].first) << "call " << i;
        EXPECT_EQ(std::string(line.data()), c.calls[i].second) << "call " << i;
    }
    // For "OK\r\n>" one byte is left here: the line, its CR and the line feed are consumed, and
    // the prompt waits for the rest of its line.
    EXPECT_EQ(machine::modemUnreadLength(), c.unreadAfter);
    EXPECT_EQ(gSerialEvent, c.eventsAfter);
    EXPECT_EQ(loaderTexts(), c.loaderTexts);
}

// The row names become test names, so they must be unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Table, LineSplitTest, ::testing::ValuesIn(kSplitCases),
                         [](const auto& p) { return std::string(p.param.name); });

// Two bounds apply to a line, the caller's buffer less one byte for the ending zero, and maxLen.
// The smaller one decides.
TEST_F(ControllerLineTest, ReadNeverWritesPastTheCallersBuffer) {
    struct Case {
        const char* name;
        std::size_t bytes; // the caller's buffer
        int maxLen;
        std::string sent;
        bool ok;
        std::string line;
    };
    // Twelve bytes hold eleven characters and the zero. A twelfth character makes the line too
    // long, so it is dropped with its CR, and the same call goes on to show the prompt behind it.
    // In the third row five characters exceed maxLen 4 although the buffer has ample room.
    const Case cases[] = {
        {"eleven characters and the end fit twelve bytes", 12, 256, "ABCDEFGHIJK\r", true, "ABCDEFGHIJK"},
        {"twelve do not: dropped, the prompt behind it kept", 12, 256, "ABCDEFGHIJKL\r>", false, ">"},
        {"the limit lower than the buffer still holds", 257, 4, "ABCDE\r>", false, ">"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The second and third cases leave ">" unread; without this it would stand at the head of
        // the next case's line.
        clearModemBuffer();
        board.send(c.sent);
        std::vector<char> line(c.bytes, '#'); // exactly the caller's size: a write past it is an error
        EXPECT_EQ(GetModemLineWithMaxLen(line, c.maxLen), c.ok);
        // The '#' fill contains no zero byte, so this comparison also depends on the read having
        // ended the line itself.
        EXPECT_EQ(std::string(line.data()), c.line);
    }

    // The line type holds the longest line whole.
    clearModemBuffer();
    board.send(run('z', 256) + "\r");
    ModemLine whole;
    EXPECT_TRUE(GetModemLine(whole));
    EXPECT_EQ(whole.view(), run('z', 256));
}

TEST_F(ControllerLineTest, DroppedLongLineLeavesALogLine) {
    // The drop happens during the read, so the log is looked at after takeLine. The count logged
    // is the whole 300 bytes, not the part above the limit.
    board.send(run('x', 300));
    takeLine();
    std::string log = readLog();
    EXPECT_NE(log.find("[ModemLine] dropped 300 bytes"), std::string::npos) << log;
}

// A loader frame starts with 0x02 and ends with CR. While it is open gNowReciveContB is nonzero
// and its bytes are not reported as line input; completing it sets the value back to 0.
TEST_F(ControllerLineTest, LoaderFrameCompletedWithinSixTicksReachesTheLoader) {
    board.send("\x02");
    EXPECT_EQ(GetModemLen(), 0);
    EXPECT_NE(gNowReciveContB, 0u);
    clock.advanceMicros(ticksMicros(6));
    board.send("LD,1\r");
    EXPECT_EQ(GetModemLen(), 0);
    // The loader receives the text with its leading 0x02 but without the CR.
    EXPECT_EQ(loaderTexts(), std::vector<std::string>{"\x02"
                                                      "LD,1"});
    EXPECT_EQ(gNowReciveContB, 0u);
    EXPECT_EQ(machine::modemUnreadLength(), 0u);
}

// One tick more than the test above, which makes 6 and 7 the two sides of the time limit.
TEST_F(ControllerLineTest, LoaderFrameStillOpenAfterSevenTicksIsCleared) {
    board.send("\x02"
               "LD");
    EXPECT_EQ(GetModemLen(), 0);
    clock.advanceMicros(ticksMicros(7));
    // No new byte arrives before this poll, so it has only the elapsed time to act on. The partial
    // "LD" is discarded and the loader gets the notice in its place.
    EXPECT_EQ(GetModemLen(), 0);
    EXPECT_EQ(loaderTexts(), std::vector<std::string>{kClearedCh2Notice});
    EXPECT_EQ(gNowReciveContB, 0u);
    EXPECT_EQ(machine::modemUnreadLength(), 0u);
}

TEST_F(ControllerLineTest, PollingReadsOneByteAndCountsWhatWaited) {
    board.send("OK\r");
    // The result counts all three bytes that were waiting, yet one byte alone moves into the
    // unread buffer. takeLine fetches the other two itself.
    EXPECT_EQ(GetModemLen(), 3);
    EXPECT_EQ(machine::modemUnreadLength(), 1u);
    EXPECT_EQ(takeLine(), "OK");
}

TEST_F(ControllerLineTest, PutBackTextFollowsTheUnreadData) {
    board.send("A");
    // Despite its name this call stores text: "B\r" goes into a separate put-back store of 2
    // bytes, which GetModemLenLen adds to the one byte from the board. The next read joins them as
    // "AB" and empties the store.
    RemoveModemLine("B\r");
    EXPECT_EQ(getRemoveModemBufferLen(), 2);
    EXPECT_EQ(GetModemLenLen(), 1 + 2);
    bool complete = false;
    EXPECT_EQ(takeLine(&complete), "AB");
    EXPECT_TRUE(complete);
    EXPECT_EQ(getRemoveModemBufferLen(), 0);
}

// The two texts total 1100 bytes, but the length stops at 1023, just 23 more than after the first
// call.
TEST_F(ControllerLineTest, PutBackStoreNeverOverflows) {
    RemoveModemLine(run('p', 1000).c_str());
    RemoveModemLine(run('q', 100).c_str());
    EXPECT_EQ(getRemoveModemBufferLen(), 1023);
}

struct SendCase {
    const char* name;
    OSType adapter;
    unsigned char addCR;
    const char* text;
    std::string wire;
};

// The extra CR needs both the 'ftdi' adapter and the flag. It is added after the text as given, so
// "B01\r\n" goes out with a second CR behind its line feed.
const SendCase kSendCases[] = {
    {"FtdiWithExtraCR", FOUR_CHAR_CODE("ftdi"), 1, "B01\r\n", "B01\r\n\r"},
    {"FtdiWithoutFlag", FOUR_CHAR_CODE("ftdi"), 0, "B01\r\n", "B01\r\n"},
    {"OtherAdapterNeverAddsCR", FOUR_CHAR_CODE("UART"), 1, "O24\r", "O24\r"},
};

class SendTest : public ControllerLineTest, public ::testing::WithParamInterface<SendCase> {};

TEST_P(SendTest, WritesTheTextAndTheAdaptersExtraCR) {
    const SendCase& c = GetParam();
    // Adapter and flag are globals read when writing, so both are set before PutModemPort.
    gIsUSBSerial = c.adapter;
    PutModemPortAddCR(c.addCR);
    EXPECT_TRUE(PutModemPort(c.text));
    EXPECT_EQ(board.received(), c.wire);
}

INSTANTIATE_TEST_SUITE_P(Table, SendTest, ::testing::ValuesIn(kSendCases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(ControllerLineTest, WritesAreLogged) {
    PutModemPort("VER\r\n");
    std::string log = readLog();
    // The CR and LF of the command become a single line feed in the log.
    EXPECT_NE(log.find("[W] VER\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("[W] VER\r"), std::string::npos) << "one line end, no blank line after it";
}

TEST_F(ControllerLineTest, CuttingPromptsMarksThePendingPromptTaken) {
    // No CR yet, so takeLine shows the text and leaves it unread. Cutting ">>" then removes two
    // bytes from its head, and the CR sent later completes "OK".
    board.send(">>OK");
    EXPECT_EQ(takeLine(), ">>OK");
    gPendProm = '>';
    cutPrompt(">>");
    EXPECT_EQ(gPendProm, '<');
    board.send("\r");
    EXPECT_EQ(takeLine(), "OK");
    cutModemBuffer(5); // more than unread: nothing
    EXPECT_EQ(machine::modemUnreadLength(), 0u);
}

// Clearing discards unread bytes, bytes still waiting on the line and the event count. The
// put-back store and an open loader frame survive.
TEST_F(ControllerLineTest, ClearingKeepsPutBackAndPendingFrame) {
    board.send("\x02");
    // This poll takes in the 0x02 and opens the frame before the junk is sent.
    GetModemLen();
    board.send("junk\x14");
    RemoveModemLine("kept\r");
    gSerialEvent = 3;
    clearModemBuffer();
    EXPECT_EQ(machine::modemUnreadLength(), 0u);
    EXPECT_EQ(gSerialEvent, 0);
    EXPECT_NE(gNowReciveContB, 0u);
    EXPECT_EQ(getRemoveModemBufferLen(), 5);
    EXPECT_EQ(board.waiting(), 0);
}

TEST_F(ControllerLineTest, InlineTypeChangeDiscardsPendingInput) {
    board.send("stale\r");
    SetVelkoraInlineType(0x21);
    EXPECT_EQ(GetVelkoraInlineType(), 0x21);
    EXPECT_EQ(board.waiting(), 0);
    // Starts as true so that the check below proves takeLine set it to false.
    bool complete = true;
    EXPECT_EQ(takeLine(&complete), "");
    EXPECT_FALSE(complete);
}

TEST_F(ControllerLineTest, MonitorGetsOneRowPerWriteWithTheBytesReadBefore) {
    machine::Serial_Monitor table;
    // Declared after table, so it is destroyed first, while table still exists.
    ScopedValue<machine::Serial_Monitor*> shown{machine::gSerial_Monitor, nullptr};
    auto& m = hooks::Hooks<machine::SerialMonitorHooks>::get();
    // Stands in for opening the window: the global pointer is set to the local table, which then
    // receives the rows.
    m.open = [&] {
        machine::gSerial_Monitor = &table;
        return true;
    };
    m.serialMonitorExists = [] { return machine::gSerial_Monitor != nullptr; };
    OpenSerialMonitorBrowaer();
    EXPECT_EQ(gSerialMonitorEnable, 1);
    // Bytes read are collected until the next write makes a row of them. The prompt is included
    // although it was not returned as a line, and the second write finds nothing collected.
    board.send("R1\r>");
    takeLine();
    PutModemPort("W1\r");
    PutModemPort("W2\r");
    ASSERT_EQ(table.numberOfRows(), 2u);
    EXPECT_EQ(table.objectValue(0, "Write"), "W1\\r");
    EXPECT_EQ(table.objectValue(0, "Read"), "R1\\r>");
    EXPECT_EQ(table.objectValue(1, "Write"), "W2\\r");
    EXPECT_EQ(table.objectValue(1, "Read"), "");
    // The next write finds the monitor gone, switches collecting off and adds no row.
    machine::gSerial_Monitor = nullptr; // the window closed: collecting stops
    PutModemPort("W3\r");
    EXPECT_EQ(gSerialMonitorEnable, 0);
    EXPECT_EQ(table.numberOfRows(), 2u);
}

TEST_F(ControllerLineTest, MonitorReadBufferStopsAtItsEnd) {
    gSerialMonitorEnable = 1;
    PutSerialMonitorRead(run('m', 5000).c_str(), 5000);
    // Of the 5000 bytes 4095 are kept, which leaves index 4095 for the ending zero.
    EXPECT_EQ(gSerialMonitorReadBufferPtr, 4095);
    EXPECT_EQ(gSerialMonitorReadBuffer[4095], 0);
}

TEST_F(ControllerLineTest, ClosedLineAnswersNothing) {
    board.send("OK\r");
    CloseModemPort();
    EXPECT_FALSE(PutModemPort("X\r"));
    bool complete = true;
    EXPECT_EQ(takeLine(&complete), "");
    EXPECT_FALSE(complete);
    EXPECT_EQ(GetModemLen(), 0);
    clearModemBuffer(); // nothing to clear, nothing touched
    // The three bytes sent before closing are still waiting, which shows that neither the reads
    // nor the clear touched the closed line.
    EXPECT_EQ(board.waiting(), 3);
}

} // namespace
} // namespace q7n::test
