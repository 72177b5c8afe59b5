// The camera-link control port on the configured camera control line, or fixed answers without one.
//
// Invariant: gCLPort is 0 or the handle of the one open driver slot that holds the camera control
// line; every grabber function acts only on that handle.
#include "machine/camera_link_port.h"

#include "machine/serial_driver.h"
#include "machine/serial_ports.h"
#include "platform/base/pascal_strings.h"
#include "platform/system/clock.h"
#include "platform/system/user_defaults.h"

Boolean gSerialOpened = 0;

namespace {

constexpr long kCameraLineRate = 9600;

// The test against 0 matters: while no line is open gCLPort is 0, and a caller passing port 0
// would otherwise match it.
bool onControlLine(short port) {
    return gCLPort != 0 && port == gCLPort;
}

} // namespace

namespace q7n::machine {

// A stored value that is not a string counts as no line, the same as an absent key.
std::string cameraControlLine() {
    const auto v = UserDefaults::standard().object(kCameraControlLineKey);
    if (!v || !v->string()) return {};
    return *v->string();
}

void resetCameraLinkPortForTest() {
    CloseCLControlPort();
    gSerialOpened = 0;
}

} // namespace q7n::machine

// Calling it again while the port is open returns the same handle. Each failure path returns
// gCLPort, which is still 0 there, because the handle is stored only once both the open and the
// line settings have succeeded.
short OpenCLControlPort() {
    gIsSerialFuncLib = 1;
    if (gCLPort != 0) return gCLPort;
    const std::string device = q7n::machine::cameraControlLine();
    if (device.empty()) return gCLPort;
    const q7n::PascalString name(device);
    short handle = 0;
    if (SerialFunc_OpenSerialDriver(name.bytes, &handle) != 0) return gCLPort;
    if (SerialFunc_SetParam(handle, kCameraLineRate, 'n', 8, 1, 'n') != 0) {
        // The driver slot is already open here, and no other variable holds its handle, so it has
        // to be closed before leaving.
        SerialFunc_CloseDriver(handle);
        return gCLPort;
    }
    gCLPort = handle;
    return gCLPort;
}

void CloseCLControlPort() {
    if (gCLPort != 0) {
        gSerialOpened = 0;
        SerialFunc_CloseDriver(gCLPort);
    }
    gCLPort = 0;
}

bool SendCLControl(char* data, long len) {
    if (gCLPort == 0 || data == nullptr || len <= 0) return false;
    // The driver writes the count sent back into n, so a partial write, say 5 of 8 bytes, is
    // reported as false.
    long n = len;
    return SerialFunc_Send(gCLPort, reinterpret_cast<unsigned char*>(data), &n) == 0 && n == len;
}

long GetCLModemLen() {
    if (gCLPort == 0) return 0;
    long count = 0;
    if (SerialFunc_SerGetBuf(gCLPort, &count) != 0) return 0;
    return count;
}

short RecvCLControl(char*) {
    return 0;
}

// Reads in pieces of at most 256 bytes until the count is 0: 600 waiting bytes go as 256, 256 and
// 88. A read that fails without delivering a byte ends the loop, which could otherwise spin on the
// same count.
short ClearCLControl() {
    if (gCLPort == 0) return 0;
    long waiting = 0;
    while (SerialFunc_SerGetBuf(gCLPort, &waiting) == 0 && waiting > 0) {
        unsigned char junk[256];
        long n = waiting < long(sizeof junk) ? waiting : long(sizeof junk);
        if (SerialFunc_Read(gCLPort, junk, &n, 0) != 0 && n == 0) break;
    }
    return 0;
}

short RecvCLControlLoop(char* reply) {
    if (reply != nullptr) reply[0] = 0;
    if (gCLPort != 0) q7n::time::sleepTicks(15);
    return 0;
}

// Does not open the line itself: without an earlier successful OpenCLControlPort the mark stays 0.
void OpenCTXN() {
    if (gSerialOpened) return;
    gIsSerialFuncLib = 1;
    if (gCLPort != 0) gSerialOpened = 1;
}

void CloseCTXN() {
    if (gCLPort != 0) gSerialOpened = 0;
    gCLPort = 0;
    gUSBSerialType = 0;
    rsOpenFlag = 0;
}

void PutCTXN(char*, int) {}

short PCISerialFunc_Init() {
    return 0;
}

// The result is 0 even when no line opened, so a caller must preset *port and look at it
// afterwards to learn the outcome.
short PCISerialFunc_OpenSerialDriver(const unsigned char*, short* port) {
    const short opened = OpenCLControlPort();
    if (opened != 0 && port != nullptr) *port = opened;
    return 0;
}

short PCISerialFunc_Send(short port, unsigned char* data, long* len, short) {
    if (!onControlLine(port) || len == nullptr) return 0;
    // The send overwrites *len with the count sent, so the requested length is kept for the
    // comparison.
    const long want = *len;
    if (SerialFunc_Send(port, data, len) != 0 || *len != want) return -1;
    return 0;
}

short PCISerialFunc_Read(short port, unsigned char* buf, long* len, short ticks) {
    if (!onControlLine(port) || len == nullptr) return 0;
    return SerialFunc_Read(port, buf, len, ticks);
}

short PCISerialFunc_SerGetBuf(short port, long* count) {
    if (!onControlLine(port) || count == nullptr) return 0;
    return SerialFunc_SerGetBuf(port, count);
}

short PCISerialFunc_GetStatus(short port, long* bits) {
    if (!onControlLine(port) || bits == nullptr) return 0;
    return SerialFunc_GetStatus(port, bits);
}

short PCISerialFunc_SetBaudRate(short port, long rate) {
    if (!onControlLine(port)) return 0;
    return SerialFunc_SetBaudRate(port, rate);
}

short PCISerialFunc_SetParam(short port, long rate, char parity, short dataBits, short stopBits, char flow) {
    if (!onControlLine(port)) return 0;
    return SerialFunc_SetParam(port, rate, parity, dataBits, stopBits, flow);
}

// A number other than the open handle is ignored, so a stale port number cannot close the line.
void PCISerialFunc_CloseDriver(short port) {
    if (onControlLine(port)) CloseCLControlPort();
}
