// The USB-direct serial adapter on a scripted USB bus: how it opens (busy devices, configurations,
// interfaces without endpoints), the 1,024-byte receive store, sends, the two routes to "removed"
// after which every transfer fails, and the start-up step whose removal callback cuts the
// controller line. Time runs on a fake clock; the removal arrives through the main run loop.

#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "machine/modem_line.h"
#include "machine/serial_driver.h"
#include "machine/serial_ports.h"
#include "machine/tests/scripted_usb_bus.h"
#include "machine/tests/serial_test_support.h"
#include "machine/usb_direct_bus.h"
#include "machine/usb_serial_direct.h"
#include "platform/log/debug_log.h"
#include "platform/system/alert_hook.h"
#include "platform/system/run_loop.h"
#include "tests/support/test_support.h"

namespace {

using q7n::machine::usbSerialInPipe;
using q7n::machine::usbSerialOutPipe;
using q7n::machine::usbSerialRemoved;
using q7n::machine::usbSerialStoredCount;
using q7n::test::bulkIn;
using q7n::test::bulkOut;
using q7n::test::interruptIn;
using q7n::test::ScriptedUsbBus;

class UsbSerialDirectTest : public ::testing::Test {
protected:
    void SetUp() override {
        q7n::machine::setUsbDirectBus(&bus);
        gBusyUSBSerialGetBuff = 0;
        gInUseThread = 0;
    }
    void TearDown() override {
        // The port is closed while the scripted bus is still set, so the release goes to the bus
        // that opened it. The port may be null here: several tests open none or clear it
        // themselves.
        USBSerialClose(port);
        q7n::machine::setUsbDirectBus(nullptr);
    }

    // The bytes that have arrived at the adapter for one read of its IN pipe.
    void arrive(const std::string& bytes, IOReturn result = kIOReturnSuccess) {
        // One entry answers one read of the pipe. Bytes and result are separate because a read can
        // deliver data together with an error, as an overrun does.
        bus.state.reads.push_back({bytes, result});
    }
    USBSerial_Tag* open() {
        port = USBSerialOpen();
        return port;
    }
    std::size_t pipeReads() const { return bus.state.readCalls.size(); }
    // Lets the main run loop take the bus's events.
    void runLoopRound() {
        // Unplugging the bus only queues the event; the removal is not seen until the main run
        // loop fires. The clock is a fake one, so the 0.3 seconds make the timers due without a
        // real wait.
        clock.advanceSeconds(0.3);
        q7n::runloop::RunLoop::main().fireDueTimers();
    }

    ScriptedUsbBus bus;
    q7n::test::FakeClock clock;
    USBSerial_Tag* port = nullptr;
};

struct OpenCase {
    const char* what;
    std::function<void(q7n::test::ScriptedUsbState&)> script;
    bool opens;
    UInt8 in; // pipe references found (0: none)
    UInt8 out;
    int openCalls;    // device opens tried
    long ticksWaited; // on the busy device
};

TEST_F(UsbSerialDirectTest, OpensTheAdapterOrAnswersNull) {
    using State = q7n::test::ScriptedUsbState;
    // A busy device is tried once and then up to ten times more, 60 ticks apart: 11 opens and 600
    // ticks. With exclusiveOpens at 10 the eleventh open succeeds; with 99 the adapter is given up
    // after the same 11. An absent device or another product is never opened at all.
    const OpenCase cases[] = {
        {"plain adapter: first bulk in and out", [](State&) {}, true, 2, 3, 1, 0},
        {"absent", [](State& s) { s.present = false; }, false, 0, 0, 0, 0},
        {"another product", [](State& s) { s.product = 0x0001; }, false, 0, 0, 0, 0},
        {"busy ten times, free at the last retry", [](State& s) { s.exclusiveOpens = 10; }, true, 2, 3, 11,
         600},
        {"busy for good", [](State& s) { s.exclusiveOpens = 99; }, false, 0, 0, 11, 600},
        {"no configuration", [](State& s) { s.configurations = 0; }, false, 0, 0, 1, 0},
        {"bulk in only: no pipes",
         [](State& s) {
             // The pipes are taken as a pair or not at all: the bulk IN pipe is there, yet both
             // references stay 0. The open still succeeds, and only transfers fail.
             s.interfaces[0].settings = {{bulkIn(1), interruptIn(2)}};
         },
         true, 0, 0, 1, 0},
        {"several bulk pipes: the first of each direction",
         [](State& s) {
             s.interfaces[0].settings = {{bulkOut(1), bulkOut(2), bulkIn(3), bulkIn(4)}};
         },
         true, 3, 1, 1, 0},
        {"no endpoints, setting 1 with fewer than 13: no pipes",
         [](State& s) {
             // Setting 1 holds a usable bulk pair, but with 2 endpoints it is short of the 13 that
             // the scan needs, so neither is taken.
             s.interfaces[0].settings = {{}, {bulkIn(1), bulkOut(2)}};
         },
         true, 0, 0, 1, 0},
        {"no endpoints, setting 1 scanned over 13 references",
         [](State& s) {
             // A pipe reference is the place in the endpoint list counted from 1, not the number
             // given to the endpoint. After 11 interrupt pipes, bulkOut(6) is reference 12 and
             // bulkIn(7) is reference 13.
             std::vector<q7n::machine::UsbPipeProperties> thirteen(11, interruptIn(5));
             thirteen.push_back(bulkOut(6));
             thirteen.push_back(bulkIn(7));
             s.interfaces[0].settings = {{}, thirteen};
         },
         true, 13, 12, 1, 0},
        {"no endpoints and no setting 1", [](State& s) { s.interfaces[0].settings = {{}}; }, true, 0, 0, 1,
         0},
        {"the last interface that opens is used",
         [](State& s) {
             // Interface 2 is held by someone else, so interface 1 is the last that opens. Its
             // interrupt pipe takes reference 1, which puts bulk IN at 2 and bulk OUT at 3.
             // Interface 0 would have given 1 and 2.
             s.interfaces = {{0, {{bulkIn(1), bulkOut(2)}}, kIOReturnSuccess},
                             {1, {{interruptIn(3), bulkIn(4), bulkOut(5)}}, kIOReturnSuccess},
                             {2, {{bulkIn(6), bulkOut(7)}}, kIOReturnExclusiveAccess}};
         },
         true, 2, 3, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh state for each case also sets the call counters back to zero, which the expected
        // number of opens relies on.
        bus.state = {};
        c.script(bus.state);
        const auto start = q7n::time::ticks();
        USBSerial_Tag* p = open();
        EXPECT_EQ(p != nullptr, c.opens);
        EXPECT_EQ(bus.state.openCalls, c.openCalls);
        EXPECT_EQ(long(q7n::time::ticks() - start), c.ticksWaited);
        // For the cases that do not open, p is null and both pipe queries have to answer 0.
        EXPECT_EQ(usbSerialInPipe(p), c.in);
        EXPECT_EQ(usbSerialOutPipe(p), c.out);
        if (c.opens) {
            EXPECT_EQ(bus.state.configured, bus.state.configurationValue);
        }
        // Without pipes a send fails and nothing reaches the device.
        if (p && c.in == 0) {
            char text[] = "VER\r\n";
            EXPECT_NE(USBSerialSend(p, text, 5), kIOReturnSuccess);
            EXPECT_TRUE(bus.state.writes.empty());
        }
        USBSerialClose(p);
        // Without this, TearDown would close the same port a second time.
        port = nullptr;
        // Closing (or a failed open) leaves nothing claimed or open and no removal watch behind.
        EXPECT_FALSE(bus.state.open);
        EXPECT_TRUE(bus.state.claimed.empty());
        EXPECT_TRUE(bus.watches.empty());
    }
}

TEST_F(UsbSerialDirectTest, WithoutAnyUsbDeviceTheSystemBusFindsNoAdapter) {
    // The machines that run the tests have no such adapter plugged in.
    q7n::machine::setUsbDirectBus(nullptr);
    EXPECT_EQ(USBSerialOpen(), nullptr);
    EXPECT_FALSE(startUSBDirectSerial());
    EXPECT_EQ(gUSBSerialPtr, nullptr);
}

TEST_F(UsbSerialDirectTest, AFullStoreReadsNothingAndReportsWhatItHolds) {
    ASSERT_TRUE(open());
    // More arrives than the store holds, so the count of 1024 has to come from the size asked for,
    // not from the end of the data.
    arrive(std::string(1500, 'x'));
    long count = -1;
    EXPECT_EQ(USBSerialGetBuff(port, &count), kIOReturnSuccess);
    EXPECT_EQ(count, 1024) << "the read asks for the store's free part only";
    ASSERT_EQ(pipeReads(), 1u);
    EXPECT_EQ(bus.state.readCalls[0].asked, 1024u);
    EXPECT_EQ(bus.state.readCalls[0].timeoutMs, 1000u);

    // The -1 shows that the count is written even when no read takes place. The free part is now
    // 1024 - 1024 = 0, so the call reports what is stored and leaves the pipe alone.
    count = -1;
    EXPECT_EQ(USBSerialGetBuff(port, &count), kIOReturnSuccess);
    EXPECT_EQ(count, 1024);
    EXPECT_EQ(pipeReads(), 1u) << "a full store reads nothing";
    // The busy flag has to be down again after the early return too, or later fills would find it
    // still set.
    EXPECT_EQ(gBusyUSBSerialGetBuff, 0);
}

TEST_F(UsbSerialDirectTest, AReadOfMoreThanIsStoredFillsFirstThenTakesWhatThereIs) {
    ASSERT_TRUE(open());
    arrive("ABCD");
    long count = 0;
    USBSerialGetBuff(port, &count);
    ASSERT_EQ(count, 4);
    // Taken after the fill above, so that only the pipe reads made by USBSerialRead are counted.
    const std::size_t before = pipeReads();

    char buf[16] = {};
    // The length goes in as the number wanted and comes back as the number delivered: 10 are asked
    // for, 4 are stored and nothing more arrives, so the result is 4 with success, not an error.
    long len = 10;
    EXPECT_EQ(USBSerialRead(port, buf, &len), kIOReturnSuccess);
    EXPECT_EQ(len, 4);
    EXPECT_EQ(std::string(buf, 4), "ABCD");
    EXPECT_EQ(pipeReads() - before, 2u) << "nothing arrived on the first read: one second read";
    EXPECT_EQ(usbSerialStoredCount(port), 0);
}

TEST_F(UsbSerialDirectTest, ReadsTakeFromTheFrontAndKeepTheRestInOrder) {
    ASSERT_TRUE(open());
    arrive("hello ");
    arrive("world>");
    char buf[16] = {};
    // The store is empty, so the first entry of 6 bytes is read. Three go to the caller and "lo "
    // stays, which is just enough for the next read.
    long len = 3;
    EXPECT_EQ(USBSerialRead(port, buf, &len), kIOReturnSuccess);
    EXPECT_EQ(std::string(buf, std::size_t(len)), "hel");
    EXPECT_EQ(pipeReads(), 1u) << "the first read brought bytes: no second read";

    len = 3;
    EXPECT_EQ(USBSerialRead(port, buf, &len), kIOReturnSuccess);
    EXPECT_EQ(std::string(buf, std::size_t(len)), "lo ");
    EXPECT_EQ(pipeReads(), 1u) << "enough was stored";

    // The store is empty again, so the pipe is read and brings the second entry. A read of 16 is
    // content with the 6 bytes that came.
    len = 16;
    EXPECT_EQ(USBSerialRead(port, buf, &len), kIOReturnSuccess);
    EXPECT_EQ(std::string(buf, std::size_t(len)), "world>");
}

TEST_F(UsbSerialDirectTest, AQuietLineOrAnOverrunIsNoRemoval) {
    ASSERT_TRUE(open());
    // The read's time-out ends a wait on a quiet line; an overrun still delivers what came.
    arrive("", kIOReturnTimeout);
    arrive("", kIOReturnTimeout);
    arrive("OK", kIOReturnOverrun);
    long count = -1;
    EXPECT_EQ(USBSerialGetBuff(port, &count), kIOReturnSuccess);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(USBSerialGetBuff(port, &count), kIOReturnSuccess);
    EXPECT_EQ(count, 2);
    EXPECT_FALSE(usbSerialRemoved(port));
    // A send that succeeds shows that the port is still in use; after a removal it would answer
    // kIOReturnNotReady.
    char text[] = "VER\r\n";
    EXPECT_EQ(USBSerialSend(port, text, 5), kIOReturnSuccess);
}

TEST_F(UsbSerialDirectTest, SendsWriteTheWholeTextToTheOutPipeAndReturnTheResult) {
    ASSERT_TRUE(open());
    char text[] = "MOV 1000 2000\r\n";
    // 15 is the 13 characters of the command plus CR and LF; the closing zero of the C string is
    // not sent.
    EXPECT_EQ(USBSerialSend(port, text, 15), kIOReturnSuccess);
    // Results are used up one per write, and a write without a scripted result succeeds, as the
    // first one did. The timed-out write is still recorded.
    bus.state.writeResults = {kIOReturnTimeout};
    EXPECT_EQ(USBSerialSend(port, text, 4), kIOReturnTimeout);
    ASSERT_EQ(bus.state.writes.size(), 2u);
    EXPECT_EQ(bus.state.writes[0].bytes, "MOV 1000 2000\r\n");
    EXPECT_EQ(bus.state.writes[0].pipe, 3);
    EXPECT_EQ(bus.state.writes[0].timeoutMs, 1000u);
    EXPECT_EQ(bus.state.writes[1].bytes, "MOV ");
    EXPECT_FALSE(usbSerialRemoved(port)) << "a failed send is the serial layer's to judge";
}

TEST_F(UsbSerialDirectTest, ThePortLayerRetriesASendTimeOutTwice) {
    q7n::machine::resetSerialDriverForTest();
    ASSERT_TRUE(open());
    gUSBSerialPtr = port;
    gIsSerialFuncLib = 1;
    // The port layer sends the same text up to three times here: two time-outs, then a success,
    // and the caller sees just the 0.
    bus.state.writeResults = {kIOReturnTimeout, kIOReturnTimeout, kIOReturnSuccess};
    unsigned char text[] = "VER\r\n";
    long len = 5;
    EXPECT_EQ(writeRS(kUSBDirectSerialPort, &len, text), 0);
    EXPECT_EQ(bus.state.writes.size(), 3u);

    arrive(">");
    long waiting = 0;
    EXPECT_EQ(serialGetLen(kUSBDirectSerialPort, &waiting), 1);
    unsigned char reply[4] = {};
    // Four bytes are asked for and one is there, so len comes back as 1 and only reply[0] may be
    // read.
    len = 4;
    EXPECT_EQ(readRS(kUSBDirectSerialPort, &len, reply), 0);
    EXPECT_EQ(len, 1);
    EXPECT_EQ(reply[0], '>');
    // The global only borrowed the fixture's port. It is cleared before TearDown closes that port,
    // so nothing global points to it afterwards.
    gUSBSerialPtr = nullptr;
    q7n::machine::resetSerialDriverForTest();
}

// After either route to "removed" every transfer fails without reaching the device.
TEST_F(UsbSerialDirectTest, AfterRemovalEveryTransferFails) {
    struct Removal {
        const char* what;
        std::function<void()> remove;
    };
    const Removal routes[] = {
        {"removal notification",
         [this] {
             bus.unplug();
             // unplug() alone does not mark the port as removed; the run loop has to deliver the
             // notification first.
             runLoopRound();
         }},
        {"failed read",
         [this] {
             // The read that discovers the loss returns the bus's own error, kIOReturnNoDevice.
             // From then on the port is marked and each call answers kIOReturnNotReady without
             // trying the pipe.
             arrive("", kIOReturnNoDevice);
             long count = -1;
             EXPECT_EQ(USBSerialGetBuff(port, &count), kIOReturnNoDevice);
             EXPECT_EQ(count, 0);
         }},
    };
    for (const auto& route : routes) {
        SCOPED_TRACE(route.what);
        // Closes the port of the route before, while its bus state still exists; the state is
        // replaced on the next line.
        USBSerialClose(port);
        bus.state = {};
        ASSERT_TRUE(open());
        // Two bytes are stored before the removal so that the checks below also show that stored
        // data is no longer handed out: the count and the read length are both 0.
        arrive("AB");
        long count = 0;
        USBSerialGetBuff(port, &count);
        ASSERT_EQ(count, 2);
        route.remove();
        ASSERT_TRUE(usbSerialRemoved(port));
        bus.state.unplugged = false; // a device that answers again changes nothing
        // Counted after the removal, because the second route needs a pipe read of its own to
        // notice it.
        const std::size_t reads = pipeReads();

        char text[] = "VER\r\n";
        EXPECT_EQ(USBSerialSend(port, text, 5), kIOReturnNotReady);
        char buf[8] = {};
        long len = 8;
        EXPECT_EQ(USBSerialRead(port, buf, &len), kIOReturnNotReady);
        EXPECT_EQ(len, 0) << "nothing taken: the caller's buffer holds no data";
        count = -1;
        EXPECT_EQ(USBSerialGetBuff(port, &count), kIOReturnNotReady);
        EXPECT_EQ(count, 0);
        unsigned long ulen = 8;
        EXPECT_EQ(USBSerialReadImmediate(port, buf, &ulen), kIOReturnNotReady);
        EXPECT_EQ(ulen, 0u);
        ulen = 8;
        EXPECT_EQ(USBSerialReadWithTO(port, buf, &ulen, 30), kIOReturnNotReady);
        // USBSerialCheck takes no port and works on the global one, so it has to be set for this
        // call. The 'x' shows that the first byte is overwritten with 0 when the check fails.
        gUSBSerialPtr = port;
        char first = 'x';
        EXPECT_EQ(USBSerialCheck(&first), 0);
        EXPECT_EQ(first, 0);
        gUSBSerialPtr = nullptr;

        EXPECT_TRUE(bus.state.writes.empty());
        EXPECT_EQ(pipeReads(), reads);
    }
}

// The user data is the test's own counter, passed back as the pointer given at registration, so
// the counter has to live until the removal is delivered.
void countRemoval(USBSerial_Tag*, void* data) {
    ++*static_cast<int*>(data);
}

TEST_F(UsbSerialDirectTest, TheRemovalCallbackGetsItsUserData) {
    ASSERT_TRUE(open());
    // A null port and a null callback are each refused before anything is registered.
    EXPECT_EQ(USBSerialSetTerminatedNotifer(nullptr, countRemoval, nullptr), kIOReturnBadArgument);
    EXPECT_EQ(USBSerialSetTerminatedNotifer(port, nullptr, nullptr), kIOReturnBadArgument);
    int calls = 0;
    ASSERT_EQ(USBSerialSetTerminatedNotifer(port, countRemoval, &calls), kIOReturnSuccess);
    runLoopRound();
    EXPECT_EQ(calls, 0) << "still plugged in";
    bus.unplug();
    runLoopRound();
    EXPECT_EQ(calls, 1);
    // A further round must not report the same removal again.
    runLoopRound();
    EXPECT_EQ(calls, 1);
}

TEST_F(UsbSerialDirectTest, TheServiceToolsPollAndTheReadPathNeverFillAtOnce) {
    ASSERT_TRUE(open());
    char first = 'x';
    EXPECT_EQ(USBSerialCheck(&first), 0) << "no adapter in use";
    gUSBSerialPtr = port;
    arrive(">OK");
    // The poll fills the store and reports 3 bytes and the first of them, but takes none out: the
    // read at the end of the test still gets the whole ">OK".
    EXPECT_EQ(USBSerialCheck(&first), 3);
    EXPECT_EQ(first, '>');
    EXPECT_EQ(gInUseThread, 0);

    gBusyUSBSerialGetBuff = 1; // a fill is running
    // While a fill is running the poll steps aside. It answers 0 and clears the byte, although
    // three bytes are in the store.
    EXPECT_EQ(USBSerialCheck(&first), 0);
    EXPECT_EQ(first, 0);
    gBusyUSBSerialGetBuff = 0;

    gInUseThread = 1; // the poll is filling: the read path takes only what is stored
    const std::size_t reads = pipeReads();
    long count = -1;
    // With the poll's flag up the fill returns success and a count of 0, even though 3 bytes are
    // stored. A count of 0 therefore does not mean an empty store here; the read below still
    // delivers them.
    EXPECT_EQ(USBSerialGetBuff(port, &count), kIOReturnSuccess);
    EXPECT_EQ(count, 0);
    char buf[8] = {};
    long len = 8;
    EXPECT_EQ(USBSerialRead(port, buf, &len), kIOReturnSuccess);
    EXPECT_EQ(std::string(buf, std::size_t(len)), ">OK");
    EXPECT_EQ(pipeReads(), reads);
    gInUseThread = 0;
    gUSBSerialPtr = nullptr;
}

TEST_F(UsbSerialDirectTest, ReadsWithATimeOutWaitTheirTicks) {
    ASSERT_TRUE(open());
    arrive("12345");
    char buf[8] = {};
    unsigned long len = 3;
    // The time-out is given in ticks of a sixtieth of a second, so 30 ticks reach the pipe as 500
    // ms. Five bytes arrive, three are taken and "45" stays stored.
    EXPECT_EQ(USBSerialReadWithTO(port, buf, &len, 30), kIOReturnSuccess);
    EXPECT_EQ(len, 3u);
    EXPECT_EQ(bus.state.readCalls.back().timeoutMs, 500u);
    // Eight are wanted and two are stored, so the pipe is read once more. Nothing comes, and the
    // two stored bytes are the answer.
    len = 8;
    EXPECT_EQ(USBSerialReadImmediate(port, buf, &len), kIOReturnSuccess);
    EXPECT_EQ(std::string(buf, len), "45");
    EXPECT_EQ(bus.state.readCalls.back().timeoutMs, 0u) << "waits without limit";
}

// The start-up order of the application: the adapter first, then the controller line. Pulling the
// adapter out cuts the line, frees the adapter and tells the operator.
TEST_F(UsbSerialDirectTest, PullingTheAdapterOutCutsTheControllerLine) {
    q7n::test::TempRoot root;
    // The device listing is pointed at folders that do not exist, so serial devices of the machine
    // running the test cannot get in. The only port offered is the pseudo-terminal below.
    q7n::test::ScopedListingRoots noDevices{{root.path() / "no-sysfs", root.path() / "no-dev"}};
    q7n::test::PtyPair line;
    q7n::test::configurePorts({{"usbserial-FXLINEUP", line.path()}});
    q7n::machine::resetSerialDriverForTest();
    q7n::hooks::Hooks<q7n::ui::AlertHooks>::Scoped alertScope;
    std::vector<std::string> alerts;
    // The alert is answered at once with 1 and its text kept, so that the removal callback can
    // finish inside the run loop round.
    q7n::hooks::Hooks<q7n::ui::AlertHooks>::get().runModal = [&](const q7n::ui::AlertPanel& p,
                                                                 q7n::ui::ModalSession&) {
        alerts.push_back(p.message);
        return 1;
    };

    // The adapter is opened by the start-up step and held in gUSBSerialPtr, not in the fixture's
    // port, which stays null for TearDown.
    ASSERT_TRUE(startUSBDirectSerial());
    ASSERT_NE(gUSBSerialPtr, nullptr);
    EXPECT_TRUE(startUSBDirectSerial()) << "a second start keeps the open adapter";
    EXPECT_EQ(bus.finds, 1);
    ASSERT_EQ(newModemPort(kModemBufferSize, 0), 0);
    ASSERT_NE(gfNum, 0);

    // A round with the adapter still plugged in comes first, to show that the alert is caused by
    // the removal and not by the run loop itself.
    runLoopRound();
    EXPECT_TRUE(alerts.empty());
    bus.unplug();
    // Everything happens in this one round: the removal callback closes the controller line, lets
    // go of the adapter and shows a single alert.
    runLoopRound();
    EXPECT_EQ(gUSBSerialPtr, nullptr) << "the closed line took the adapter with it";
    EXPECT_EQ(gfNum, 0);
    EXPECT_EQ(rsOpenFlag, 0);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0], "USB_Serial was pulled out.\r\rSorry: A serial line was cut.");
    EXPECT_TRUE(bus.watches.empty());
    // The log is closed before it is read, so that its text is in the file by then.
    Debug_Close();
    std::ifstream in(root.path() / "Library/Logs/LogQ7N.log", std::ios::binary);
    const std::string log{std::istreambuf_iterator<char>(in), {}};
    EXPECT_NE(log.find("USB_Serial was pulled out."), std::string::npos);
    q7n::machine::resetSerialDriverForTest();
}

} // namespace
