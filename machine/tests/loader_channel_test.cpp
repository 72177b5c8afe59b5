// The loader channel: what the parser makes of each kind of loader text, the board's way in on
// the simulated loader (automatic start, the start left pending during a barcode wait), a
// controller report that arrives during a loader query, the frame spacing, and the loader's
// faults (a jammed board, a frame cut before its CR, a query never answered).
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "machine/loader_panel.h"
#include "machine/loader_sequencer.h"
#include "machine/tests/loader_fixture.h"
#include "platform/log/message_strings.h"
#include "platform/ui/alert_services.h"
#include "sim/wire_text.h"

namespace q7n::test {
namespace {

using namespace std::chrono_literals;

// Drives the in-line loader from single text frames up to whole board runs on the simulated line.
// Parser tests hand a frame straight to VelkoraInlineOprationIn and compare the globals, alerts
// and recorded calls it leaves. The others call start(), set the in-line type and preferences, let
// the simulated loader act, and then pump the program or issue a query until the effect shows.
// Because the loader state lives in globals, tests that loop over cases set it again for each one.
struct ParseCase {
    const char* name;
    long inlineType;
    SInt32 barcodeBits; // preference 1530
    std::string text;
    short result;
    std::string kept;      // gVelkoraInlineStr afterwards
    std::string barcode;   // gInLineBarcodeStr afterwards
    SInt32 count;          // gBR_CommandCount afterwards
    std::string alert;     // empty: none
    bool readError;        // gExtraBarcodeReadError
    std::string shownLine; // the message line (machines without in-line type)
};

std::string list154(short n) {
    return getCStrings(154, n);
}

// The leading STX is dropped before the text is kept. With in-line type 1, "# ABC" is kept whole,
// yields the barcode "ABC", counts one and returns 25; a recognised word such as OUT returns 3,
// and errors return 0. With type 0 nothing is kept and the result is 0, and a barcode is taken
// just when bit 0 of preference 1530 is set. In that mode the "#Ez" form still yields its barcode
// but also raises the read-error flag.
TEST_F(LoaderTest, ParserTakesEachKindOfText) {
    const std::string stx = "\x02";
    const ParseCase cases[] = {
        {"barcode", 1, 0, stx + "# ABC", 25, "# ABC", "ABC", 1, "", false, ""},
        {"hash without space is only kept", 1, 0, stx + "#ABC", 25, "#ABC", "", 0, "", false, ""},
        {"error 05", 1, 0, stx + "!05", 0, "!05", "", 0, list154(5), false, ""},
        {"error 10", 1, 0, stx + "!10", 0, "!10", "", 0, "Barcode read Error!", false, ""},
        {"error 105", 1, 0, stx + "!105", 0, "!105", "", 0, "Loader Error 105", false, ""},
        {"error 150", 1, 0, stx + "!150", 0, "!150", "", 0, "Unknow loader error No.150", false, ""},
        {"error 01 never reaches the table", 1, 0, stx + "!01", 0, "!01", "", 0, list154(1), false, ""},
        {"dropped frame notice", 1, 0, kClearedCh2Notice, 25, "*** Cleared Ch2 ***", "", 0, "", false, ""},
        {"word OUT", 1, 0, stx + "OUT", 3, "OUT", "", 0, "", false, ""},
        {"words are case-sensitive", 1, 0, stx + "out", 25, "out", "", 0, "", false, ""},
        {"type 0 read-error form", 0, 1, stx + "# #EzXYZ", 0, "", "XYZ", 1, "", true, " XYZ"},
        {"type 0 barcode", 0, 1, stx + "# XYZ", 0, "", "XYZ", 1, "", false, "XYZ"},
        {"type 0 without barcode bit: read-error form ignored", 0, 0, stx + "# #EzXYZ", 0, "", "", 0, "",
         false, ""},
        {"type 0 without barcode bit: barcode ignored", 0, 0, stx + "# XYZ", 0, "", "", 0, "", false, ""},
        {"type 0 error", 0, 0, stx + "!10", 0, "", "", 0, "Barcode read Error!", false, ""},
    };
    for (const ParseCase& c : cases) {
        resetLoaderState();
        alerts.clear();
        calls.clear();
        messageLine.clear();
        printoutBarcode.clear();
        gVelkoraInlineType = SInt32(c.inlineType);
        prefs::write<SInt32>(1530, c.barcodeBits);
        // A barcode of an earlier board, which error frames drop.
        if (c.barcode.empty() && !c.alert.empty()) {
            // Without these seeds the empty barcode and zero count expected below would hold even
            // if the error frame cleared nothing.
            std::strcpy(gInLineBarcodeStr, "OLD");
            gBR_CommandCount = 3;
        }
        EXPECT_EQ(VelkoraInlineOprationIn(c.text.c_str()), c.result) << c.name;
        EXPECT_EQ(std::string(gVelkoraInlineStr), c.kept) << c.name;
        EXPECT_EQ(std::string(gInLineBarcodeStr), c.barcode) << c.name;
        EXPECT_EQ(gBR_CommandCount, c.count) << c.name;
        if (!c.barcode.empty()) {
            EXPECT_EQ(printoutBarcode, c.barcode) << c.name;
        }
        EXPECT_EQ(gExtraBarcodeReadError != 0, c.readError) << c.name;
        EXPECT_EQ(messageLine, c.shownLine) << c.name;
        if (c.alert.empty()) {
            EXPECT_TRUE(alerts.empty()) << c.name;
        } else {
            // Stops the test here when the alert is missing, since the next check indexes the
            // list.
            ASSERT_EQ(alerts.size(), 1u) << c.name;
            EXPECT_EQ(alerts[0], c.alert) << c.name;
            EXPECT_TRUE(called("Stop on")) << c.name;
        }
    }
}

// The same error frame is sent with the button on in both rounds. The parser returns 0 either way,
// so the button state is what tells the two machines apart.
TEST_F(LoaderTest, AnErrorFrameSwitchesTheLoaderButtonOffOnlyWithAnInLineLoader) {
    // Only a machine with an in-line loader has a loader button to switch off.
    machine::LoaderPanel& panel = machine::createLoaderPanel(0);
    for (const long inlineType : {1L, 0L}) {
        SCOPED_TRACE(inlineType);
        resetLoaderState();
        gVelkoraInlineType = SInt32(inlineType);
        SetLoaderButton(1, 1);
        EXPECT_EQ(VelkoraInlineOprationIn("\x02!05"), 0);
        EXPECT_EQ(panel.control(1).state, inlineType != 0 ? 0 : 1);
    }
    machine::disposeLoaderPanel();
}

// The codes sit on the edges of the known ranges: 12 is known and 13 is not, 100 and 120 are known
// and 121 is not, 200 and 206 are known and 207 is not. Low codes such as 9 take their text from
// list 154. A code too long for 32 bits is held at 2147483647 instead of wrapping into a known
// range.
TEST_F(LoaderTest, ErrorTextsByCode) {
    const std::pair<const char*, std::string> cases[] = {
        {"0", list154(0)},
        {"9", list154(9)},
        {"11", "Loader Error 11"},
        {"12", "Loader Error 12"},
        {"13", "Unknow loader error No.13"},
        {"99", "Unknow loader error No.99"},
        {"100", "Loader Error 100"},
        {"120", "Loader Error 120"},
        {"121", "Unknow loader error No.121"},
        {"200", "Loader Error 200"},
        {"206", "Loader Error 206"},
        {"207", "Unknow loader error No.207"},
        {"99999999999999999999", "Unknow loader error No.2147483647"},
    };
    for (const auto& [code, text] : cases) {
        char out[256];
        EXPECT_EQ(std::string(GetLoaderErrorString(code, out)), text) << code;
    }
}

// Each text is stored with a CR behind it. The checks look at the tail, because when space runs
// out the front is given up and the newest text must remain whole.
TEST_F(LoaderTest, MonitorBufferKeepsTheNewestTexts) {
    gTTYCh2Enable = 1;
    const std::string big(3000, 'x');
    Ch2Inport(("\x02" + big).c_str());
    Ch2Inport("\x02OK");
    const std::string buffer = gCh2Inport_buffer;
    // Strictly less, which leaves room for the terminating null.
    EXPECT_LT(buffer.size(), kCh2InportBufferSize);
    EXPECT_TRUE(buffer.ends_with("\x02OK\r"));
    Ch2Inport(("\x02" + big).c_str());
    EXPECT_TRUE(std::string(gCh2Inport_buffer).ends_with(big + "\r")) << "the oldest texts went";
}

struct StartCase {
    const char* name;
    SInt32 fastInline;
    std::int64_t delayMicros;
};

// Follows a board from the feed to the run: the loader reports it, the barcode is taken, the rails
// close, and the run starts after the delay. The delay is counted from the highlight call to the
// run, and the fake clock allows an exact comparison.
TEST_F(LoaderTest, BoardInPlaceStartsTheRunAfterTheLoadersDelay) {
    const StartCase cases[] = {{"slow controller", 0, 500'000}, {"fast controller", 1, 100'000}};
    for (const StartCase& c : cases) {
        FakeClock clock;
        clock.advanceSeconds(10);
        start();
        gVelkoraInlineType = 0x3; // loader with back-up plate
        gNoWaitForFastInline = c.fastInline;
        prefs::write<SInt32>(1290, 1); // automatic start
        prefs::write<SInt32>(1282, 1); // the rails close already on "in"
        prefs::write<SInt32>(1314, -160);
        // The plate height sent is the sum of the two preferences, 4200 + (-160) = 4040, hence the
        // word LB4040 below.
        prefs::write<SInt32>(1322, 4200);
        runs = 0;
        calls.clear();
        loader->feedBoard("B-100");
        ASSERT_TRUE(pump([&] { return runs > 0; })) << c.name;
        EXPECT_EQ(runAt - hiliteAt, c.delayMicros) << c.name;
        EXPECT_EQ(printoutBarcode, "B-100") << c.name;
        EXPECT_EQ(gInCommandForAging, 2) << c.name;
        EXPECT_TRUE(called("key G")) << c.name;
        EXPECT_TRUE(called("placement 2")) << c.name;
        // "in" raised the back-up plate to the board thickness plus the pin height.
        ASSERT_TRUE(board->waitForLines(1, 2s));
        const auto words = loader->words();
        EXPECT_NE(std::find(words.begin(), words.end(), "LB4040"), words.end()) << c.name;
        // The next case calls start() again, so the port is closed, the driver reset and both
        // simulators released first, the loader before the board.
        CloseModemPort();
        machine::resetSerialDriverForTest();
        loader.reset();
        board.reset();
    }
}

// Preference 1290 is left unset here. The pump therefore waits for the clamped state instead of a
// run, and the missing highlight shows that no start was even prepared.
TEST_F(LoaderTest, BoardInPlaceWithoutAutomaticStartOnlyClamps) {
    start();
    gVelkoraInlineType = 0x1;
    prefs::write<SInt32>(1282, 1);
    loader->feedBoard();
    ASSERT_TRUE(pump([&] { return gInCommandForAging == 2; }));
    EXPECT_EQ(runs, 0);
    EXPECT_FALSE(called("hilite 6,1"));
    EXPECT_TRUE(called("placement 2"));
}

TEST_F(LoaderTest, BoardInPlaceDuringTheBarcodeWaitStartsAfterIt) {
    start();
    gVelkoraInlineType = 0x1;
    prefs::write<SInt32>(1290, 1);
    prefs::write<SInt32>(1282, 1);
    prefs::write<SInt32>(1530, 3); // barcode from the loader, and wait for it
    // The idle pass of the wait reads the line; the serial reader delivers once the board is in.
    hooks::Hooks<ui::AlertServices>::get().idling = [](short) {
        GetModemLen();
        char line[257];
        GetModemLine(line);
        return short(0);
    };
    hooks::Hooks<files::BarcodeInputHooks>::get().readSerialBarcode = [this] {
        // Holds the barcode back until the start is pending. If it came earlier, the wait could
        // end before the board arrived and the delayed start would go untested.
        if (gNeedDelayInspection == 0) return false;
        printoutBarcode = "SER-7";
        return true;
    };
    loader->feedBoard();
    EXPECT_EQ(WaitBarCodeReader(600), 0);
    EXPECT_EQ(runs, 0) << "the start waits for the barcode";
    EXPECT_TRUE(isDelayInspection());
    EXPECT_FALSE(isWaitBarcodeReadingNow());
    EXPECT_EQ(blockBarcode, "SER-7");
    // Cleared so that the exact list below holds just what the delayed start does, in its order.
    calls.clear();
    EXPECT_TRUE(doDelayInspection());
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(calls, (std::vector<std::string>{"hilite 6,1", "clearFinsh", "key G", "run"}));
    EXPECT_FALSE(doDelayInspection()) << "started once";
}

// The report is played at 20 ms, ahead of the loader's answer, so it lands in the middle of the
// query. The query must still return its own value and leave the error flag alone; waitProm then
// handles the report.
TEST_F(LoaderTest, ControllerReportDuringALoaderQueryReachesTheNextWait) {
    start(60ms, 80ms); // the loader answers late
    gVelkoraInlineType = 0x1;
    loader->setSensor(0x09);
    board->play({{20ms, sim::errorLine(5)}});
    EXPECT_EQ(GetVelkoraInlineSensor(), 0x09);
    EXPECT_EQ(gIsSDXError, 0);
    alertAnswer = 2; // the operator declines the origin return the report offers
    ModemLine line;
    EXPECT_EQ(waitProm(line, 30, nullptr), 0);
    EXPECT_EQ(gIsSDXError, 1);
    // The log is closed before it is read, so that its last lines are in the file. A single entry
    // shows that the report was handled once.
    Debug_Close();
    std::ifstream in(root.path() / "Library/Logs/LogQ7N.log", std::ios::binary);
    EXPECT_EQ(handledErrorsIn(std::string(std::istreambuf_iterator<char>(in), {})),
              std::vector<std::string>{"5[5]"});
}

// Plate moves that do not wait alternate with queries that do, so frames from both senders meet on
// one line. Each batch is 4 rounds of 3 frames, which is the 12 lines waited for.
TEST_F(LoaderTest, FramesOfQueriesAndSequencerStayApart) {
    start();
    gVelkoraInlineType = 0x3;
    prefs::write<SInt32>(1322, 4200);
    // A reader woken late shortens the gap after it, never most of them: the median of a batch
    // keeps the gate's 28 ms, while a sender without the gate fails every batch.
    std::optional<std::int64_t> gap;
    for (int batch = 0; batch < 6 && !(gap && *gap >= 28'000); ++batch) {
        // Earlier batches must not count towards the 12 lines or the median.
        board->clearRecord();
        for (int i = 0; i < 4; ++i) {
            moveBackUpPlateNoWait(-160);
            EXPECT_EQ(GetVelkoraInlineNum("LS1="), 500);
            moveBackUpPlateOrigin();
        }
        ASSERT_TRUE(board->waitForLines(12, 5s));
        gap = board->medianFrameGap();
        ASSERT_TRUE(gap.has_value());
    }
    EXPECT_GE(*gap, 28'000);
}

// Code 107 lies in the known range 100 to 120, so its text is "Loader Error 107". The barcode and
// count set beforehand must be gone after the jam, or the next board could inherit them.
TEST_F(LoaderTest, JamShowsItsErrorAndTheNextBoardRunsAfterReset) {
    start();
    gVelkoraInlineType = 0x1;
    prefs::write<SInt32>(1290, 1);
    prefs::write<SInt32>(1282, 1);
    std::strcpy(gInLineBarcodeStr, "EARLIER");
    gBR_CommandCount = 1;
    loader->jamNextBoard(107);
    loader->feedBoard("JAMMED");
    ASSERT_TRUE(pump([&] { return !alerts.empty(); }));
    EXPECT_EQ(alerts, std::vector<std::string>{"Loader Error 107"});
    EXPECT_TRUE(called("Stop on"));
    EXPECT_STREQ(gInLineBarcodeStr, "");
    EXPECT_EQ(gBR_CommandCount, 0);
    EXPECT_EQ(GetVelkoraInlineSensor() & 0x0F, 0x02) << "the jammed board sits on the conveyor";
    // Silence about the jammed board.
    EXPECT_FALSE(pump([&] { return runs > 0; }, 300ms));
    // The jam is cleared before the next board is fed.
    loader->reset();
    loader->feedBoard("NEXT");
    ASSERT_TRUE(pump([&] { return runs > 0; }));
    EXPECT_STREQ(gInLineBarcodeStr, "NEXT");
}

// The frame "OK" loses its CR and is given up, leaving the notice in its place. "OUT" must then
// arrive as a frame of its own, not joined to the broken one.
TEST_F(LoaderTest, CutFrameIsReportedAndTheFollowingFrameParsed) {
    start();
    gVelkoraInlineType = 0x1;
    watchLoaderTexts();
    loader->cutNextFrame();
    loader->play({{0ms, "OK"}, {10ms, "OUT"}});
    // Read as the idle step reads: whole lines only.
    const auto until = std::chrono::steady_clock::now() + 5s;
    // The deadline is real time, so a lost frame fails the comparison below instead of hanging the
    // test.
    while (loaderTexts().size() < 2 && std::chrono::steady_clock::now() < until) {
        char line[257];
        GetModemLine(line);
        machine::waitModemInput();
    }
    EXPECT_EQ(loaderTexts(), (std::vector<std::string>{kClearedCh2Notice, "\x02OUT"}));
    EXPECT_STREQ(gVelkoraInlineStr, "OUT");
}

// Two clocks are read: the fake one measures the timeout, between 500 and 600 ms, and the real one
// shows that the wait does not hang. A failed sensor query returns 0, the same as no sensor set,
// so the LS2 query afterwards proves that the line still works.
TEST_F(LoaderTest, UnansweredQueryFailsWithinHalfASecond) {
    FakeClock clock;
    clock.advanceSeconds(10);
    start();
    gVelkoraInlineType = 0x1;
    loader->ignoreQueries(1);
    const std::int64_t before = clock.monotonicMicros();
    const auto realBefore = std::chrono::steady_clock::now();
    EXPECT_EQ(GetVelkoraInlineSensor(), 0);
    const std::int64_t took = clock.monotonicMicros() - before;
    EXPECT_GE(took, 500'000);
    EXPECT_LT(took, 600'000);
    EXPECT_LT(std::chrono::steady_clock::now() - realBefore, 5s);
    EXPECT_EQ(GetVelkoraInlineNum("LS2="), 200) << "the next query is answered";
}

// The in-line type is not set here, and each call gives its own failure value: -1 for a number, 0
// for a string or the sensors. The empty word list shows that nothing was sent at all.
TEST_F(LoaderTest, QueriesNeedAnInlineType) {
    start();
    EXPECT_EQ(GetVelkoraInlineStr("LI="), 0);
    EXPECT_EQ(GetVelkoraInlineNum("LS1="), -1);
    EXPECT_EQ(GetVelkoraInlineSensor(), 0);
    EXPECT_FALSE(hasPCBOnLoader(true));
    EXPECT_TRUE(loader->words().empty());
}

// The sensor stays at 0x04 for both answers, so the result depends on the operator alone: 1
// reports a board, 3 does not. Bit 0x20 must lead to neither a question nor a board.
TEST_F(LoaderTest, BoardOnTheLoaderAsksTheOperator) {
    start();
    gVelkoraInlineType = 0x1;
    loader->setSensor(0x04);
    const std::pair<short, bool> answers[] = {{1, true}, {3, false}};
    for (const auto& [answer, onLoader] : answers) {
        alerts.clear();
        alertAnswer = answer;
        EXPECT_EQ(hasPCBOnLoader(true), onLoader) << answer;
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_NE(alerts[0].find(getCStrings(155, 1)), std::string::npos);
    }
    loader->setSensor(0x20); // not a board bit
    alerts.clear();
    EXPECT_FALSE(hasPCBOnLoader(false));
    EXPECT_TRUE(alerts.empty());
}

// A zero wait clears the kept text and returns 0 without an idle pass, while a wait of 10 makes
// one pass in mode 2 and returns 1. The hook holds idleResult by reference, so changing it later
// changes what the next pass reports.
TEST_F(LoaderTest, WaitsAfterALoaderCommand) {
    std::vector<short> modes;
    short idleResult = 0;
    hooks::Hooks<ui::AlertServices>::get().idling = [&](short mode) {
        modes.push_back(mode);
        return idleResult;
    };
    gVelkoraInlineType = 0x1;
    std::strcpy(gVelkoraInlineStr, "OK");
    EXPECT_EQ(WaitVelkoraInlineCommand("_", 0), 0);
    EXPECT_STREQ(gVelkoraInlineStr, "");
    EXPECT_TRUE(modes.empty());
    EXPECT_EQ(WaitVelkoraInlineCommand("_", 10), 1);
    EXPECT_EQ(modes, std::vector<short>{2});
    EXPECT_EQ(WaitVelkoraInlineCommandForBTQ_V(10), 0);
    EXPECT_EQ(WaitVelkoraInlineCommandForBTQ_V(0), 2);
    // An emergency stop seen by the pass: its alert, the type back, the origin return due.
    needGotoOrigin = 0;
    idleResult = -16;
    EXPECT_EQ(WaitVelkoraInlineCommand("_", 10), 1);
    EXPECT_EQ(alerts, std::vector<std::string>{getCStrings(142, 17)});
    EXPECT_EQ(gVelkoraInlineType, 0x1);
    EXPECT_EQ(needGotoOrigin, 1);
}

} // namespace
} // namespace q7n::test
