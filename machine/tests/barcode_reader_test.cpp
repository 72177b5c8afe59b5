// The serial barcode reader against the simulated reader on a pseudo-terminal: codes collected
// over several polls, bytes after a CR kept for the next code, multi-block texts and their block
// codes, the line framing per settings word, bursts larger than the buffer, the reader's
// commands, and the read at an object's position on the simulated stage.

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "files/barcode_change.h"
#include "machine/barcode_reader.h"
#include "machine/loader_hooks.h"
#include "machine/roll_printer.h"
#include "machine/serial_driver.h"
#include "machine/serial_ports.h"
#include "machine/stage_moves.h"
#include "machine/tests/board_safety_fixture.h"
#include "machine/tests/serial_test_support.h"
#include "model/objects/edit_hooks.h"
#include "model/objects/obj_record.h"
#include "model/objects/tests/board_display_recorder.h"
#include "model/settings/prefers.h"
#include "platform/toolbox/memory.h"
#include "sim/barcode_sim.h"
#include "sim/stage_sim.h"
#include "tests/support/test_support.h"

namespace q7n::test {
namespace {

// What the reader told the layers above.
struct ReaderRecord {
    std::vector<std::string> printoutCodes; // SetRollPrinterBarCodeNumber
    std::vector<std::string> messages;      // drawMsg
    std::vector<std::pair<long, std::string>> blocks;
    // Holds only the blocks switched to ignored; a call that turns ignoring off leaves no entry.
    std::vector<short> skipped;
};

// The hooks keep references to `rec`, so it must outlive them. Tests clear it by assigning an
// empty record to the same object, which leaves those references valid.
void recordReader(ReaderRecord& rec, BoardDisplayRecorder& messageLine) {
    auto& h = machine::barcodeReaderHooks();
    h.SetRollPrinterBarCodeNumber = [&rec](std::string_view c) { rec.printoutCodes.emplace_back(c); };
    // Answers with the last code set, or an empty text when there is none, so the setter and the
    // getter behave like one stored number.
    h.GetRollPrinterBarCodeNumber = [&rec] {
        return rec.printoutCodes.empty() ? std::string() : rec.printoutCodes.back();
    };
    h.ignoreBlock = [&rec](short block, bool on) {
        if (on) rec.skipped.push_back(block);
    };
    machine::loaderHooks().addBlockBarCodeNumber = [&rec](std::string_view text, long block) {
        rec.blocks.emplace_back(block, std::string(text));
    };
    messageLine.onDrawMsg = [&rec](std::string_view t) { rec.messages.emplace_back(t); };
}

// The reader on the second port, opened through the terminal-interface driver.
class BarcodeReaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The driver, the reader and the printer keep their state in globals, so leftovers from an
        // earlier test, such as half a code or an open port, must go before the serial library is
        // started.
        machine::resetSerialDriverForTest();
        machine::resetBarcodeReaderForTest();
        machine::resetRollPrinterForTest();
        ASSERT_EQ(SerialFunc_Init(), 0);
        gIsSerialFuncLib = 1;
        gPreH = NewHandleClear(sizeof(Prefers));
        // Maps the device name to the simulator's pseudo-terminal. The path exists already,
        // because `reader` is a member and is built before SetUp runs.
        configurePorts({{"usbserial-FTBC0001", reader.slavePath()}});
        recordReader(rec, messageLine);
    }
    void TearDown() override {
        closePrinterPort();
        machine::resetBarcodeReaderForTest();
        machine::resetSerialDriverForTest();
        DisposeHandle(gPreH);
        gPreH = nullptr;
    }

    // Both words have to be written before setBarcodePort is called, since that call is what puts
    // them to use. The default of 0 for `serials` gives 9600 baud, no parity and 8 bits.
    void setMode(SInt32 mode, SInt32 serials = 0) {
        prefs::write<SInt32>(kPrefBarcodePort, mode);
        prefs::write<SInt32>(kPrefBarcodePort2, serials);
        setBarcodePort();
    }

    // Polls the reader as the idle step does until a code is complete (false after 2 s).
    bool pollCode() {
        // 400 rounds of 5 ms. The bytes cross a pseudo-terminal and may arrive late or in pieces,
        // so a single poll proves nothing either way.
        for (int i = 0; i < 400; ++i) {
            if (GetBarCodeFromSerialPort()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    // Polls until `count` bytes were collected without a code being completed.
    void pollUntilCollected(std::size_t count) {
        // The distance between the write pointer and the start of the buffer is the number of
        // bytes collected so far. Each poll must return false, as no CR has been sent yet.
        for (int i = 0; i < 400 && std::size_t(gBarCodeCodePtr - gBarCodeCode) < count; ++i) {
            EXPECT_FALSE(GetBarCodeFromSerialPort());
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_EQ(std::size_t(gBarCodeCodePtr - gBarCodeCode), count);
    }

    TempRoot root;
    sim::SimBarcodeReader reader;
    ReaderRecord rec;
    BoardDisplayRecorder messageLine;
    // Members are destroyed in reverse order, so the scopes below put the old hooks back before
    // `rec` and `messageLine`, which the installed hooks refer to, disappear.
    hooks::Hooks<machine::BarcodeReaderHooks>::Scoped readerHooks;
    hooks::Hooks<machine::LoaderHooks>::Scoped loaderScope;
    hooks::Hooks<model::ObjectEditHooks>::Scoped editScope;
};

TEST_F(BarcodeReaderTest, CodeSpreadOverPollsAndTheNextCodeAfterItsCR) {
    setMode(kBarCodeReaderOn);
    reader.send("ABC");
    // Waits until the three bytes are really in the buffer. Without it both sends could be read in
    // one poll, and the test would no longer cover a code spread over several.
    pollUntilCollected(3);
    reader.send("123\r");
    ASSERT_TRUE(pollCode());
    EXPECT_EQ(rec.printoutCodes, (std::vector<std::string>{"ABC123"}));
    EXPECT_EQ(rec.messages, (std::vector<std::string>{"ABC123"}));

    // Two codes in one burst, and the start of a third: each is taken in turn, nothing is lost.
    reader.send("ONE\rTWO\rTH");
    ASSERT_TRUE(pollCode());
    ASSERT_TRUE(pollCode());
    // The "TH" of the earlier burst has no CR, so it has to stay in the buffer until this arrives;
    // the result must be THREE and not REE.
    reader.send("REE\r");
    ASSERT_TRUE(pollCode());
    EXPECT_EQ(rec.printoutCodes, (std::vector<std::string>{"ABC123", "ONE", "TWO", "THREE"}));
    EXPECT_FALSE(hasMultiBarcode());
}

struct MultiBlockCase {
    const char* text;
    const char* boardCode;
    bool stored; // a multi-block text, kept for the block codes
    std::vector<std::pair<long, std::string>> blocks;
    std::vector<short> skipped;
};

TEST_F(BarcodeReaderTest, MultiBlockTextsGiveTheBoardCodeAndTheBlockCodes) {
    // The fields after "P," count as blocks from 1, and the first is also the board's code.
    // "P,BRD1,EMPTY,BRD3" gives codes to blocks 1 and 3 and has block 2 ignored. An empty field,
    // as in "P,,X", is an empty code and not a skipped block. One field after the P is not enough:
    // "P,BRD1" stays an ordinary code, comma included. A trailing comma adds no further block.
    const MultiBlockCase cases[] = {
        {"P,BRD1,EMPTY,BRD3", "BRD1", true, {{1, "BRD1"}, {3, "BRD3"}}, {2}},
        {"P,,X", "", true, {{1, ""}, {2, "X"}}, {}},
        {"P,BRD1", "P,BRD1", false, {}, {}},
        {"P,A,B,", "A", true, {{1, "A"}, {2, "B"}}, {}},
    };
    setMode(kBarCodeReaderOn | kBarCodeMultiBlock);
    for (const MultiBlockCase& c : cases) {
        SCOPED_TRACE(c.text);
        // Starts each case with an empty record, since the comparisons below cover the whole
        // lists.
        rec = {};
        reader.send(std::string(c.text) + "\r");
        ASSERT_TRUE(pollCode());
        EXPECT_EQ(rec.printoutCodes, (std::vector<std::string>{c.boardCode}));
        EXPECT_EQ(hasMultiBarcode(), c.stored);
        // Hands the stored text out block by block and uses it up, so hasMultiBarcode is false
        // afterwards. For the ordinary code there is nothing stored and the call must leave no
        // blocks.
        addMultiBlockBarcode();
        EXPECT_EQ(rec.blocks, c.blocks);
        EXPECT_EQ(rec.skipped, c.skipped);
        EXPECT_FALSE(hasMultiBarcode());
    }

    // Outside multi-block mode a text with commas is one code and nothing is stored.
    setMode(kBarCodeReaderOn);
    char code[256];
    // False means that the text is not a multi-block one; the code is still copied out whole, so a
    // caller can use the buffer in both cases.
    EXPECT_FALSE(getBarcodeFromBuffer("P,BRD1,EMPTY,BRD3", code));
    EXPECT_STREQ(code, "P,BRD1,EMPTY,BRD3");
    setMultiBarcode("P,BRD1,X");
    EXPECT_FALSE(hasMultiBarcode());
}

TEST_F(BarcodeReaderTest, StoredMultiBlockTextBecomesThePrintoutCode) {
    setMode(kBarCodeReaderOn | kBarCodeMultiBlock);
    // An older code is put in first, to show that the board code from the stored text replaces it.
    rec.printoutCodes = {"OLD"};
    setMultiBarcodeToBuffer("P,PANEL7,B2");
    EXPECT_EQ(setRollPrinterBarcodeNumber_multiBarcode(), "PANEL7");
    clearMultiBarcode();
    // The stored text is gone now, so PANEL7 can only come from the printout code that the call
    // before has set.
    EXPECT_EQ(setRollPrinterBarcodeNumber_multiBarcode(), "PANEL7");
    EXPECT_FALSE(hasMultiBarcode());
}

TEST_F(BarcodeReaderTest, MultiBlockBufferKeepsAtMost1023Characters) {
    // 1023 is the longest text that fits whole, 1024 the first that loses a character, and 3000 is
    // far beyond. The text must be cut at the end, not refused.
    for (std::size_t length : {std::size_t(1023), std::size_t(1024), std::size_t(3000)}) {
        const std::string text(length, 'Z');
        setMultiBarcodeToBuffer(text.c_str());
        EXPECT_EQ(std::string(getMultiBarcodeBuffer()), text.substr(0, 1023)) << length;
    }
    // The buffer is global, so the last long text is removed before another test can meet it.
    clearMultiBarcode();
}

TEST(BarcodeFramingTest, RateParityAndSizeFromTheSettingsWord) {
    struct Row {
        SInt32 word;
        long rate;
        char parity;
        short bits;
    };
    // Bit 0x1 opens the faster rates; without it the line stays at 9600 even with 0x200 set. Among
    // the rate bits the highest wins: 0x2A0 is 0x200, 0x80 and 0x20 together and gives 115200, as
    // 0x200 does alone. For parity 0x2 means odd and 0x4 even, and with both set odd wins. Bit 0x8
    // gives 7 data bits.
    const Row rows[] = {
        {0x0, 9600, 'n', 8},           {0x200, 9600, 'n', 8},         {0x1, 19200, 'n', 8},
        {0x1 | 0x20, 28800, 'n', 8},   {0x1 | 0x40, 38400, 'n', 8},   {0x1 | 0x80, 56000, 'n', 8},
        {0x1 | 0x100, 57600, 'n', 8},  {0x1 | 0x200, 115200, 'n', 8}, {0x1 | 0x400, 230400, 'n', 8},
        {0x1 | 0x600, 230400, 'n', 8}, {0x1 | 0x2A0, 115200, 'n', 8}, {0x1 | 0x2, 19200, 'o', 8},
        {0x4, 9600, 'e', 8},           {0x6, 9600, 'o', 8},           {0x8 | 0x4, 9600, 'e', 7},
    };
    for (const Row& r : rows) {
        const machine::BarCodeFraming f = machine::barCodeFramingOf(r.word);
        EXPECT_EQ(f.rate, r.rate) << std::hex << r.word;
        EXPECT_EQ(f.parity, r.parity) << std::hex << r.word;
        EXPECT_EQ(f.dataBits, r.bits) << std::hex << r.word;
    }
}

TEST_F(BarcodeReaderTest, OpenedLineHasTheSettingsFraming) {
    setMode(kBarCodeReaderOn, 0x1 | 0x200);
    ASSERT_NE(OpenBarCodePort(), 0);
    EXPECT_EQ(OpenBarCodePort(), 0); // already open
    // Opens the same terminal a second time just to read its settings. They belong to the terminal
    // and not to one descriptor, so this shows what OpenBarCodePort has set. O_NOCTTY keeps it
    // from becoming the test's controlling terminal.
    const int fd = ::open(reader.slavePath().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    termios t{};
    ASSERT_EQ(::tcgetattr(fd, &t), 0);
    ::close(fd);
    EXPECT_EQ(cfgetispeed(&t), speed_t(B115200));
    EXPECT_EQ(cfgetospeed(&t), speed_t(B115200));
    EXPECT_EQ(t.c_cflag & CSIZE, tcflag_t(CS8));
    // No parity and, with CSTOPB off, one stop bit. IXON below means that the line obeys XOFF and
    // XON from the reader.
    EXPECT_EQ(t.c_cflag & PARENB, 0u);
    EXPECT_EQ(t.c_cflag & CSTOPB, 0u);
    EXPECT_NE(t.c_iflag & IXON, 0u);
}

TEST_F(BarcodeReaderTest, BurstLargerThanTheBufferStaysInside) {
    for (SInt32 mode : {kBarCodeReaderOn, kBarCodeReaderOn | kBarCodeMultiBlock}) {
        SCOPED_TRACE(mode);
        rec = {};
        setMode(mode);
        std::string burst;
        // The repeating alphabet makes the later search meaningful: a code with characters lost in
        // its middle would break the letter order and not be found in the burst, unless the gap
        // were a multiple of 26.
        for (int i = 0; i < 5000; ++i) burst += char('a' + i % 26);
        reader.send(burst + "\r");
        ASSERT_TRUE(pollCode());
        // The write pointer must lie inside the buffer after about five thousand bytes without a
        // CR, in both modes.
        EXPECT_GE(gBarCodeCodePtr, gBarCodeCode);
        EXPECT_LT(gBarCodeCodePtr, gBarCodeCode + kBarCodeBufferSize);
        ASSERT_EQ(rec.printoutCodes.size(), 1u);
        // The code is the tail of what came, cut to the code's room.
        const std::string& code = rec.printoutCodes[0];
        EXPECT_FALSE(code.empty());
        EXPECT_LE(code.size(), 255u);
        EXPECT_TRUE(burst.find(code) != std::string::npos);
        // Closes the line, so the second mode starts with a newly opened one.
        closePrinterPort();
    }
}

TEST_F(BarcodeReaderTest, CommandsAndTheUnusedReader) {
    // No reader in use: nothing opens, nothing is sent.
    setMode(0);
    EXPECT_EQ(OpenBarCodePort(), 0);
    // The beam call returns 0 here and also when a command is sent, so its result does not tell
    // the cases apart. The list of commands the simulator received does that further down.
    EXPECT_EQ(BarCodeBeam(1), 0);
    EXPECT_FALSE(GetBarCodeFromSerialPort());
    EXPECT_EQ(isBarcodeSerialIn(), 0);
    EXPECT_EQ(gfNum2, 0);

    setMode(kBarCodeReaderOn);
    EXPECT_EQ(BarCodeBeam(1), 0);
    EXPECT_EQ(BarCodeBeam(0), 0);
    // The simulator receives on its own time, so the test waits up to 2 seconds for both commands
    // before comparing them.
    for (int i = 0; i < 400 && reader.commands().size() < 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(reader.commands(), (std::vector<std::string>{"TEST1\r", "QUIT\r"}));
    EXPECT_FALSE(reader.beamOn());

    reader.send("JUNK");
    // isBarcodeSerialIn counts the waiting bytes without taking them, which is why all four are
    // still there for the clean-up to drop and report.
    for (int i = 0; i < 400 && isBarcodeSerialIn() < 4; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(CleanUpBarcodeSerialBuffer(), 4);
    EXPECT_EQ(isBarcodeSerialIn(), 0);
}

TEST_F(BarcodeReaderTest, SettingsChangeReopensWithTheNewFraming) {
    setMode(kBarCodeReaderOn, 0x0);
    ASSERT_NE(OpenBarCodePort(), 0);
    prefs::write<SInt32>(kPrefBarcodePort2, 0x1 | 0x40);
    // The call returns the new settings word as a char: 0x1 and 0x40 make 0x41, the setting for
    // 38400 baud.
    EXPECT_EQ(updateBarcodePort(), char(0x41));
    // The update closes the line and does not reopen it, so the next OpenBarCodePort has to open
    // it anew and returns non-zero.
    EXPECT_EQ(gfNum2, 0);
    ASSERT_NE(OpenBarCodePort(), 0); // the same device is found again
    reader.send("AFTER\r");
    ASSERT_TRUE(pollCode());
    EXPECT_EQ(rec.printoutCodes.back(), "AFTER");
}

// The read at an object: the controller board with its stage on one simulated line, the reader
// on the second.
class BarcodeAtObjectTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetControllerLineState();
        resetSafetyState();
        machine::resetSerialDriverForTest();
        machine::resetBarcodeReaderForTest();
        gPreH = NewHandleClear(sizeof(Prefers));
        prefs::write<SInt32>(kPrefStageTravelX, 45000);
        prefs::write<SInt32>(kPrefStageTravelY, 40000);
        configurePorts(
            {{"usbserial-FXLINEUP", board.slavePath()}, {"usbserial-FTBC0001", reader.slavePath()}});
        for (const char* query : {"/@08=5", "/@08=6", "/@08=7", "/@18=4"})
            board.addCommand(
                query,
                [](std::string_view) {
                    return sim::Answer{{"(0)"}, true};
                },
                true);
        // Answers each alert with 1 at once and notes its message, so that a warning cannot hold
        // up a test that nobody attends.
        hooks::Hooks<ui::AlertHooks>::get().runModal = [this](const ui::AlertPanel& p, ui::ModalSession&) {
            alerts.push_back(p.message);
            return 1;
        };
        // The controller's line is opened only now, after the port names are mapped and the
        // scripted answers are in place, so that the simulator can answer from the first query on.
        ASSERT_EQ(newModemPort(kModemBufferSize, 0), 0);
        gIsUSBSerial = 0;
        gContType = 2;
        recordReader(rec, messageLine);
        // The serial reader is the board barcode's source (mode bit 0, no keyboard reader), as the
        // application registers it.
        hooks::Hooks<files::BarcodeInputHooks>::get().readSerialBarcode = [] {
            return GetBarCodeFromSerialPort();
        };
        hooks::Hooks<files::BarcodeInputHooks>::get().boardBarcode = [this] {
            return rec.printoutCodes.empty() ? std::string() : rec.printoutCodes.back();
        };
    }
    void TearDown() override {
        // Both lines are closed before the driver and the controller state are reset, and the
        // Prefers handle is freed last.
        closePrinterPort();
        CloseModemPort();
        machine::resetBarcodeReaderForTest();
        machine::resetSerialDriverForTest();
        resetControllerLineState();
        resetSafetyState();
        gContType = 0;
        DisposeHandle(gPreH);
        gPreH = nullptr;
    }

    TempRoot root;
    // Must stand before `stage`, which is built on it and is therefore destroyed first.
    sim::MachineSimulator board{*sim::findBoardProfile("MMCB")};
    sim::SimStage stage{board, sim::StagePoint{45000, 0}};
    sim::SimBarcodeReader reader;
    ReaderRecord rec;
    BoardDisplayRecorder messageLine;
    std::vector<std::string> alerts;
    hooks::Hooks<ui::AlertHooks>::Scoped alertScope;
    hooks::Hooks<machine::BarcodeReaderHooks>::Scoped readerHooks;
    hooks::Hooks<machine::LoaderHooks>::Scoped loaderScope;
    hooks::Hooks<model::ObjectEditHooks>::Scoped editScope;
    hooks::Hooks<files::BarcodeInputHooks>::Scoped inputScope;
};

TEST_F(BarcodeAtObjectTest, ReadsAtTheObjectPlusTheSignedOffsetHalves) {
    prefs::write<SInt32>(kPrefBarcodePort, kBarCodeReaderOn | kBarCodeOnHead);
    // X +300, Y -200 (the low half as a signed value).
    prefs::write<SInt32>(kPrefBarcodeReaderOffset, SInt32((UInt32(300) << 16) | UInt16(SInt16(-200))));
    setBarcodePort();
    OBJ** object = obj::asObj(NewHandleClear(kObjBaseSize));
    obj::set<SInt32>(object, kObjMoveX, 1000);
    obj::set<SInt32>(object, kObjMoveY, 2000);
    // One code is queued for two reads, so the second read below finds the reader with nothing to
    // send.
    reader.queueCode("PCB42");

    EXPECT_TRUE(ReadBarCode(object));
    const std::vector<sim::StageMove> moves = stage.moves();
    ASSERT_EQ(moves.size(), 1u);
    // The target is the object plus the offset: 1000 + 300 = 1300 and 2000 - 200 = 1800. X is sent
    // measured from the far end of the 45000 travel, so the command reads J43700,1800.
    EXPECT_EQ(moves[0].command, "J" + std::to_string(45000 - 1300) + ",1800");
    EXPECT_EQ(reader.commands(), (std::vector<std::string>{"LON\r"}));
    // The empty first entry shows that the old code is cleared before the read, so a failed read
    // cannot leave an earlier board's code in place.
    EXPECT_EQ(rec.printoutCodes, (std::vector<std::string>{"", "PCB42"}));

    // No code within the wait: false, and no QUIT is sent.
    EXPECT_FALSE(ReadBarCode(object));
    EXPECT_EQ(reader.commands(), (std::vector<std::string>{"LON\r", "LON\r"}));
    // The object was made by the test and is not taken over by ReadBarCode, so it is freed here.
    DisposeHandle(obj::asHandle(object));
}

} // namespace
} // namespace q7n::test
