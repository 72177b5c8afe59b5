// The camera-link control port: without a camera control line every grabber function answers 0
// and touches nothing; with one configured (the simulated camera on a pseudo-terminal) the port
// opens on it, and bytes go out and come back with their time-outs.
#include <chrono>
#include <cstring>

#include <gtest/gtest.h>

#include "machine/camera_link_port.h"
#include "machine/serial_driver.h"
#include "machine/serial_ports.h"
#include "platform/system/user_defaults.h"
#include "sim/kpdf_camera_sim.h"
#include "tests/support/test_support.h"

namespace q7n::test {
namespace {

// Tries the camera control port first with no line configured, then on the pseudo-terminal of a
// simulated camera. configureLine stores the device path in the user defaults and has to come
// before the open that should use it. An open port is kept in globals such as gCLPort, which both
// the OpenCLControlPort calls and the PCISerialFunc_ calls work on, so resetAll clears port and
// driver state before and after each test.
class CameraLinkPortTest : public ::testing::Test {
protected:
    void SetUp() override { resetAll(); }
    void TearDown() override { resetAll(); }
    static void resetAll() {
        machine::resetCameraLinkPortForTest();
        machine::resetSerialDriverForTest();
        machine::resetSerialPortsForTest();
    }
    static void configureLine(const std::string& device) {
        UserDefaults::standard().set(kCameraControlLineKey, plist::Value(device));
    }
    // As a member it exists before SetUp runs and goes only after TearDown, so both resets happen
    // with it in place.
    TempRoot root_;
};

TEST_F(CameraLinkPortTest, WithoutALineEveryFunctionAnswersZeroAndChangesNothing) {
    EXPECT_EQ(OpenCLControlPort(), 0);
    EXPECT_EQ(gIsSerialFuncLib, 1);
    char data[] = "\x05";
    EXPECT_FALSE(SendCLControl(data, 1));
    EXPECT_EQ(GetCLModemLen(), 0);
    // Filled beforehand to show that the receive empties the reply even when it has read nothing.
    char reply[8] = "junk";
    EXPECT_EQ(RecvCLControlLoop(reply), 0);
    EXPECT_STREQ(reply, "");

    // The open answers 0 without giving a port, so a caller has to look at the number as well as
    // the result.
    short port = -1;
    EXPECT_EQ(PCISerialFunc_Init(), 0);
    EXPECT_EQ(PCISerialFunc_OpenSerialDriver(nullptr, &port), 0);
    EXPECT_EQ(port, -1) << "the open gives no port number";
    for (short p : {short(-1), short(0), short(kSerialHandleBase)}) {
        unsigned char buf[5] = {9, 9, 9, 9, 9};
        // The count goes in as the wanted length and normally comes back as the length done. Here
        // it stays 5 with result 0, so neither shows that nothing was read.
        long count = 5;
        EXPECT_EQ(PCISerialFunc_Read(p, buf, &count, 10), 0);
        EXPECT_EQ(count, 5) << "the count stays as the caller set it";
        EXPECT_EQ(buf[0], 9);
        count = 3;
        EXPECT_EQ(PCISerialFunc_Send(p, buf, &count, 60), 0);
        EXPECT_EQ(count, 3);
        long waiting = 77, bits = 88;
        EXPECT_EQ(PCISerialFunc_SerGetBuf(p, &waiting), 0);
        EXPECT_EQ(PCISerialFunc_GetStatus(p, &bits), 0);
        EXPECT_EQ(waiting, 77);
        EXPECT_EQ(bits, 88);
        EXPECT_EQ(PCISerialFunc_SetBaudRate(p, 9600), 0);
        EXPECT_EQ(PCISerialFunc_SetParam(p, 9600, 'n', 8, 1, 'n'), 0);
        PCISerialFunc_CloseDriver(p);
    }
}

TEST_F(CameraLinkPortTest, CtxnIsOpenOnlyBesideAnOpenPort) {
    OpenCTXN();
    EXPECT_EQ(gSerialOpened, 0);
    // Leftovers set by hand: CloseCTXN must clear the type and the flag even though nothing was
    // opened.
    gUSBSerialType = kSerialTypeFTDI;
    rsOpenFlag = 0x6E00;
    CloseCTXN();
    EXPECT_EQ(gUSBSerialType, 0u);
    EXPECT_EQ(rsOpenFlag, 0);

    sim::KpdfCameraSim camera;
    configureLine(camera.slavePath());
    ASSERT_NE(OpenCLControlPort(), 0);
    OpenCTXN();
    EXPECT_EQ(gSerialOpened, 1);
    // Closing this also closes the camera port beneath it, hence gCLPort 0 afterwards.
    CloseCTXN();
    EXPECT_EQ(gSerialOpened, 0);
    EXPECT_EQ(gCLPort, 0);
}

TEST_F(CameraLinkPortTest, AConfiguredLineCarriesTheExchange) {
    sim::KpdfCameraSim camera;
    configureLine(camera.slavePath());
    const short opened = OpenCLControlPort();
    ASSERT_NE(opened, 0);
    EXPECT_EQ(OpenCLControlPort(), opened) << "a second open keeps the port";
    short port = -1;
    EXPECT_EQ(PCISerialFunc_OpenSerialDriver(nullptr, &port), 0);
    EXPECT_EQ(port, opened);

    // 0x05 is the ASCII enquiry character, and the camera answers it with 0x06, the acknowledge.
    unsigned char enq = 0x05;
    long len = 1;
    EXPECT_EQ(PCISerialFunc_Send(port, &enq, &len, 60), 0);
    EXPECT_EQ(len, 1);
    unsigned char got = 0;
    len = 1;
    EXPECT_EQ(PCISerialFunc_Read(port, &got, &len, 60), 0);
    EXPECT_EQ(len, 1);
    EXPECT_EQ(got, 0x06);

    // Nothing more comes: the read ends with its time-out.
    const auto start = std::chrono::steady_clock::now();
    len = 1;
    // 6 ticks are 100 ms. A time-out returns 1 and sets the count to the 0 bytes read. The check
    // below runs on the real clock and asks for 90 ms, which leaves room for rounding.
    EXPECT_EQ(PCISerialFunc_Read(port, &got, &len, 6), 1);
    EXPECT_EQ(len, 0);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(90));

    PCISerialFunc_CloseDriver(port);
    EXPECT_EQ(gCLPort, 0);
}

TEST_F(CameraLinkPortTest, ADeviceThatCannotBeOpenedLeavesThePortClosed) {
    // A path that does not exist makes the open itself fail, unlike the first test, where no line
    // is set at all.
    configureLine(root_.path().string() + "/no-such-tty");
    EXPECT_EQ(OpenCLControlPort(), 0);
    char data[] = "x";
    EXPECT_FALSE(SendCLControl(data, 1));
}

} // namespace
} // namespace q7n::test
