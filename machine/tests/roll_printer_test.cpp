// The roll printer against the simulated printer on a pseudo-terminal: Japanese text in the
// printer's two-byte mode, appending while a print runs, the hold, the USB mini printer, the
// barcode reader owning the port, the network thread stepped with the turns, and a print thread
// that cannot start.

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "machine/barcode_reader.h"
#include "machine/capture_serial_channel.h"
#include "machine/roll_printer.h"
#include "machine/serial_driver.h"
#include "machine/serial_ports.h"
#include "machine/tests/serial_test_support.h"
#include "platform/services/cooperative_threads.h"
#include "platform/system/alert_hook.h"
#include "sim/printer_sim.h"
#include "tests/support/test_support.h"

namespace q7n::test {
namespace {

constexpr char kEscK[] = "\x1B"
                         "K";
constexpr char kEscH[] = "\x1B"
                         "H";

// Runs the idle step's printer turns until the print thread has ended (false after 5 s).
bool printToEnd() {
    for (int i = 0; i < 100000; ++i) {
        if (!RollPrintingThread()) return true;
    }
    return false;
}

class RollPrinterTest : public ::testing::Test {
protected:
    void SetUp() override {
        machine::resetSerialDriverForTest();
        machine::resetBarcodeReaderForTest();
        machine::resetRollPrinterForTest();
        hooks::Hooks<ui::AlertHooks>::get().runModal = [this](const ui::AlertPanel& p, ui::ModalSession&) {
            alerts.push_back(p.message);
            return 1;
        };
    }
    void TearDown() override {
        disposeThread(&gLAN_Thread);
        machine::resetRollPrinterForTest();
        closePrinterPort();
        machine::resetBarcodeReaderForTest();
        machine::resetSerialDriverForTest();
    }
    // The printer on the terminal-interface driver.
    void onDriver() {
        ASSERT_EQ(SerialFunc_Init(), 0);
        gIsSerialFuncLib = 1;
        configurePorts({{"usbserial-FTPR0001", printer.slavePath()}});
    }

    TempRoot root;
    sim::SimPrinter printer;
    std::vector<std::string> alerts;
    hooks::Hooks<ui::AlertHooks>::Scoped alertScope;
    hooks::Hooks<machine::RollPrinterHooks>::Scoped printerHooks;
};

TEST(ShiftJISTest, PairsConvertBothWays) {
    struct Row {
        const char* sjis;
        unsigned short jis;
    };
    const Row rows[] = {
        {"\x82\x60", 0x2341}, // full-width A
        {"\x82\x61", 0x2342}, // full-width B
        {"\x88\x9F", 0x3021}, // first level-1 kanji
        {"\x98\x9F", 0x5021}, // first level-2 kanji
        {"\xE0\x40", 0x5F21}, // a level-2 kanji with a lead byte from 0xE0
        {"\xEA\xA4", 0x7426}, // the last level-2 kanji
        {"\x81\x40", 0x2121}, // ideographic space
    };
    for (const Row& r : rows) {
        EXPECT_EQ(sjis2jis(r.sjis), r.jis) << std::hex << r.jis;
        const char pair[2] = {char(r.jis >> 8), char(r.jis & 0xFF)};
        const unsigned short back = jis2sjis(pair);
        EXPECT_EQ(char(back >> 8), r.sjis[0]) << std::hex << r.jis;
        EXPECT_EQ(char(back & 0xFF), r.sjis[1]) << std::hex << r.jis;
    }
    for (int c = 0; c < 256; ++c) {
        const bool lead = (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
        EXPECT_EQ(machine::isShiftJISLead(static_cast<unsigned char>(c)), lead) << c;
    }
}

TEST_F(RollPrinterTest, JapaneseGoesOutInTwoByteModeAndASecondPrintAppends) {
    onDriver();
    // "ＡＢ" and a level-2 kanji in Shift_JIS, then a half-width katakana.
    const std::string first = "\x82\x60\x82\x61\xE0\x40"
                              "x\xB1";
    ASSERT_TRUE(doPrintOutPortB(first.c_str()));
    EXPECT_EQ(nowRollPrintting, 1);
    EXPECT_NE(gfNum2, 0);
    EXPECT_EQ(gAlreadyPrinterOpen, 1);
    RollPrintingThread();
    ASSERT_TRUE(nowRollPrintting);
    EXPECT_TRUE(doPrintOutPortB("OK\r"));
    EXPECT_EQ(q7n::threads::threadCount(), 1u); // no second thread
    ASSERT_TRUE(printToEnd());
    EXPECT_EQ(q7n::threads::threadCount(), 0u);

    const std::string want = std::string(kEscK) + "\x23\x41" + kEscH + kEscK + "\x23\x42" + kEscH + kEscK +
                             "\x5F\x21" + kEscH + "x\xB1" + "OK\r";
    ASSERT_TRUE(printer.waitForBytes(want.size(), std::chrono::seconds(2)));
    EXPECT_EQ(printer.received(), want);

    // A print after the end replaces the buffer; a lead byte with nothing after it goes alone.
    ASSERT_TRUE(doPrintOutPortB("NEXT\x82"));
    ASSERT_TRUE(printToEnd());
    ASSERT_TRUE(printer.waitForBytes(want.size() + 5, std::chrono::seconds(2)));
    EXPECT_EQ(printer.received(), want + "NEXT\x82");
    EXPECT_TRUE(alerts.empty());
}

// The LAN link's network thread runs on the printer's turns: once in a turn without a print, and
// once more with the print thread while a print runs, which still goes out whole.
TEST_F(RollPrinterTest, NetworkThreadIsSteppedWithEachTurn) {
    int steps = 0;
    ASSERT_EQ(newThread(
                  &gLAN_Thread,
                  [](void* n) -> void* {
                      ++*static_cast<int*>(n);
                      return n;
                  },
                  &steps),
              0);
    EXPECT_FALSE(RollPrintingThread());
    EXPECT_EQ(steps, 1);
    onDriver();
    ASSERT_TRUE(doPrintOutPortB("LAN"));
    EXPECT_TRUE(RollPrintingThread());
    EXPECT_EQ(steps, 3);
    ASSERT_TRUE(printToEnd());
    ASSERT_TRUE(printer.waitForBytes(3, std::chrono::seconds(2)));
    EXPECT_EQ(printer.received(), "LAN");
}

TEST_F(RollPrinterTest, FullBufferRefusesTheNewText) {
    onDriver();
    const std::string big(3000, 'a');
    ASSERT_TRUE(doPrintOutPortB(big.c_str()));
    EXPECT_FALSE(doPrintOutPortB(std::string(1096, 'b').c_str()));
    EXPECT_EQ(alerts, (std::vector<std::string>{"Printer buffer full!"}));
    EXPECT_TRUE(doPrintOutPortB(std::string(1095, 'c').c_str()));
    ASSERT_TRUE(printToEnd());
    ASSERT_TRUE(printer.waitForBytes(4095, std::chrono::seconds(5)));
    EXPECT_EQ(printer.received(), big + std::string(1095, 'c'));
}

TEST_F(RollPrinterTest, WhoGetsTheText) {
    onDriver();
    // The USB mini printer takes it: the serial port is never opened.
    std::vector<std::string> usb;
    machine::rollPrinterHooks().printUSBminPrinter = [&usb](const char* t) {
        usb.emplace_back(t);
        return true;
    };
    EXPECT_TRUE(doPrintOutPortB("USB"));
    EXPECT_EQ(usb, (std::vector<std::string>{"USB"}));
    EXPECT_EQ(gfNum2, 0);
    machine::rollPrinterHooks().printUSBminPrinter = [](const char*) { return false; };

    // The serial barcode reader owns the second port (mode bits 0 set, 3 clear).
    gBarCodeMode = kBarCodeReaderOn;
    EXPECT_FALSE(doPrintOutPortB("NO"));
    EXPECT_EQ(gfNum2, 0);
    // With its code arriving by another route the port is the printer's.
    gBarCodeMode = kBarCodeReaderOn | kBarCodeOtherRoute;
    EXPECT_TRUE(doPrintOutPortB("YES"));
    ASSERT_TRUE(printToEnd());
    ASSERT_TRUE(printer.waitForBytes(3, std::chrono::seconds(2)));
    EXPECT_EQ(printer.received(), "YES");
    EXPECT_TRUE(closePrinterPort());
    EXPECT_FALSE(closePrinterPort());
}

TEST_F(RollPrinterTest, ThreadThatCannotStartIsAFailure) {
    onDriver();
    machine::setRollPrintEntryForTest(nullptr);
    EXPECT_FALSE(doPrintOutPortB("LOST"));
    EXPECT_EQ(nowRollPrintting, 0);
    ASSERT_FALSE(alerts.empty());
    EXPECT_EQ(alerts.back(), "NewThread Error");
}

// The printer on the capture board's channel, whose status word carries the hold: the channel's
// double passes the bytes to the simulated printer and answers the status query from its hold.
TEST_F(RollPrinterTest, HoldStopsOutputWithoutLosingBytes) {
    int fd = -1;
    auto& ch = hooks::Hooks<machine::CaptureSerialHooks>::get();
    hooks::Hooks<machine::CaptureSerialHooks>::Scoped channelScope;
    ch.componentOpen = [] { return true; };
    ch.call = [&](short code, void* pointer, short words[4]) {
        switch (code) {
        case machine::kCaptureSerialLookUp: // a Keyspan adapter
            words[1] = 0;
            words[3] = (words[3] == 0x06CD) ? 0x0100 : 0;
            break;
        case machine::kCaptureSerialOpen:
            fd = ::open(printer.slavePath().c_str(), O_RDWR | O_NOCTTY);
            words[1] = 0;
            words[3] = 5;
            break;
        case machine::kCaptureSerialWrite: {
            const ssize_t n = ::write(fd, pointer, std::size_t(words[3]));
            words[1] = short(n);
            break;
        }
        case machine::kCaptureSerialStatus:
            words[1] = printer.holding() ? 0 : 0x20;
            break;
        case machine::kCaptureSerialClose:
            if (fd >= 0) ::close(fd);
            fd = -1;
            break;
        default:
            break;
        }
    };
    ASSERT_TRUE(doPrintOutPortB("HOLD ME"));
    EXPECT_EQ(gfNum2, 5);
    for (int i = 0; i < 6; ++i) RollPrintingThread(); // three bytes
    ASSERT_TRUE(printer.waitForBytes(3, std::chrono::seconds(2)));
    printer.setHold(true);
    const std::size_t before = printer.received().size();
    for (int i = 0; i < 200; ++i) EXPECT_TRUE(RollPrintingThread());
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(printer.received().size(), before);
    printer.setHold(false);
    ASSERT_TRUE(printToEnd());
    ASSERT_TRUE(printer.waitForBytes(7, std::chrono::seconds(2)));
    EXPECT_EQ(printer.received(), "HOLD ME");

    // A printer holding the line when a print starts: the note, nothing queued.
    printer.setHold(true);
    EXPECT_FALSE(doPrintOutPortB("LATER"));
    EXPECT_EQ(nowRollPrintting, 0);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_NE(alerts[0].find("roll printer is not ready"), std::string::npos) << alerts[0];
    EXPECT_TRUE(closePrinterPort());
    EXPECT_EQ(fd, -1);
}

} // namespace
} // namespace q7n::test
