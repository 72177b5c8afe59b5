// The serial port layer over pseudo-terminals listed as configured pairs or found in a fake sysfs
// tree, and over a scripted capture-board channel: which port each kind gets, the open budget,
// bit-rate codes with the VER exchange, re-boot, line status and the channel's adapter look-up.

#include <termios.h>

#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "machine/capture_serial_channel.h"
#include "machine/serial_driver.h"
#include "machine/serial_ports.h"
#include "machine/tests/serial_test_support.h"
#include "platform/log/debug_log.h"
#include "platform/system/alert_hook.h"
#include "tests/support/test_support.h"

namespace {

using q7n::test::PtyPair;

constexpr OSType kFtdi = FOUR_CHAR_CODE("ftdi");
constexpr OSType kKys0 = FOUR_CHAR_CODE("kys0");
constexpr OSType kKys1 = FOUR_CHAR_CODE("kys1");
constexpr OSType kUart = FOUR_CHAR_CODE("UART");
constexpr OSType kPusa = FOUR_CHAR_CODE("PUSA");

// The layer on the terminal-interface driver, time on a fake clock, alerts recorded.
class SerialPortsTest : public ::testing::Test {
protected:
    void SetUp() override {
        Debug_Close();
        q7n::machine::resetSerialDriverForTest();
        ASSERT_EQ(SerialFunc_Init(), 0);
        gIsSerialFuncLib = 1;
        q7n::hooks::Hooks<q7n::ui::AlertHooks>::get().runModal = [this](const q7n::ui::AlertPanel& p,
                                                                        q7n::ui::ModalSession&) {
            alerts.push_back(p.message);
            return 1;
        };
    }
    void TearDown() override {
        q7n::machine::resetSerialDriverForTest();
        Debug_Close();
    }

    // Configures one pseudo-terminal per name, in list order.
    void configure(const std::vector<std::string>& names) {
        std::vector<q7n::machine::SerialPortEntry> entries;
        for (const auto& n : names) {
            ptys[n] = std::make_unique<PtyPair>();
            entries.push_back({n, ptys[n]->path()});
        }
        q7n::test::configurePorts(entries);
    }

    // The configured name whose line a port reaches ("" when none): a byte written to the port
    // arrives at exactly that name's far end.
    std::string reached(short port) {
        if (port == 0) return "";
        long len = 1;
        unsigned char mark = '#';
        if (writeRS(port, &len, &mark) != 0) return "?write failed";
        std::string found;
        for (int tries = 0; tries < 200 && found.empty(); ++tries) {
            for (auto& [name, pty] : ptys) {
                if (pty->receiveNow() == "#") found += name;
            }
            if (found.empty()) usleep(5000);
        }
        return found;
    }

    std::string readLog() {
        Debug_Close();
        std::ifstream in(root.path() / "Library/Logs/LogQ7N.log", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    q7n::test::TempRoot root;
    q7n::test::FakeClock clock;
    q7n::test::ScopedListingRoots noDevices{{root.path() / "no-sysfs", root.path() / "no-dev"}};
    q7n::hooks::Hooks<q7n::ui::AlertHooks>::Scoped alertScope;
    std::map<std::string, std::unique_ptr<PtyPair>> ptys;
    std::vector<std::string> alerts;
};

struct PortOpen {
    short kind;
    std::string gets; // the configured name reached; "" for no port
    OSType type;      // gUSBSerialType afterwards
    OSType generic;   // gIsUSBSerial afterwards
};

struct PortCase {
    const char* what;
    std::vector<std::string> ports; // configured names, in list order
    std::vector<PortOpen> opens;
};

TEST_F(SerialPortsTest, EachKindGetsItsPort) {
    const PortCase cases[] = {
        {"two FTDI adapters: controller first, printer next",
         {"usbserial-FTAAAA01", "usbserial-FTBBBB02"},
         {{1, "usbserial-FTAAAA01", kFtdi, 0}, {0, "usbserial-FTBBBB02", kFtdi, 0}, {1, "", 0, 0}}},
        {"an A-serial adapter only under the last pattern",
         {"usbserial-A901XYZ"},
         {{1, "usbserial-A901XYZ", kPusa, kPusa}}},
        {"an A-serial adapter after an FT one",
         {"usbserial-A901XYZ", "usbserial-FTGT01BE"},
         {{1, "usbserial-FTGT01BE", kFtdi, 0}, {0, "usbserial-A901XYZ", kPusa, kPusa}}},
        {"dual-port adapter, second port opened first",
         {"USA28X102P1.1", "USA28X102P2.2"},
         {{0, "USA28X102P1.1", kKys1, 0}, {1, "USA28X102P2.2", kKys1, 0}}},
        {"dual-port adapter, controller first",
         {"USA28X102P1.1", "USA28X102P2.2"},
         {{1, "USA28X102P2.2", kKys1, 0}, {0, "USA28X102P1.1", kKys1, 0}, {0, "", 0, 0}}},
        {"the patterns' order beats the list's order",
         {"SLAB_USBtoUART", "usbserial", "usbserial-FXLINEUP"},
         {{1, "usbserial-FXLINEUP", kFtdi, kFtdi},
          {0, "SLAB_USBtoUART", kUart, kUart},
          {0, "usbserial", kPusa, kPusa}}},
        {"a generic adapter of any other name", {"FTB5QTOG"}, {{0, "FTB5QTOG", kFtdi, kFtdi}}},
        {"no adapter of the machine", {"usbmodem7543", "ttyS0"}, {{1, "", 0, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        q7n::machine::resetSerialDriverForTest();
        ASSERT_EQ(SerialFunc_Init(), 0);
        gIsSerialFuncLib = 1;
        ptys.clear();
        configure(c.ports);
        for (const auto& o : c.opens) {
            SCOPED_TRACE(testing::Message() << "kind " << o.kind << " -> " << o.gets);
            const short port = openRS(o.kind, 0, 0);
            EXPECT_EQ(port == 0, o.gets.empty());
            EXPECT_EQ(reached(port), o.gets);
            EXPECT_EQ(gUSBSerialType, o.type);
            EXPECT_EQ(gIsUSBSerial, o.generic);
            if (port != 0) {
                EXPECT_EQ(rsOpenFlag, port);
            }
        }
        EXPECT_TRUE(alerts.empty());
    }
}

// A dual-port adapter's controller port is set to 9600 bit/s with XON/XOFF at once.
TEST_F(SerialPortsTest, DualPortControllerGetsItsFramingAtOnce) {
    configure({"USA28X102P2.2"});
    ASSERT_NE(openRS(1, 0, 0), 0);
    termios t{};
    ASSERT_EQ(tcgetattr(ptys["USA28X102P2.2"]->slave(), &t), 0);
    EXPECT_EQ(cfgetospeed(&t), speed_t(B9600));
    EXPECT_EQ(t.c_iflag & (IXON | IXOFF), tcflag_t(IXON | IXOFF));
}

// Two FTDI-type adapters found in sysfs: the controller takes the first, the printer the next.
TEST_F(SerialPortsTest, TwoAdaptersFromSysfs) {
    q7n::test::FakeSysfs sys(root.path() / "sys");
    PtyPair first, second;
    sys.addUsb("ttyUSB0", "0403", "FTGT01BE", "1-1");
    sys.addUsb("ttyUSB1", "0403", "FTXQ77AB", "1-2");
    sys.linkDevice("ttyUSB0", first.path());
    sys.linkDevice("ttyUSB1", second.path());
    q7n::test::ScopedListingRoots roots(sys.roots());

    gfNum = openRS(1, 0, 0);
    gfNum2 = openRS(0, 0, 0);
    ASSERT_NE(gfNum, 0);
    ASSERT_NE(gfNum2, 0);
    EXPECT_TRUE(prStr(short(gfNum), reinterpret_cast<unsigned char*>(const_cast<char*>("C")), 1));
    EXPECT_TRUE(prChr(gfNum2, 'P'));
    EXPECT_EQ(first.receive(1), "C");
    EXPECT_EQ(second.receive(1), "P");
    EXPECT_EQ(q7n::fromPascal(gPortNameList[0]), "usbserial-FTGT01BE");
    EXPECT_EQ(q7n::fromPascal(gPortNameList[1]), "usbserial-FTXQ77AB");
    EXPECT_EQ(gPortNum, 2);
}

// Eleven opens go ahead from the start; the twelfth answers 0 without touching a device.
TEST_F(SerialPortsTest, TwelfthOpenReturnsZero) {
    configure({"usbserial-FTAAAA01"});
    for (int i = 1; i <= 11; ++i) {
        SCOPED_TRACE(i);
        const short port = openRS(1, 0, 0);
        ASSERT_NE(port, 0);
        closeRS(port, 0); // a closed port is free to open again
    }
    const int fds = q7n::test::openDescriptorCount();
    EXPECT_EQ(openRS(1, 0, 0), 0);
    EXPECT_EQ(q7n::test::openDescriptorCount(), fds);
    EXPECT_EQ(GetNewTable(), 0) << "the refused open took a driver slot";
    DisposeTable(short(0x6E00));
    EXPECT_TRUE(alerts.empty());

    setSerialTryCount(0); // one more
    const short port = openRS(1, 0, 0);
    EXPECT_NE(port, 0);
    closeRS(port, 0);
    EXPECT_EQ(openRS(1, 0, 0), 0);
}

// Closing frees the port: the controller opened again gets its own port back, not the printer's
// neighbour; the types recorded are cleared.
TEST_F(SerialPortsTest, ClosedPortOpensAgain) {
    configure({"usbserial-FXLINEUP", "usbserial-FTBBBB02"});
    const short controller = openRS(1, 0, 0);
    EXPECT_EQ(gIsUSBSerial, kFtdi);
    closeRS(controller, 0);
    EXPECT_EQ(gIsUSBSerial, 0u);
    EXPECT_EQ(gUSBSerialType, 0u);
    EXPECT_EQ(GetRefToTableNo(controller), -1);
    const short again = openRS(1, 0, 0);
    EXPECT_EQ(reached(again), "usbserial-FXLINEUP");
    EXPECT_NE(q7n::machine::serialPortMonitorText().find(" <-@"), std::string::npos);
}

TEST_F(SerialPortsTest, OpenFailureAlertsAndLeavesThePortFree) {
    q7n::test::configurePorts({{"usbserial-FTGONE", root.path().string() + "/gone"}});
    EXPECT_EQ(openRS(1, 0, 0), 0);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0], "Serial Open Error?");
    EXPECT_EQ(gSerialPortUsed[0], 0);
    EXPECT_EQ(rsOpenFlag, 0);
}

struct BitRateCase {
    short code;
    speed_t speed;
};

// Every code writes VER and drops what the board had sent, also when the rate does not change.
TEST_F(SerialPortsTest, BitRateCodesSendVERAndClearTheLine) {
    const BitRateCase cases[] = {{1, B38400}, {4, B19200}, {10, B9600}, {0, B9600}, {7, B9600}, {7, B9600}};
    configure({"usbserial-FTAAAA01"});
    PtyPair& board = *ptys["usbserial-FTAAAA01"];
    gfNum = openRS(1, 0, 0);
    ASSERT_NE(gfNum, 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        board.send("stale>");
        for (int i = 0; i < 100; ++i) {
            long n = 0;
            if (serialGetLen(short(gfNum), &n) == 6) break;
            usleep(1000);
        }
        const std::int64_t before = clock.monotonicMicros();
        setSerialBitRate(c.code);
        EXPECT_GE(clock.monotonicMicros() - before, 30 * 16'666);
        EXPECT_EQ(board.receive(5), "VER\r\n");
        long waiting = -1;
        EXPECT_EQ(serialGetLen(short(gfNum), &waiting), 0);
        EXPECT_EQ(getSerialBitRate(), c.code);
        termios t{};
        ASSERT_EQ(tcgetattr(board.slave(), &t), 0);
        EXPECT_EQ(cfgetospeed(&t), c.speed);
        EXPECT_EQ(t.c_iflag & (IXON | IXOFF), tcflag_t(IXON | IXOFF));
    }

    // Nothing open: nothing sent, the code not taken.
    closeRS(short(gfNum), 0);
    gfNum = 0;
    rsOpenFlag = 0;
    setSerialBitRate(1);
    EXPECT_EQ(getSerialBitRate(), 7);
    EXPECT_EQ(board.receive(1), "");
}

// The re-boot opens the controller's adapter again with the identified rate; the second port,
// also a generic adapter, stays as it was.
TEST_F(SerialPortsTest, ReBootOpensTheControllerAgain) {
    configure({"usbserial-FXLINEUP", "usbserial-FXLINEUP2"});
    gfNum = openRS(1, 0, 0);
    gfNum2 = openRS(0, 0, 0);
    ASSERT_NE(gfNum, 0);
    ASSERT_NE(gfNum2, 0);
    EXPECT_EQ(gFXLINEUP_Num, 0) << "the second port took the controller's re-boot index";
    gSerialBaud = 4;
    reBootSerial();
    ASSERT_NE(gfNum, 0);
    EXPECT_EQ(ptys["usbserial-FXLINEUP"]->receive(5), "VER\r\n");
    EXPECT_EQ(reached(short(gfNum)), "usbserial-FXLINEUP");
    termios t{};
    ASSERT_EQ(tcgetattr(ptys["usbserial-FXLINEUP"]->slave(), &t), 0);
    EXPECT_EQ(cfgetospeed(&t), speed_t(B19200));
    EXPECT_EQ(reached(gfNum2), "usbserial-FXLINEUP2");
}

TEST_F(SerialPortsTest, ByteOperationsAndRefusedPorts) {
    configure({"usbserial-FTAAAA01"});
    PtyPair& board = *ptys["usbserial-FTAAAA01"];
    EXPECT_EQ(read1RS(), 0) << "no port open";
    gfNum = openRS(1, 0, 0);
    ASSERT_NE(gfNum, 0);
    EXPECT_EQ(read1RS(), 0) << "nothing waiting";
    board.send("AB");
    for (int i = 0; i < 100; ++i) {
        long n = 0;
        if (serialGetLen(short(gfNum), &n) == 2) break;
        usleep(1000);
    }
    EXPECT_EQ(read1RS(), 'A');
    unsigned char buf[16] = {};
    long len = sizeof buf;
    EXPECT_EQ(readRS(short(gfNum), &len, buf), 0);
    EXPECT_EQ(len, 1);
    EXPECT_EQ(buf[0], 'B');

    // A port that is not open reads nothing (the count never keeps the buffer's size) and fails
    // to write, with a log line naming it.
    len = sizeof buf;
    EXPECT_EQ(readRS(short(0x6E05), &len, buf), 0);
    EXPECT_EQ(len, 0);
    long n = 3;
    EXPECT_EQ(writeRS(short(0x6E05), &n, buf), -1);
    EXPECT_FALSE(prStr(short(0x6E05), reinterpret_cast<unsigned char*>(const_cast<char*>("XYZ")), 3));
    EXPECT_NE(readLog().find("prStr err:-1 port:28165 str:XYZ"), std::string::npos);
    EXPECT_EQ(serialGetLen(short(0x6E05), &n), 0);
}

// A write the line refuses (its far side is gone) is a failure on any port. On the controller port
// the hang-up is the controller line's to tell and to recover from: no alert of the failed write
// here, and the port is kept, so that opening its device again can find it once it is back.
TEST_F(SerialPortsTest, FailedWritesFailAndAHungUpControllerPortIsKeptForItsReopen) {
    configure({"usbserial-FTAAAA01"});
    gfNum2 = openRS(0, 0, 0); // a second port, no controller yet
    ASSERT_NE(gfNum2, 0);
    ptys["usbserial-FTAAAA01"]->closeMaster();
    long len = 3;
    unsigned char text[] = "ABC";
    EXPECT_EQ(writeRS(gfNum2, &len, text), -1);
    EXPECT_TRUE(alerts.empty()) << "no controller port: nothing to show";

    q7n::machine::resetSerialDriverForTest();
    ASSERT_EQ(SerialFunc_Init(), 0);
    gIsSerialFuncLib = 1;
    configure({"usbserial-FXLINEUP"});
    gfNum = openRS(1, 0, 0);
    ASSERT_NE(gfNum, 0);
    ASSERT_EQ(gFXLINEUP_Num, 0);
    const long port = gfNum;
    ptys["usbserial-FXLINEUP"]->closeMaster();
    len = 3;
    EXPECT_EQ(writeRS(short(gfNum), &len, text), -1);
    EXPECT_TRUE(alerts.empty()) << alerts.front();
    EXPECT_TRUE(q7n::machine::serialLineHungUp(short(gfNum)));
    // The device is still gone: trying to open it again changes nothing.
    EXPECT_FALSE(q7n::machine::reopenHungUpControllerPort());
    EXPECT_EQ(gfNum, port);
    EXPECT_TRUE(q7n::machine::serialLineHungUp(short(gfNum)));
}

// A pseudo-terminal has no modem lines: the second port never reports a hold, so the hold wait
// ends at once.
TEST_F(SerialPortsTest, LineWithoutModemLinesNeverHolds) {
    configure({"usbserial-FTAAAA01"});
    gfNum2 = openRS(0, 0, 0);
    ASSERT_NE(gfNum2, 0);
    SerStaRec sta{};
    sta.ctsHold = 9;
    serStatus(gfNum2, &sta);
    EXPECT_EQ(sta.ctsHold, 0);
    const std::int64_t before = clock.monotonicMicros();
    EXPECT_FALSE(checkCTSHold(0));
    EXPECT_LT(clock.monotonicMicros() - before, 16'666);
    EXPECT_TRUE(checkNocumErrs());
}

TEST_F(SerialPortsTest, WaitforCountsTicksOnTheClock) {
    const std::int64_t before = clock.monotonicMicros();
    EXPECT_GE(waitfor(30), 30);
    EXPECT_GE(clock.monotonicMicros() - before, 30 * 16'666);
    EXPECT_EQ(waitfor(0), 0);
}

// ---- The capture board's channel, scripted ----

// A capture board component that knows some adapters by (first id, second id), opens ports and
// answers the line status.
struct ScriptedChannel {
    std::map<std::pair<UInt32, UInt32>, UInt32> locations;
    short openStatus = 0;
    short openPort = 5;
    short statusBits = 0x20;
    short writeShort = 0; // bytes the component fails to write
    std::vector<std::string> opened;
    std::vector<short> closed;
    std::string written;

    void install(q7n::machine::CaptureSerialHooks& h) {
        h.componentOpen = [] { return true; };
        h.call = [this](short code, void* pointer, short w[4]) {
            switch (code) {
            case q7n::machine::kCaptureSerialLookUp: {
                const UInt32 second = (UInt32(UInt16(w[0])) << 16) | UInt16(w[2]);
                const UInt32 first = (UInt32(UInt16(w[1])) << 16) | UInt16(w[3]);
                auto it = locations.find({first, second});
                const UInt32 loc = it == locations.end() ? 0 : it->second;
                w[1] = short(loc >> 16);
                w[3] = short(loc & 0xFFFF);
                break;
            }
            case q7n::machine::kCaptureSerialOpen:
                opened.emplace_back(static_cast<const char*>(pointer));
                w[1] = openStatus;
                w[3] = openPort;
                break;
            case q7n::machine::kCaptureSerialClose:
                closed.push_back(w[1]);
                break;
            case q7n::machine::kCaptureSerialWrite:
                written.append(static_cast<const char*>(pointer), std::size_t(w[3]));
                w[1] = short(w[3] - writeShort);
                break;
            case q7n::machine::kCaptureSerialStatus:
                w[1] = statusBits;
                break;
            default:
                break;
            }
        };
    }
};

class SerialChannelTest : public SerialPortsTest {
protected:
    void SetUp() override {
        SerialPortsTest::SetUp();
        gIsSerialFuncLib = 0; // the driver was never chosen
        channel.install(q7n::hooks::Hooks<q7n::machine::CaptureSerialHooks>::get());
    }
    q7n::hooks::Hooks<q7n::machine::CaptureSerialHooks>::Scoped channelScope;
    ScriptedChannel channel;
};

struct LookUpCase {
    const char* what;
    UInt32 first, second, location;
    OSType preset; // gIsUSBSerial before
    short kind;
    std::string name;
    OSType type, generic;
};

TEST_F(SerialChannelTest, AdapterLookUpNamesThePort) {
    const LookUpCase cases[] = {
        {"FTDI", 0x0403, 0x6001, 0x1A200000, 0, 1, "/dev/tty.usbserial-1A2", kFtdi, kFtdi},
        {"the generic adapter", 0x0B93, 0x0001, 0x00300000, 0, 1, "/dev/tty.usbserial-FXLINEUP", kFtdi,
         kFtdi},
        {"dual port, controller", 0x06CD, 0x0113, 0x14100000, 0, 1, "/dev/tty.USA28X141P2.2", kKys1, 0},
        {"dual port, second port", 0x06CD, 0x0101, 0x14100000, 0, 0, "/dev/tty.USA28X141P1.1", kKys0, 0},
        {"PL2303 sets no type", 0x2303, 0x067B, 0x00000120, 0, 1, "/dev/tty.usbserial0000012", 0, 0},
        {"with a generic adapter recorded the FTDI rows are skipped", 0x0403, 0x6001, 0x1A200000, kFtdi, 1,
         "", 0, kFtdi},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        channel.locations = {{{c.first, c.second}, c.location}};
        gIsUSBSerial = c.preset;
        gUSBSerialType = 0;
        char name[256] = {};
        const long loc = getUSBSerialDriverName(name, c.kind);
        EXPECT_EQ(loc, c.name.empty() ? 0 : long(c.location));
        EXPECT_EQ(std::string(name), c.name);
        EXPECT_EQ(gUSBSerialType, c.type);
        EXPECT_EQ(gIsUSBSerial, c.generic);
    }
}

TEST_F(SerialChannelTest, OpenWriteStatusAndClose) {
    channel.locations = {{{0x06CD, 0x0113}, 0x14100000}};
    const short port = openRS(0, 0, 0);
    EXPECT_EQ(port, 5);
    EXPECT_EQ(rsOpenFlag, 5);
    ASSERT_EQ(channel.opened.size(), 1u);
    EXPECT_EQ(channel.opened[0], "/dev/tty.USA28X141P1.1");

    long len = 4;
    unsigned char text[] = "OUT\r";
    EXPECT_EQ(writeRS(port, &len, text), 0);
    EXPECT_EQ(channel.written, "OUT\r");
    channel.writeShort = 1;
    EXPECT_EQ(writeRS(port, &len, text), -1);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0], "Serial write error?");

    // The dual-port adapter's hold is its clear-to-send line.
    gfNum2 = port;
    SerStaRec sta{};
    serStatus(port, &sta);
    EXPECT_EQ(sta.ctsHold, 0);
    channel.statusBits = 0;
    serStatus(port, &sta);
    EXPECT_EQ(sta.ctsHold, 1);
    const std::int64_t before = clock.monotonicMicros();
    EXPECT_TRUE(checkCTSHold(0));
    EXPECT_GE(clock.monotonicMicros() - before, 59 * 16'666);
    serStatus(short(port + 1), &sta); // not the second port
    EXPECT_EQ(sta.ctsHold, 0);

    closeRS(port, 0);
    EXPECT_EQ(channel.closed, std::vector<short>{5});
    EXPECT_EQ(gUSBSerialType, 0u);
}

struct ChannelOpenCase {
    short status, port;
    short result;
    bool alert;
};

// An open the component refuses is never a port number, whether by status or by a negative port.
TEST_F(SerialChannelTest, RefusedOpensGiveNoPort) {
    const ChannelOpenCase cases[] = {{0, 7, 7, false}, {3, 7, 0, true}, {0, -2, 0, true}, {1, -2, 0, true}};
    channel.locations = {{{0x0403, 0x6001}, 0x1A200000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.status << "/" << c.port);
        alerts.clear();
        gIsUSBSerial = 0;
        channel.openStatus = c.status;
        channel.openPort = c.port;
        EXPECT_EQ(openRS(1, 0, 0), c.result);
        EXPECT_EQ(rsOpenFlag, c.result);
        EXPECT_EQ(alerts.size(), c.alert ? 1u : 0u);
    }
    // No adapter: nothing opened.
    channel.locations.clear();
    gIsUSBSerial = 0;
    EXPECT_EQ(openRS(1, 0, 0), 0);
    // No component: nothing, and no port open.
    q7n::hooks::Hooks<q7n::machine::CaptureSerialHooks>::get().componentOpen = [] { return false; };
    EXPECT_EQ(openRS(1, 0, 0), 0);
    EXPECT_EQ(rsOpenFlag, 0);
    long len = 3;
    unsigned char buf[4] = {};
    EXPECT_EQ(writeRS(7, &len, buf), 0);
    EXPECT_EQ(readRS(7, &len, buf), 0);
    EXPECT_EQ(len, 0);
}

} // namespace
