// The serial driver on pseudo-terminals and a fake sysfs tree: handles, framing, reads with
// time-outs on a fake clock, settings put back on close, and the listing's names.

#include <sys/ioctl.h>

#include <cstring>

#include <gtest/gtest.h>

#include "machine/serial_driver.h"
#include "machine/tests/serial_test_support.h"
#include "tests/support/test_support.h"

namespace {

using q7n::machine::SerialPortEntry;
using q7n::test::pascal;
using q7n::test::PtyPair;

class SerialDriverTest : public ::testing::Test {
protected:
    void SetUp() override {
        q7n::machine::resetSerialDriverForTest();
        ASSERT_EQ(SerialFunc_Init(), 0);
    }
    void TearDown() override { q7n::machine::resetSerialDriverForTest(); }

    short open(const std::string& nameOrPath) {
        short h = 0;
        EXPECT_EQ(SerialFunc_OpenSerialDriver(pascal(nameOrPath).data(), &h), 0) << nameOrPath;
        return h;
    }

    q7n::test::TempRoot root_;
};

TEST_F(SerialDriverTest, InitOnlyOnceAndKeepsOpenSlots) {
    PtyPair pty;
    const short h = open(pty.path());
    EXPECT_EQ(SerialFunc_Init(), -1);
    EXPECT_EQ(GetRefToTableNo(h), 0);
    long n = 3;
    unsigned char data[] = "abc";
    EXPECT_EQ(SerialFunc_Send(h, data, &n), 0);
    EXPECT_EQ(n, 3);
}

// Every operation refuses a handle of another driver, a slot out of range or a closed slot, and
// touches nothing.
TEST_F(SerialDriverTest, InvalidHandlesAreRefused) {
    PtyPair pty;
    const short open0 = open(pty.path());
    ASSERT_EQ(open0, short(0x6E00));
    const short bad[] = {0, -1, 0x6E01, 0x6E0A, 0x6EFF, 0x6F00, 0x6D00, 2005};
    for (short h : bad) {
        SCOPED_TRACE(h);
        unsigned char buf[4] = {'x', 'y', 'z', 0};
        long len = 3;
        EXPECT_EQ(SerialFunc_Send(h, buf, &len), -1);
        EXPECT_EQ(len, 3);
        EXPECT_EQ(SerialFunc_Read(h, buf, &len, 0), -1);
        EXPECT_EQ(len, 3);
        long count = 7;
        EXPECT_EQ(SerialFunc_SerGetBuf(h, &count), -1);
        EXPECT_EQ(count, 7);
        EXPECT_EQ(SerialFunc_GetStatus(h, &count), -1);
        EXPECT_EQ(count, 7);
        EXPECT_EQ(SerialFunc_SetBaudRate(h, 9600), -1);
        EXPECT_EQ(SerialFunc_SetParam(h, 9600, 'n', 8, 1, 'x'), -1);
        EXPECT_EQ(SerialFunc_Flush(h), -1);
        EXPECT_EQ(GetRefToTableNo(h), -1);
        SerialFunc_CloseDriver(h);
        DisposeTable(h);
        EXPECT_EQ(GetRefToTableNo(open0), 0) << "a bad handle closed slot 0";
    }
}

TEST_F(SerialDriverTest, SecondCloseDoesNothing) {
    PtyPair a, b;
    const short ha = open(a.path());
    SerialFunc_CloseDriver(ha);
    const short hb = open(b.path()); // takes the freed slot 0 again
    ASSERT_EQ(hb, ha);
    SerialFunc_CloseDriver(ha + 1); // never opened
    EXPECT_EQ(GetRefToTableNo(hb), 0);
    SerialFunc_CloseDriver(hb);
    SerialFunc_CloseDriver(hb);
    EXPECT_EQ(GetRefToTableNo(hb), -1);
}

TEST_F(SerialDriverTest, OpenMakesTheLineRawAndCloseRestoresIt) {
    PtyPair pty;
    termios before{};
    ASSERT_EQ(tcgetattr(pty.slave(), &before), 0);
    ASSERT_TRUE(before.c_lflag & ICANON) << "a fresh line is canonical";
    ASSERT_TRUE(before.c_iflag & ICRNL);

    const short h = open(pty.path());
    termios t{};
    ASSERT_EQ(tcgetattr(pty.slave(), &t), 0);
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ECHOE | ISIG), 0u);
    EXPECT_EQ(t.c_oflag & OPOST, 0u);
    EXPECT_EQ(t.c_iflag & (ICRNL | INLCR | IGNCR | ISTRIP), 0u);
    EXPECT_EQ(t.c_cflag & (CREAD | CLOCAL), tcflag_t(CREAD | CLOCAL));
    EXPECT_EQ(t.c_cc[VMIN], 0);
    EXPECT_EQ(t.c_cc[VTIME], 10);

    // A CR from the device arrives as CR, an LF as LF.
    pty.send("OK\r\n>");
    unsigned char buf[8] = {};
    long len = 5;
    EXPECT_EQ(SerialFunc_Read(h, buf, &len, 60), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), std::size_t(len)), "OK\r\n>");

    ASSERT_EQ(SerialFunc_SetParam(h, 38400, 'e', 7, 2, 'x'), 0);
    SerialFunc_CloseDriver(h);
    termios after{};
    ASSERT_EQ(tcgetattr(pty.slave(), &after), 0);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_oflag, before.c_oflag);
    EXPECT_EQ(after.c_cflag, before.c_cflag);
    EXPECT_EQ(0, std::memcmp(after.c_cc, before.c_cc, sizeof before.c_cc));
    EXPECT_EQ(cfgetospeed(&after), cfgetospeed(&before));
}

struct FramingCase {
    long rate;
    char parity;
    short dataBits;
    short stopBits;
    char flow;
    speed_t speed;
    tcflag_t size;
    tcflag_t cflags; // among CSTOPB, PARENB, PARODD, CRTSCTS
    bool xonXoff;
};

TEST(SerialFraming, SettingsFromTheParameters) {
    const FramingCase cases[] = {
        {9600, 'n', 8, 1, 'x', B9600, CS8, 0, true},
        {38400, 'N', 8, 1, 'x', B38400, CS8, 0, true},
        {19200, 'E', 7, 1, 'n', B19200, CS7, PARENB, false},
        {19200, 'e', 7, 2, 'c', B19200, CS7, PARENB | CSTOPB | CRTSCTS, false},
        {4800, 'O', 6, 1, 'd', B4800, CS6, PARENB | PARODD, false},
        {115200, 'o', 5, 2, 'x', B115200, CS5, PARENB | PARODD | CSTOPB, true},
        {9600, 'n', 9, 1, 'n', B9600, CS5, 0, false}, // unknown size gives 5 bits
        {2400, 'm', 4, 3, 'X', B2400, CS5, 0, false}, // unknown parity, stop bits and flow: none
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << c.parity << c.dataBits << c.stopBits << c.flow);
        termios t{};
        ASSERT_TRUE(q7n::machine::serialParamSettings(c.rate, c.parity, c.dataBits, c.stopBits, c.flow, &t));
        EXPECT_EQ(cfgetispeed(&t), c.speed);
        EXPECT_EQ(cfgetospeed(&t), c.speed);
        EXPECT_EQ(t.c_cflag & CSIZE, c.size);
        EXPECT_EQ(t.c_cflag & (CSTOPB | PARENB | PARODD | CRTSCTS), c.cflags);
        EXPECT_EQ(t.c_cflag & (CREAD | CLOCAL), tcflag_t(CREAD | CLOCAL));
        EXPECT_EQ((t.c_iflag & (IXON | IXOFF)) == (IXON | IXOFF), c.xonXoff);
        EXPECT_EQ(t.c_iflag & IXANY, 0u);
        if (c.xonXoff) {
            EXPECT_EQ(t.c_cc[VSTART], 0x11);
            EXPECT_EQ(t.c_cc[VSTOP], 0x13);
        }
        EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
        EXPECT_EQ(t.c_iflag & (ICRNL | INLCR | IGNCR | ISTRIP), 0u);
        EXPECT_EQ(t.c_oflag & OPOST, 0u);
        EXPECT_EQ(t.c_cc[VMIN], 0);
        EXPECT_EQ(t.c_cc[VTIME], 10);
    }
    termios t{};
    EXPECT_FALSE(q7n::machine::serialParamSettings(12345, 'n', 8, 1, 'x', &t));
}

// A pseudo-terminal keeps speed and flow control (it always frames 8 bits without parity).
TEST_F(SerialDriverTest, SetParamAndBaudRateReachTheLine) {
    PtyPair pty;
    const short h = open(pty.path());
    ASSERT_EQ(SerialFunc_SetParam(h, 38400, 'n', 8, 1, 'x'), 0);
    termios t{};
    ASSERT_EQ(tcgetattr(pty.slave(), &t), 0);
    EXPECT_EQ(cfgetospeed(&t), speed_t(B38400));
    EXPECT_EQ(t.c_iflag & (IXON | IXOFF), tcflag_t(IXON | IXOFF));
    EXPECT_EQ(t.c_cc[VSTART], 0x11);
    EXPECT_EQ(t.c_cc[VSTOP], 0x13);
    EXPECT_EQ(t.c_lflag & ICANON, 0u);

    // The bit rate alone keeps the rest.
    ASSERT_EQ(SerialFunc_SetBaudRate(h, 19200), 0);
    ASSERT_EQ(tcgetattr(pty.slave(), &t), 0);
    EXPECT_EQ(cfgetospeed(&t), speed_t(B19200));
    EXPECT_EQ(cfgetispeed(&t), speed_t(B19200));
    EXPECT_EQ(t.c_iflag & (IXON | IXOFF), tcflag_t(IXON | IXOFF));
    EXPECT_EQ(SerialFunc_SetBaudRate(h, 12345), EINVAL);
    EXPECT_EQ(SerialFunc_SetParam(h, 12345, 'n', 8, 1, 'x'), EINVAL);
    ASSERT_EQ(tcgetattr(pty.slave(), &t), 0);
    EXPECT_EQ(cfgetospeed(&t), speed_t(B19200)) << "a refused rate changed the line";
}

// Reads on a fake clock: the wait per byte is the ticks given; the clock shows how long the
// driver waited.
TEST_F(SerialDriverTest, ReadWaitsTheTicksForEachByte) {
    q7n::test::FakeClock clock;
    PtyPair pty;
    const short h = open(pty.path());
    unsigned char buf[16] = {};

    struct Case {
        std::string sent;
        long want;
        short ticks;
        short result;
        std::string got;
        std::int64_t minWaitMicros; // fake time spent at least
        std::int64_t maxWaitMicros; // and at most
    };
    const Case cases[] = {
        {"", 4, 0, 1, "", 0, 0},                                      // nothing there: at once
        {"", 4, 30, 1, "", 499'000, 520'000},                         // half a second for the first byte
        {"", 4, 75, 1, "", 1'249'990, 1'270'000},                     // 1 s + 15 x 16,666 us
        {"AB\r", 3, 60, 0, "AB\r", 0, 10'000},                        // all there: no wait
        {"xyz", 5, 6, 1, "xyz", 99'000, 120'000},                     // 3 of 5, then one wait
        {std::string("\x02L1\r", 4), 4, 0, 0, "\x02L1\r", 0, 10'000}, // what is there, with 0 ticks
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sent + "/" + std::to_string(c.ticks));
        if (!c.sent.empty()) pty.send(c.sent);
        // Give the line a moment so that the bytes are waiting before a 0-tick read.
        for (int i = 0; i < 100 && !c.sent.empty(); ++i) {
            long n = 0;
            ASSERT_EQ(SerialFunc_SerGetBuf(h, &n), 0);
            if (n == long(c.sent.size())) break;
            usleep(1000);
        }
        const std::int64_t start = clock.monotonicMicros();
        long len = c.want;
        EXPECT_EQ(SerialFunc_Read(h, buf, &len, c.ticks), c.result);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), std::size_t(len)), c.got);
        const std::int64_t waited = clock.monotonicMicros() - start;
        EXPECT_GE(waited, c.minWaitMicros);
        EXPECT_LE(waited, c.maxWaitMicros);
    }
}

// The far side hanging up ends a long wait at once instead of spinning until the time-out.
TEST_F(SerialDriverTest, ReadEndsWhenTheLineHangsUp) {
    q7n::test::FakeClock clock;
    PtyPair pty;
    const short h = open(pty.path());
    pty.send("Z");
    pty.closeMaster();
    unsigned char buf[4] = {};
    long len = 4;
    EXPECT_EQ(SerialFunc_Read(h, buf, &len, 600), 1);
    EXPECT_LE(len, 1);
    EXPECT_LT(clock.monotonicMicros(), 1'000'000);
}

// A hang-up is known from the moment the descriptor shows it, whichever call meets it first, and
// stays known until the slot closes; the next device opened in that slot starts clean.
TEST_F(SerialDriverTest, HangUpIsKeptUntilTheSlotClosesWhicheverCallMeetsIt) {
    struct Case {
        const char* name;
        void (*meet)(short handle);
    };
    const Case cases[] = {
        {"asked at once", [](short) {}},
        {"a read",
         [](short h) {
             unsigned char buf[4];
             long len = 4;
             SerialFunc_Read(h, buf, &len, 0);
         }},
        {"a write",
         [](short h) {
             unsigned char data[] = "O4\r";
             long len = 3;
             SerialFunc_Send(h, data, &len);
             EXPECT_EQ(len, -1);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PtyPair pty;
        const short h = open(pty.path());
        EXPECT_FALSE(q7n::machine::serialLineHungUp(h));
        pty.closeMaster();
        c.meet(h);
        EXPECT_TRUE(q7n::machine::serialLineHungUp(h));
        EXPECT_TRUE(q7n::machine::serialLineHungUp(h));
        SerialFunc_CloseDriver(h);
        EXPECT_FALSE(q7n::machine::serialLineHungUp(h));
        PtyPair next;
        EXPECT_EQ(open(next.path()), h);
        EXPECT_FALSE(q7n::machine::serialLineHungUp(h));
        SerialFunc_CloseDriver(h);
    }
    EXPECT_FALSE(q7n::machine::serialLineHungUp(short(0x6E05)));
}

TEST_F(SerialDriverTest, SendCountAndFlush) {
    PtyPair pty;
    const short h = open(pty.path());
    unsigned char cmd[] = "VER\r\n";
    long len = 5;
    EXPECT_EQ(SerialFunc_Send(h, cmd, &len), 0);
    EXPECT_EQ(len, 5);
    EXPECT_EQ(pty.receive(5), "VER\r\n");

    pty.send("12345678");
    long waiting = 0;
    for (int i = 0; i < 100 && waiting < 8; ++i) {
        ASSERT_EQ(SerialFunc_SerGetBuf(h, &waiting), 0);
        if (waiting < 8) usleep(1000);
    }
    EXPECT_EQ(waiting, 8);
    EXPECT_EQ(SerialFunc_Flush(h), 0);
}

// Ten devices at once; the eleventh open fails, leaves the device closed and its settings as
// they were, and every slot keeps its device.
TEST_F(SerialDriverTest, EleventhOpenFailsCleanly) {
    PtyPair pty;
    std::vector<short> handles;
    for (int i = 0; i < kSerialSlotCount; ++i) handles.push_back(open(pty.path()));
    for (int i = 0; i < kSerialSlotCount; ++i) EXPECT_EQ(handles[std::size_t(i)], short(0x6E00 + i));

    PtyPair eleventh;
    termios before{};
    ASSERT_EQ(tcgetattr(eleventh.slave(), &before), 0);
    const int fds = q7n::test::openDescriptorCount();
    short h = 12345;
    EXPECT_EQ(SerialFunc_OpenSerialDriver(pascal(eleventh.path()).data(), &h), -1);
    EXPECT_EQ(h, 12345);
    EXPECT_EQ(q7n::test::openDescriptorCount(), fds);
    termios after{};
    ASSERT_EQ(tcgetattr(eleventh.slave(), &after), 0);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(GetNewTable(), -1);
    for (short hh : handles) EXPECT_EQ(GetRefToTableNo(hh), hh - 0x6E00);

    // A freed slot is taken again.
    SerialFunc_CloseDriver(handles[3]);
    EXPECT_EQ(open(eleventh.path()), short(0x6E03));
}

TEST_F(SerialDriverTest, OpenFailuresLeaveNoSlotAndNoDescriptor) {
    const std::string bad[] = {"", "/nonexistent/tty", "/dev/null", "usbserial-NOTLISTED"};
    const int fds = q7n::test::openDescriptorCount();
    for (const auto& p : bad) {
        SCOPED_TRACE(p);
        short h = 77;
        EXPECT_EQ(SerialFunc_OpenSerialDriver(pascal(p).data(), &h), -1);
        EXPECT_EQ(h, 77);
        EXPECT_EQ(q7n::test::openDescriptorCount(), fds);
    }
    EXPECT_EQ(GetNewTable(), 0) << "a failed open kept a slot";
}

TEST_F(SerialDriverTest, OpensAConfiguredNameByItsPath) {
    PtyPair controller, printer;
    q7n::test::configurePorts(
        {{"usbserial-FTGT01BE", controller.path()}, {"usbserial-FTXX9", printer.path()}});
    q7n::test::ScopedListingRoots roots({root_.path() / "no-sysfs", root_.path() / "no-dev"});
    const short h = open("usbserial-FTGT01BE");
    unsigned char c[] = "A";
    long len = 1;
    ASSERT_EQ(SerialFunc_Send(h, c, &len), 0);
    EXPECT_EQ(controller.receive(1), "A");

    // A listed name that is a prefix of the asked one is not the asked one.
    short other = 0;
    EXPECT_EQ(SerialFunc_OpenSerialDriver(pascal("usbserial-FTGT01").data(), &other), -1);
}

TEST(SerialListing, NamesFromUsbIds) {
    q7n::test::TempRoot root;
    q7n::test::FakeSysfs sys(root.path() / "sys");
    sys.addUsb("ttyUSB0", "0403", "FTGT01BE", "1-1");
    sys.addUsb("ttyUSB1", "0403", "A901XYZ", "1-2");
    sys.addUsb("ttyUSB2", "06cd", "", "1-3", 0);
    sys.addUsb("ttyUSB3", "06cd", "", "1-3", 1);
    sys.addUsb("ttyUSB4", "067b", "", "1-4");
    sys.addUsb("ttyUSB10", "10c4", "0001", "1-5");
    sys.addUsb("ttyUSB11", "10c4", "0002", "1-6");
    sys.addUsb("ttyACM0", "2341", "7543", "1-7", 0, true);
    sys.addUsb("ttyUSB5", "1234", "", "1-8");
    sys.addUsb("ttyUSB6", "0403", "", "1-9"); // no serial number: the kernel name stands in
    sys.addOther("ttyS0");
    sys.addOther("tty1");
    sys.addOther("ttyUSB7"); // no device link: not USB after all

    const std::vector<SerialPortEntry> want = {
        {"usbmodem7543", sys.devPath("ttyACM0")},      {"usbserial-FTGT01BE", sys.devPath("ttyUSB0")},
        {"usbserial-A901XYZ", sys.devPath("ttyUSB1")}, {"USA28X102P1.1", sys.devPath("ttyUSB2")},
        {"USA28X102P2.2", sys.devPath("ttyUSB3")},     {"usbserial", sys.devPath("ttyUSB4")},
        {"usbmodemttyUSB5", sys.devPath("ttyUSB5")},   {"usbserial-ttyUSB6", sys.devPath("ttyUSB6")},
        {"usbmodemttyUSB7", sys.devPath("ttyUSB7")},   {"SLAB_USBtoUART", sys.devPath("ttyUSB10")},
        {"SLAB_USBtoUART2", sys.devPath("ttyUSB11")},
    };
    EXPECT_EQ(q7n::machine::listUsbSerialPorts(sys.roots()), want);
    EXPECT_TRUE(q7n::machine::listUsbSerialPorts({root.path() / "missing", "/dev"}).empty());
}

// The driver's list: configured pairs first, then the devices, cut at the capacity; damaged
// configuration entries are skipped.
TEST(SerialListing, ConfiguredPairsFirstAndCapacity) {
    q7n::test::TempRoot root;
    q7n::test::FakeSysfs sys(root.path() / "sys");
    sys.addUsb("ttyUSB0", "0403", "FTAAAA", "1-1");
    sys.addUsb("ttyUSB1", "0403", "FTBBBB", "1-2");
    q7n::test::ScopedListingRoots roots(sys.roots());

    q7n::plist::Array a;
    q7n::plist::Dict good;
    good["name"] = q7n::plist::Value("usbserial-FTSIM");
    good["path"] = q7n::plist::Value("/dev/pts/99");
    q7n::plist::Dict noPath;
    noPath["name"] = q7n::plist::Value("usbserial-X");
    q7n::plist::Dict numberName;
    numberName["name"] = q7n::plist::Value(5);
    numberName["path"] = q7n::plist::Value("/dev/x");
    a.push_back(q7n::plist::Value(good));
    a.push_back(q7n::plist::Value(noPath));
    a.push_back(q7n::plist::Value(numberName));
    a.push_back(q7n::plist::Value("not a dictionary"));
    q7n::UserDefaults::standard().set(kSerialPortsKey, q7n::plist::Value(std::move(a)));

    Str255 names[4] = {};
    Str255 paths[4] = {};
    short count = 4;
    EXPECT_EQ(SerialFunc_GetSerialPortList(names, paths, &count), 3);
    ASSERT_EQ(count, 3);
    EXPECT_EQ(q7n::fromPascal(names[0]), "usbserial-FTSIM");
    EXPECT_EQ(q7n::fromPascal(paths[0]), "/dev/pts/99");
    EXPECT_EQ(q7n::fromPascal(names[1]), "usbserial-FTAAAA");
    EXPECT_EQ(q7n::fromPascal(names[2]), "usbserial-FTBBBB");
    EXPECT_EQ(q7n::fromPascal(paths[2]), sys.devPath("ttyUSB1"));

    count = 2;
    EXPECT_EQ(SerialFunc_GetSerialPortList(names, paths, &count), 2);
    EXPECT_EQ(count, 2);

    // A configuration that is not a list lists only the devices.
    q7n::UserDefaults::standard().set(kSerialPortsKey, q7n::plist::Value("garbage"));
    count = 4;
    EXPECT_EQ(SerialFunc_GetSerialPortList(names, paths, &count), 2);
}

} // namespace
