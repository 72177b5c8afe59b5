// The end of a board on generated boards, with the controller events heard by a simulated
// controller board and recording doubles of the line, the MES, the printer and the loader: the result events,
// the result line, the per-side counters, the trace system's variant V frame and its PLC time-out,
// pass-without-inspection, bad marks, the in-line handshake, the line stop, the A/B first side, the board's
// own barcode and what follows the board (delayed inspection, repeat run). The review and the marking
// run on the simulated marking unit (end_of_board_sim_test.cpp).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "inspection/board_listeners.h"
#include "inspection/board_view_port.h"
#include "inspection/marking/bad_marking.h"
#include "inspection/run/board_counts.h"
#include "inspection/run/end_of_board.h"
#include "inspection/run/end_of_board_hooks.h"
#include "inspection/run/line_port.h"
#include "inspection/run/run_arming.h"
#include "inspection/run/service_tools_port.h"
#include "inspection/run_results.h"
#include "inspection/run_state.h"
#include "inspection/shell_port.h"
#include "machine/barcode_reader.h"
#include "machine/barcode_wait.h"
#include "machine/controller_flags.h"
#include "machine/loader_channel.h"
#include "machine/loader_hooks.h"
#include "machine/machine_events.h"
#include "machine/pcb_sensor.h"
#include "machine/serial_driver.h"
#include "machine/stage_moves.h"
#include "machine/tests/controller_line_fixture.h"
#include "model/model.h"
#include "model/objects/obj_info.h"
#include "model/objects/obj_lists.h"
#include "model/objects/tests/store_fixture.h"
#include "model/settings/prefers.h"
#include "model/settings/sys_config.h"
#include "model/stamps/pack_judge.h"
#include "model/stamps/pack_record.h"
#include "platform/cocoa/text_print.h"
#include "platform/services/machine_info.h"
#include "platform/toolbox/window_toolkit.h"
#include "platform/ui/alert_services.h"
#include "sim/machine_sim.h"
#include "tests/support/line_peers_stand_in.h"
#include "tests/support/scoped_value.h"
#include "tests/support/test_support.h"

namespace q7n::test {
namespace {

constexpr UInt32 kEndNG = 0x8;

class EndOfBoardTest : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        gPreH = NewHandleClear(long(sizeof(Prefers)));
        for (std::size_t i = kConfigLogFirst; i <= kConfigLogLast; ++i) myConfig[i] = 0;

        inspection::listenToBoards(&peers);
        // The loader's waits idle in the application's wait loop, which answers what the test
        // chose (0: nothing happened, -16: the emergency stop).
        hooks::Hooks<ui::AlertServices>::get().idling = [this](short) { return idleAnswer; };
        inspection::shellPort().showBoardEnd = [this](const inspection::BoardResult& result) {
            rec(std::string(result.ok ? "shown OK " : "shown NG ") + result.resultLine);
        };

        auto& tools = inspection::serviceToolsPort();
        q7n::machine::barcodeReaderHooks().GetRollPrinterBarCodeNumber = [this] { return barcode; };
        q7n::machine::barcodeReaderHooks().SetRollPrinterBarCodeNumber = [this](const char* t) {
            barcode = t;
        };
        tools.doPrintToRollPaper = [this](WindowRef, short kind, long, long, const DateTimeRec*) {
            rec("roll print " + std::to_string(kind));
        };
        tools.clearRollPrinterBarCodeSheetStr = [this] { rec("sheet cleared"); };

        placementLine.onPlacement = [this](long a) { rec("placement " + std::to_string(a)); };
        auto& loader = machine::loaderHooks();
        hooks::Hooks<WindowToolkitHooks>::get().windowTitle = [](WindowRef) {
            return std::string("demo board");
        };
        loader.waitMessage = [this](std::string_view t, short, bool) {
            rec("loader message '" + std::string(t) + "'");
        };
        loader.addBlockBarCodeNumber = [this](std::string_view t, long block) {
            rec("board barcode " + std::string(t) + " " + std::to_string(block));
        };
        inspection::boardViewPort().dispInspectResult = [this](WindowRef, short ok, unsigned long ticks,
                                                               unsigned char black) {
            rec("banner " + std::to_string(ok) + " " + std::to_string(ticks) + " " + std::to_string(black));
            return short(0);
        };
        inspection::shellPort().runMessageLine = [this](const char* t) { lines.push_back(t); };
        // Arming a board starts with its mark in the run's trace.
        inspection::armingHooks().xc_printf = [this](const char* mark) {
            if (std::string(mark) == "A") rec("armed");
        };
    }
    void TearDown() override {
        inspection::stopListeningToBoards(&peers);
        if (board) {
            CloseModemPort();
            machine::resetSerialDriverForTest();
        }
        DisposeHandle(gPreH);
        gPreH = nullptr;
        StoreTest::TearDown();
    }

    void rec(std::string s) { calls.push_back(std::move(s)); }
    long count(const std::string& c) const { return std::count(calls.begin(), calls.end(), c); }
    bool has(const std::string& c) const { return count(c) > 0; }
    // The calls that begin with a text, in order.
    std::vector<std::string> starting(const std::string& prefix) const {
        std::vector<std::string> v;
        for (const auto& c : calls)
            if (c.rfind(prefix, 0) == 0) v.push_back(c);
        return v;
    }

    // The controller events go to a simulated controller board of the profile, answering as the
    // controller type `type`; without it nothing goes out and every event succeeds.
    void openController(const char* profile, long type) {
        board = std::make_unique<sim::MachineSimulator>(*sim::findBoardProfile(profile));
        gContType = type;
        gSendCommand = 1;
        gIsUSBSerial = 0;
        machine::resetSerialDriverForTest();
        configureControllerPort("usbserial-FXLINEUP", board->slavePath());
        ASSERT_EQ(newModemPort(kModemBufferSize, 0), 0);
    }
    // The commands the controller board received since the last clearRecord(), in order.
    std::vector<std::string> heard() {
        // Frames go out without awaiting an answer: the record is read once the line went quiet.
        std::size_t n = board->received().size();
        while (board->waitForLines(n + 1, std::chrono::milliseconds(50))) n = board->received().size();
        std::vector<std::string> out;
        for (const sim::ReceivedLine& line : board->received())
            if (!line.text.empty()) out.push_back(line.text);
        return out;
    }
    // How often the board received a command.
    long heardCount(const std::string& command) {
        const auto out = heard();
        return long(std::count(out.begin(), out.end(), command));
    }
    bool heard(const std::string& command) {
        const auto out = heard();
        return std::find(out.begin(), out.end(), command) != out.end();
    }

    // A judged object of a kind, NG or good.
    OBJ** judged(SInt16 kind, bool ng) {
        OBJ** o = newObj();
        (**o).kind = kind;
        (**o).inspected = 1;
        if (ng) {
            (**o).flags |= kEndNG;
            (**o).ngCode = 1;
        }
        return o;
    }
    void setPref(std::size_t offset, SInt16 value) { prefs::write<SInt16>(offset, value); }

    FakeClock clock;
    hooks::Hooks<inspection::EndOfBoardHooks>::Scoped endScope;
    hooks::Hooks<inspection::BoardCountHooks>::Scoped countsScope;
    hooks::Hooks<inspection::LinePort>::Scoped lineScope;
    hooks::Hooks<inspection::ServiceToolsPort>::Scoped toolsScope;
    hooks::Hooks<machine::BarcodeReaderHooks>::Scoped barcodeReaderScope;
    hooks::Hooks<inspection::BoardViewPort>::Scoped viewScope;
    hooks::Hooks<inspection::ShellPort>::Scoped shellScope;
    hooks::Hooks<inspection::ArmingHooks>::Scoped armingScope;
    hooks::Hooks<WindowToolkitHooks>::Scoped toolkitScope;
    hooks::Hooks<machine::MachineEventHooks>::Scoped eventScope;
    LinePeersStandIn placementLine;
    hooks::Hooks<machine::LoaderHooks>::Scoped loaderScope;
    hooks::Hooks<ui::AlertServices>::Scoped waitLoopScope;
    ScopedValue<UInt8> delayedInspection{gNeedDelayInspection, 0};
    ScopedValue<SInt16> position{gMyPosition, 0};
    ScopedValue<SInt16> contFlag{runContFlag, 0};
    ScopedValue<SInt32> marking{myConfig[23], 0};
    ScopedValue<SInt32> reviewNoMarking{myConfig[42], 0};
    ScopedValue<SInt32> printing{myConfig[6], 0};
    ScopedValue<SInt32> globalView{myConfig[7], 0};
    ScopedValue<SInt16> unit{gHasMarkingUnit, 0};
    ScopedValue<SInt32> inlineType{gVelkoraInlineType, 0};
    ScopedValue<UInt8> extraRead{gExtraBarcodeReaded, 0};
    ScopedValue<UInt8> allNG{gCheckAllNGs, 0};
    ScopedValue<long> side{gSide, 0};

    std::vector<std::string> calls;
    std::vector<std::string> lines;
    std::string barcode;
    short idleAnswer = 0;
    bool tendencyLimit = false;
    // The line's peers of a board's end: the past records, the NG tendency and the MES.
    struct Peers final : inspection::BoardListener {
        explicit Peers(EndOfBoardTest& t) : test(t) {}
        void registPast() override { test.rec("registPast"); }
        bool countUpTendencyNG() override { return test.tendencyLimit; }
        void boardResult(const char*, int ok) override { test.rec("MES " + std::to_string(ok)); }
        EndOfBoardTest& test;
    } peers{*this};
    // The controller's type as it answered at start-up (no controller line: nothing goes out).
    ScopedValue<long> controllerType{gContType, 1};
    ScopedValue<UInt8> sending{gSendCommand, UInt8(0)};
    ScopedValue<OSType> adapter{gIsUSBSerial, gIsUSBSerial};
    ScopedValue<SInt32> sensor{gMMCBHasPCBCheckSensor, 0};
    ScopedValue<SInt32> sensorOn{gPCBCheckSensorOn, 0};
    std::unique_ptr<sim::MachineSimulator> board;
};

TEST_F(EndOfBoardTest, GoodAndNGBoardsRaiseTheirEventsAndCountPerSide) {
    struct Case {
        long side;
        bool ng;
        const char* event;
        const char* mes;
        const char* banner;
    } cases[] = {
        {0, false, "G-641", "MES 1", "banner 1 0 0"},
        {0, true, "G-642", "MES 0", "banner 0 0 0"},
        {1, true, "G-642", "MES 0", "banner 0 0 0"},
    };
    openController("SDX", 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.side) + (c.ng ? " NG" : " OK"));
        model::resetProgramState();
        for (std::size_t i = kConfigLogFirst; i <= kConfigLogLast; ++i) myConfig[i] = 0;
        calls.clear();
        board->clearRecord();
        gSide = c.side;
        judged(kKindRECT, false);
        judged(kKindOVAL, c.ng);
        judged(kKindRECT, false);
        const SInt16 changes = upedconfig;

        // Not a repeat run: a good board ends true, an NG board false.
        EXPECT_EQ(endOfInspects(nullptr), Boolean(!c.ng));
        // The controller hears the board's result event once, and only that one.
        EXPECT_EQ(heardCount(c.event), 1);
        EXPECT_FALSE(heard(c.ng ? "G-641" : "G-642"));
        EXPECT_EQ(starting("MES"), std::vector<std::string>{c.mes});
        EXPECT_EQ(starting("banner"), std::vector<std::string>{c.banner});
        EXPECT_EQ(count("registPast"), 1);
        EXPECT_EQ(upedconfig, SInt16(changes + 1));
        const std::size_t s = std::size_t(c.side), o = 1 - s;
        EXPECT_EQ(myConfig[32 + s], 1);
        EXPECT_EQ(myConfig[34 + s], 3);
        EXPECT_EQ(myConfig[36 + s], c.ng ? 1 : 0);
        EXPECT_EQ(myConfig[38 + s], c.ng ? 1 : 0);
        EXPECT_EQ(myConfig[32 + o] + myConfig[34 + o] + myConfig[36 + o] + myConfig[38 + o], 0);
    }
}

TEST_F(EndOfBoardTest, ResultLineOfAnExtraBarcodeIsCutToEndInDots) {
    // One object, judged in 2 ms.
    (**judged(kKindRECT, false)).inspectTime = 2000;
    gExtraBarcodeReaded = 1;
    barcode = std::string(40, '7');
    endOfInspects(nullptr);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front().rfind("TTL 1 NG 0 AV.2.00mm/sec LAP ", 0), 0u) << lines.front();
    EXPECT_EQ(lines.front().size(), 58u);
    EXPECT_EQ(lines.front().substr(55), "...");
    // The shown end of the board carries the same line.
    EXPECT_EQ(starting("shown OK"), std::vector<std::string>{"shown OK " + lines.front()});
}

TEST_F(EndOfBoardTest, TraceSystemVariantVFramesTheResultAndWarnsOnPlcTimeOut) {
    struct Case {
        bool ng;
        short idle; // the wait loop's answer while the PLC is awaited
        short plc;  // the wait's result: 2 broken off
        const char* frame;
        const char* caution; // nullptr: none
    } cases[] = {
        {true, 0, 0, "\x02INSPNG\r\n", nullptr},
        {true, -16, 2, "\x02INSPNG\r\n", "Send NG Timeout"},
        {false, -16, 2, "\x02INSPOK\r\n", "Send OK Timeout"},
    };
    prefs::write<UInt8>(kPrefCustomerCode, 4); // the trace system's variant V
    // The patrol light and buzzer are commands on the controller line.
    openController("SDX", 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.frame + 1, 6) + " " + std::to_string(c.plc));
        model::resetProgramState();
        calls.clear();
        presenter.messages.clear();
        board->clearRecord();
        idleAnswer = c.idle;
        judged(kKindRECT, c.ng);
        endOfInspects(nullptr);
        EXPECT_TRUE(logged("plcresult:" + std::to_string(c.plc)));
        std::string sent;
        for (const std::string& line : heard()) sent += line + "\r\n";
        // The result frame went out once, ahead of the buzzer.
        const std::size_t result = sent.find(c.frame);
        ASSERT_NE(result, std::string::npos) << sent;
        EXPECT_EQ(sent.find(c.frame, result + 1), std::string::npos) << sent;
        const std::size_t on = sent.find("\x02"
                                         "BZON\r\n"),
                          off = sent.find("\x02"
                                          "BZOF\r\n");
        if (c.caution) {
            EXPECT_EQ(alerts(c.caution), 1);
            ASSERT_NE(on, std::string::npos) << sent;
            ASSERT_NE(off, std::string::npos) << sent;
            EXPECT_LT(on, off) << "the buzzer sounds while the caution is shown";
            EXPECT_LT(result, on) << sent;
        } else {
            EXPECT_TRUE(presenter.messages.empty()) << ::testing::PrintToString(presenter.messages);
            EXPECT_EQ(on, std::string::npos) << sent;
            EXPECT_EQ(off, std::string::npos) << sent;
        }
    }
}

TEST_F(EndOfBoardTest, PassWithoutInspectionAlwaysReportsNG) {
    judged(kKindRECT, false);
    setPref(1686, 0x1);
    openController("SDX", 1);
    endOfInspects(nullptr);
    EXPECT_TRUE(heard("G-642"));
    EXPECT_FALSE(heard("G-641"));
    EXPECT_EQ(starting("MES"), std::vector<std::string>{"MES 0"});
    EXPECT_EQ(myConfig[38], 1);
}

// The end of a board clears both area-check counts, and the objects' notes when the visual
// review asks for it (preference 1686 bit 2).
TEST_F(EndOfBoardTest, EndClearsTheAreaCountsAndTheNotesAsConfigured) {
    for (const bool notesCleared : {false, true}) {
        SCOPED_TRACE(notesCleared);
        model::resetProgramState();
        setPref(1686, notesCleared ? 0x4 : 0);
        OBJ** o = judged(kKindRECT, false);
        ASSERT_TRUE(setBeginningDay(o)); // the information record that holds the note
        ASSERT_TRUE(setObjNotePtr(o, "seen by the operator"));
        ScopedValue<SInt32> areaCheck{gTryCountForAreaCheck, 3}, areaPass{gTryTempCount, 2};
        endOfInspects(nullptr);
        EXPECT_EQ(gTryCountForAreaCheck, 0);
        EXPECT_EQ(gTryTempCount, 0);
        EXPECT_EQ(getObjNotePtr(o) == nullptr, notesCleared);
    }
}

TEST_F(EndOfBoardTest, NGBadMarkMakesAGoodBoardNGUnlessPreferred) {
    openController("SDX", 1);
    for (SInt16 keepGood : {0, 1}) {
        SCOPED_TRACE(keepGood);
        model::resetProgramState();
        calls.clear();
        board->clearRecord();
        setPref(1982, keepGood);
        judged(kKindRECT, false);
        judged(kKindBADM, true);
        endOfInspects(nullptr);
        EXPECT_TRUE(heard(keepGood ? "G-641" : "G-642"));
        EXPECT_FALSE(heard(keepGood ? "G-642" : "G-641"));
    }
}

TEST_F(EndOfBoardTest, InLineConveyorGetsTheResultAndTheOutWaitOnce) {
    openController("MMCB", 2);
    gMMCBHasPCBCheckSensor = 1;
    gVelkoraInlineType = 1;
    setPref(1290, 0x1);
    judged(kKindRECT, true);
    endOfInspects(nullptr);
    // The board goes to the put position (event 4 there); the handshake then signals the result,
    // the board's way out and the end, each with its in-line frame; the NG board's own step adds
    // no second event.
    const auto sentLines = heard();
    const std::vector<std::string> handshake = {"B02", "\x02NG", "\x02L", "O-7",
                                                "\x02"
                                                "EM"};
    ASSERT_GE(sentLines.size(), handshake.size());
    EXPECT_EQ(std::vector<std::string>(sentLines.end() - long(handshake.size()), sentLines.end()), handshake);
    EXPECT_EQ(std::count(sentLines.begin(), sentLines.end(), "O4"), 1);
    EXPECT_EQ(std::count(sentLines.begin(), sentLines.end(), "B02"), 1);
    // The board sensor was armed for the next board and read at the put position: no board left.
    EXPECT_EQ(gPCBCheckSensorOn, 2);
    EXPECT_EQ(count("loader message ''"), 1);
    EXPECT_EQ(starting("MES"), std::vector<std::string>{"MES 0"});
    // The board's way out (3) is placed between the handshake's own placements.
    EXPECT_EQ(starting("placement"),
              (std::vector<std::string>{"placement 7", "placement 3", "placement 4", "placement 8"}));
}

TEST_F(EndOfBoardTest, LineStopRaisesEventTwelveOnALineController) {
    openController("SDX", 3);
    tendencyLimit = true;
    judged(kKindRECT, true);
    endOfInspects(nullptr);
    EXPECT_EQ(alerts("NG number limit reached"), 1);
    EXPECT_TRUE(heard("G-652"));
    EXPECT_FALSE(heard("G-642"));
}

TEST_F(EndOfBoardTest, FirstSideOfAnABCheckSignalsNothing) {
    // The A/B continuous check is on (bit 1 of its preference word); side A is shown.
    prefs::write<UInt32>(kPrefABContinuousFlags, 2);
    openController("SDX", 1);
    judged(kKindRECT, true);
    endOfInspects(nullptr);
    EXPECT_TRUE(heard().empty());
    EXPECT_TRUE(starting("MES").empty());
    // The board is held (the stage does not move), and the banner waits 30 ticks over a black
    // field.
    EXPECT_EQ(gMyPosition, 0);
    EXPECT_EQ(starting("banner"), std::vector<std::string>{"banner 0 30 1"});
}

TEST_F(EndOfBoardTest, BoardWithoutBarcodeGetsItsOwnNumberOnSideA) {
    judged(kKindRECT, false);
    char computer[256] = {};
    GetComputerName(computer);
    char expected[16];
    std::snprintf(expected, sizeof expected, "%010u", Get_myHash(computer, "demo board"));
    endOfInspects(nullptr);
    EXPECT_EQ(std::string(gBarCodeNumberForCell), expected);
    EXPECT_EQ(starting("board barcode"),
              std::vector<std::string>{"board barcode " + std::string(expected) + " -1"});
    // The number went to the cell images and is not kept for the next board.
    EXPECT_EQ(barcode, "");

    model::resetProgramState();
    calls.clear();
    gSide = kSideB;
    judged(kKindRECT, false);
    endOfInspects(nullptr);
    EXPECT_TRUE(has("sheet cleared"));
    EXPECT_TRUE(starting("board barcode").empty());
}

// The automatic run waits while the board moves out when the preference asks for it, and its
// flag is back afterwards; side A of a program that keeps side A boards does not move.
TEST_F(EndOfBoardTest, PutMoveSuspendsTheAutomaticRun) {
    struct Case {
        SInt16 suspendPref;
        SInt16 sideAStays;
        bool moves;
        bool withDoor; // the move took the door machine's way
    } cases[] = {{1, 0, true, false}, {0, 0, true, true}, {1, 2, false, false}};
    ScopedValue<SInt32> flags{gMachineFlags, 0x40};
    openController("SDX", 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.suspendPref) + " " + std::to_string(c.sideAStays));
        model::resetProgramState();
        calls.clear();
        board->clearRecord();
        gMyPosition = 0;
        setPref(1962, c.suspendPref);
        setPref(1106, c.sideAStays);
        judged(kKindRECT, false);
        endOfInspects(nullptr);
        EXPECT_EQ(gMyPosition, c.moves ? 4 : 0) << "the board is at the put position";
        // Without the door the board goes out with the machine's event 10 (G-650).
        EXPECT_EQ(heard("G-650"), c.moves && !c.withDoor);
        EXPECT_EQ(gMachineFlags, 0x40);
    }
}

TEST_F(EndOfBoardTest, WhatFollowsTheBoard) {
    openController("SDX", 1);
    struct Case {
        bool ng;
        SInt16 contFlag;
        bool delayed;
        Boolean answer;
        bool rearmed;
    } cases[] = {
        {false, 0, false, true, false}, {true, 0, false, false, false}, {true, 0, true, true, false},
        {false, 2, false, true, true},  {true, 2, false, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.ng) + " " + std::to_string(c.contFlag) + " " +
                     std::to_string(c.delayed));
        model::resetProgramState();
        calls.clear();
        board->clearRecord();
        runContFlag = c.contFlag;
        gNeedDelayInspection = c.delayed;
        judged(kKindRECT, c.ng);
        EXPECT_EQ(endOfInspects(nullptr), c.answer);
        EXPECT_EQ(gNeedDelayInspection, 0) << "a delayed inspection is started once";
        EXPECT_EQ(has("armed"), c.rearmed);
        if (c.rearmed) {
            EXPECT_EQ(clearFinshed, 0);
        }
    }
}

TEST_F(EndOfBoardTest, InversionTestTurnsJudgedObjectsAround) {
    gCheckAllNGs = 1;
    openController("SDX", 1);
    OBJ** good = judged(kKindRECT, false);
    OBJ** bad = judged(kKindRECT, true);
    OBJ** mark = judged(kKindMKAW, false);
    (**bad).score = 12;
    endOfInspects(nullptr);
    EXPECT_TRUE((**good).flags & kEndNG);
    EXPECT_FALSE((**bad).flags & kEndNG);
    EXPECT_EQ((**bad).ngCode, 0);
    EXPECT_EQ(SInt32((**bad).score), 100);
    EXPECT_FALSE((**mark).flags & kEndNG);
    EXPECT_TRUE(heard("G-642"));
}

// The children of an NG pack are turned around with it.
TEST_F(EndOfBoardTest, InversionTestTurnsTheChildrenOfAnNGPack) {
    OBJ** stamp = nullptr;
    {
        SideScope stamps(kSideStamp);
        stamp = newObj();
        (**stamp).kind = kKindRECT;
        (**stamp).rect = Rect{0, 0, 10, 10};
        (**stamp).stampNo = 1;
        Handle text = NewHandleClear(6);
        std::memcpy(*text, "chip1", 5);
        (**stamp).dataHandle = HandleToId(text);
    }
    OBJ** pack = judged(kKindPACK, true);
    (**pack).rect = Rect{100, 100, 140, 140};
    auto* rec = reinterpret_cast<SymbolObjUni**>(NewHandleClear(pack::recordSize(2)));
    (**rec).head.type = SymbolObjTypeUniversal;
    (**rec).head.version = 1;
    pack::setCount(rec, 2);
    pack::setPackRect(rec, (**pack).rect);
    for (long i = 0; i < 2; ++i) {
        pack::setEntryFlags(rec, i, uni::kPackEntryMade);
        pack::setOffset(rec, i, double(10 * i), 0);
        pack::setStampNumber(rec, i, 1);
        pack::setStampName(rec, i, "chip1");
    }
    addUniversalHandleTypes(pack, reinterpret_cast<UniObj**>(rec));
    OBJ** ngChild = PrepareCopyobj(pack, 0, stamp);
    OBJ** goodChild = PrepareCopyobj(pack, 1, stamp);
    ASSERT_TRUE(ngChild && goodChild);
    (**ngChild).flags |= kEndNG;
    gCheckAllNGs = 1;
    endOfInspects(nullptr);
    EXPECT_FALSE((**ngChild).flags & kEndNG);
    EXPECT_TRUE((**goodChild).flags & kEndNG);
    // The pack takes its verdict from its children again when the board is counted.
    EXPECT_TRUE((**pack).flags & kEndNG);
}

} // namespace
} // namespace q7n::test
