// The serial port layer (see serial_ports.h for its guarantees).
//
// Invariants: gSerialPortUsed[i] is 1 exactly while the port at list index i is held open by this
// layer, and portHandle[i] is then its handle; a close frees the mark, so a port closed and opened
// again is found again. gFXLINEUP_Num only ever names the controller's port, since reBootSerial
// opens that index as the controller.

#include "machine/serial_ports.h"

#include <termios.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "machine/capture_serial_channel.h"
#include "machine/modem_line.h"
#include "machine/serial_driver.h"
#include "machine/usb_serial_direct.h"
#include "platform/base/pascal_strings.h"
#include "platform/log/debug_log.h"
#include "platform/system/alert_hook.h"
#include "platform/system/clock.h"
#include "platform/ui/alerts.h"
#include "platform/ui/sounds.h"

// These globals are the state the layer shares. openRS only returns a port and sets rsOpenFlag;
// storing the port in gfNum is left to the caller, and setSerialBitRate, read1RS and reBootSerial
// then work on gfNum. Reads, writes and status calls pick their back end afresh on each call from
// gIsSerialFuncLib, gUSBSerialPtr and the port number, so changing one of these while a port is
// open sends its traffic down another path.
long gfNum = 0;
// serStatus reports a hold for this port alone; for another port number it hands back a cleared
// record.
short gfNum2 = 0;
short gCLPort = 0;
long rsOpenFlag = 0;
long gIsSerialFuncLib = 0;
// Zero means "not listed yet": listPortsOnce fills the lists only then. List indexes stay
// meaningful as long as this stays non-zero, and gSerialPortUsed, portHandle and gFXLINEUP_Num all
// rely on them.
short gPortNum = 0;
Str255 gPortNameList[kSerialPortListSize] = {};
Str255 gPortPathList[kSerialPortListSize] = {};
long gSerialPortUsed[kSerialPortListSize] = {};
// Decides which modem line counts as the hold signal in serStatus. openRS clears it on entry and
// the port search sets it again, so it describes the latest open, not a particular port.
OSType gUSBSerialType = 0;
// Unlike gUSBSerialType this survives the start of an openRS and is cleared by closeRS. While it
// is set, getUSBSerialDriverName begins its search at the third table row.
OSType gIsUSBSerial = 0;
short gFXLINEUP_Num = -1;
// Opens still allowed: openRS counts this down on each call and refuses once it is negative.
// Starting from 10, eleven calls get through (10 down to 0) and the twelfth returns 0 at once.
long trycount = 10;
short gMyBitRate = 0;
// A bit rate code as setSerialBitRate takes it, not a rate: 4 stands for 19200. takeControllerPort
// applies it after a re-open.
long gSerialBaud = 0;

// Searched from the top by getUSBSerialDriverName; a first id of 0 ends the table and a 0 ends
// each list of second ids. Row order matters, since a search made while gIsUSBSerial is set skips
// the first two rows.
const USBSerialRow gUSBSerials[] = {
    {0x0B93, "/dev/tty.usbserial-", "%08X", FOUR_CHAR_CODE("vks0"), {0x0001, 0}},
    {0x0403, "/dev/tty.usbserial-", "%08X", kSerialTypeFTDI, {0x6001, 0}},
    {0x06CD, "/dev/tty.USA28X", "%X", kSerialTypeKeyspan0, {0x0114, 0x0113, 0x0101, 0x0102, 0}},
    {0x2303, "/dev/tty.usbserial", "%08X", kSerialTypePUSA, {0x067B, 0}},
    {0, "", "", 0, {0}},
};

namespace q7n::machine::port_layer {
namespace {

// In order of preference. "usbserial" has to stay last: it is also part of every "usbserial-"
// name, so placed earlier it would claim those ports and give them kSerialTypePUSA.
constexpr const char* kPatterns[] = {"FXLINEUP",       "usbserial-", "FTB5QTOG",
                                     "SLAB_USBtoUART", "USA28X",     "usbserial"};
// Keep equal to the initial value of trycount, so that a reset gives the same number of opens as a
// fresh start.
constexpr long kInitialTryCount = 10;
// One second at 60 ticks per second.
constexpr long kCTSHoldTicks = 60;
constexpr long kMonitorListSize = 32;

// The handle each held port was opened with, by list index.
short portHandle[kSerialPortListSize] = {};
// reBootSerial is running (it opens the port and writes to it, and a failed write re-boots).
bool rebooting = false;

// Where the bytes of a port go: the terminal driver, the directly driven USB adapter, the capture
// component's channel, or nowhere.
enum class Backend { Driver, UsbDirect, Channel, None };

// With gIsSerialFuncLib set, a port number that is not the direct one goes to the driver, even 0
// or a stale handle, because the driver itself answers -1 for those. Without it a port must be
// positive and the component open, otherwise there is no back end.
Backend backendFor(short port) {
    if (gIsSerialFuncLib) {
        return port == kUSBDirectSerialPort && gUSBSerialPtr ? Backend::UsbDirect : Backend::Driver;
    }
    if (port > 0 && hooks::Hooks<CaptureSerialHooks>::get().componentOpen()) return Backend::Channel;
    return Backend::None;
}

// The four words carry both request and reply. For calls on an open port, words[1] takes the port
// in and brings the count or status back, and words[3] takes the length; an open returns its
// status in words[1] and the new port in words[3]. Callers must therefore fill a new array for
// each call.
void channelCall(short code, void* pointer, short words[4]) {
    hooks::Hooks<CaptureSerialHooks>::get().call(code, pointer, words);
}

void stopAlert(const std::string& text) {
    Str255 p;
    toPascal(text, p);
    doStopAlert2(p);
}

void errorOut(const std::string& text) {
    Str255 p;
    toPascal(text, p);
    doErrorOut2(p);
}

bool contains(const unsigned char* pascalName, std::string_view what) {
    return pascalView(pascalName).find(what) != std::string_view::npos;
}

// Forgets the used mark of a port this layer closes.
void releasePort(short port) {
    // Free entries of portHandle hold 0, so port 0 must never be looked up. The mark has to go
    // with the close because the driver numbers handles by slot: a later open can get the same
    // handle, and a stale entry would then match it.
    if (port == 0) return;
    for (int i = 0; i < kSerialPortListSize; ++i) {
        if (gSerialPortUsed[i] && portHandle[i] == port) {
            gSerialPortUsed[i] = 0;
            portHandle[i] = 0;
        }
    }
}

// The list index of the port held open with `port`; -1 when none.
int indexOfPort(short port) {
    if (port == 0) return -1;
    for (int i = 0; i < kSerialPortListSize; ++i)
        if (gSerialPortUsed[i] && portHandle[i] == port) return i;
    return -1;
}

// The device at list index i, opened again as h, becomes the controller port: the controller
// line's framing, then its bit rate (which also asks the board who it is and drops the answer).
void takeControllerPort(int i, short h) {
    // Mark, handle and gfNum are set before the bit rate, because setSerialBitRate finds its port
    // through gfNum. It also does nothing while rsOpenFlag is 0, so an earlier open must have set
    // that.
    gSerialPortUsed[i] = 1;
    portHandle[i] = h;
    gfNum = h;
    SerialFunc_SetParam(h, 9600, 'n', 8, 1, 'x');
    setSerialBitRate(short(gSerialBaud));
}

// Steps of 1 ms on the clock in use until `ticks` have passed since `start`.
bool ticksPassed(std::uint32_t start, long ticks) {
    // True at once when `ticks` is 0 or negative.
    return long(time::ticks() - start) >= ticks;
}

// Opens through the capture component. The look-up comes first because the component opens by
// device name; it also sets the adapter type as a side effect. A result of 0 means no port.
short openOnChannel(short kind) {
    if (!hooks::Hooks<CaptureSerialHooks>::get().componentOpen()) {
        rsOpenFlag = 0;
        return 0;
    }
    char name[512] = {};
    if (getUSBSerialDriverName(name, kind) == 0) return 0;
    short words[4] = {0, 0, 0, 0};
    channelCall(q7n::machine::kCaptureSerialOpen, name, words);
    short result = words[3];
    if (words[3] < 0 || words[1] != 0) {
        // A negative port is a failed open as much as a non-zero status: never a port number.
        stopAlert("Serial Open Error?");
        result = 0;
    }
    rsOpenFlag = result;
    return result;
}

void listPortsOnce() {
    // An empty listing leaves gPortNum at 0, so the next open looks again. Once something was
    // listed the arrays stay as they are, and a device plugged in later does not shift the indexes
    // of open ports.
    if (gPortNum != 0) return;
    // Passed as the capacity; the driver replaces it with the number listed.
    gPortNum = kSerialPortListSize;
    for (int i = 0; i < kSerialPortListSize; ++i) {
        gSerialPortUsed[i] = 0;
        portHandle[i] = 0;
        gPortNameList[i][0] = 0;
        gPortPathList[i][0] = 0;
    }
    SerialFunc_GetSerialPortList(gPortNameList, gPortPathList, &gPortNum);
}

// The list index of the port to open for `kind` and the types it brings; -1 when none.
int choosePort(short kind) {
    // The pattern loop is the outer one, so a better pattern wins over an earlier place in the
    // list: with "SLAB_USBtoUART" at index 0 and "usbserial-X1" at index 1, index 1 is chosen.
    for (const char* pattern : kPatterns) {
        const std::string_view pat(pattern);
        for (int i = 0; i < gPortNum && i < kSerialPortListSize; ++i) {
            // Ports already held are passed over, which lets a second open find another adapter of
            // the same pattern.
            if (gSerialPortUsed[i] || !contains(gPortNameList[i], pat)) continue;
            if (pat == "USA28X") {
                // This adapter lists two ports: kind 1 takes the one named "P2.2", any other kind
                // "P1.1".
                if (!contains(gPortNameList[i], kind == 1 ? "P2.2" : "P1.1")) continue;
                gUSBSerialType = kSerialTypeKeyspan1;
            } else if (pat == "SLAB_USBtoUART") {
                gIsUSBSerial = gUSBSerialType = kSerialTypeUART;
            } else if (pat == "usbserial") {
                gIsUSBSerial = gUSBSerialType = kSerialTypePUSA;
            } else if (contains(gPortNameList[i], "usbserial-FT")) {
                // Sets the type only: gIsUSBSerial and gFXLINEUP_Num keep their values, so this
                // choice does not make the port one that reBootSerial opens.
                gUSBSerialType = kSerialTypeFTDI;
            } else if (contains(gPortNameList[i], "usbserial-A")) {
                // Passed over for this pattern; the name still contains "usbserial", so the last
                // pattern can take it when nothing before it matched.
                continue;
            } else {
                gIsUSBSerial = gUSBSerialType = kSerialTypeFTDI;
                // Remembers the index for reBootSerial, for kind 1 only, since that is the port
                // re-opened as the controller.
                if (kind == 1) gFXLINEUP_Num = short(i);
            }
            return i;
        }
    }
    return -1;
}

// The hold signal of an adapter type: 0x100 data set ready, 0x20 clear to send, 0 none.
long holdSignalOf(OSType type) {
    // Types not named here give 0, which serStatus takes as "never holds".
    switch (type) {
    case kSerialTypeFTDI:
    case kSerialTypeKeyspan2:
    case kSerialTypePUSA:
        return 0x100;
    case kSerialTypeKeyspan0:
    case kSerialTypeKeyspan1:
        return 0x20;
    default:
        return 0;
    }
}

} // namespace
} // namespace q7n::machine::port_layer

// Returns the port, or 0 for every kind of failure. The try count drops on each call that gets
// past the check, successful or not, and setSerialTryCount sets it anew.
short openRS(short kind, short, short) {
    using namespace q7n::machine::port_layer;
    gUSBSerialType = 0;
    if (trycount < 0) return 0;
    --trycount;
    if (!gIsSerialFuncLib) return openOnChannel(kind);

    listPortsOnce();
    const int i = choosePort(kind);
    if (i < 0) return 0;
    short h = 0;
    if (SerialFunc_OpenSerialDriver(gPortPathList[i], &h) != 0) {
        stopAlert("Serial Open Error?");
        return 0;
    }
    // Marked only after the open succeeded, so a device that failed to open stays available to the
    // next search.
    gSerialPortUsed[i] = 1;
    portHandle[i] = h;
    rsOpenFlag = h;
    if (kind == 1 && contains(gPortNameList[i], "USA28X")) SerialFunc_SetParam(h, 9600, 'n', 8, 1, 'x');
    return h;
}

// Returns 0 for success. The caller's *len is left unchanged on every path, so it does not tell
// how much was sent.
short writeRS(short port, long* len, unsigned char* data) {
    using namespace q7n::machine::port_layer;
    if (!len) return -1;
    switch (backendFor(port)) {
    case Backend::UsbDirect: {
        IOReturn r =
            USBSerialSend(gUSBSerialPtr, reinterpret_cast<char*>(data), static_cast<unsigned long>(*len));
        // Only a time-out is tried again, at most twice, which makes three sends in all; another
        // error ends the loop at once.
        for (int retry = 0; retry < 2 && r == kIOReturnTimeout; ++retry) {
            delay(1);
            r = USBSerialSend(gUSBSerialPtr, reinterpret_cast<char*>(data), static_cast<unsigned long>(*len));
        }
        if (r != 0) {
            DebugPrintfWithTime("Communication lines were cut because an error occurred in the USB_Serial.");
            CloseModemPort();
            errorOut("Communication lines were cut because an error occurred in the USB_Serial.\r\r"
                     "Sorry: Finish a program.");
        }
        return short(r & 0xFFFF);
    }
    case Backend::Driver: {
        long n = *len;
        // For a valid handle the driver answers 0 even when the write failed; the failure shows in
        // n, which is then -1. Both have to be checked.
        if (SerialFunc_Send(port, data, &n) != 0) return -1;
        if (n < 0) {
            // The controller line hung up: the line buffer names the line and what to check, once,
            // and opens it again when it is back (modem_line.h); an alert per failed write and a
            // re-open of a device that is gone would only stack up behind that one.
            if (port == gfNum && q7n::machine::serialLineHungUp(port)) return -1;
            if (gfNum != 0) {
                char text[64];
                std::snprintf(text, sizeof text, "Serial write error %ld", n);
                stopAlert(text);
                // Only the controller's port is re-booted. The failed bytes are not sent again:
                // the caller still gets -1 and decides.
                if (port == gfNum) reBootSerial();
            }
            // A failed write is a failure whether or not a controller port exists.
            return -1;
        }
        return 0;
    }
    case Backend::Channel: {
        // The length travels in a 16-bit word, where anything above 0x7FFF would turn negative.
        if (*len > 0x7FFF) {
            stopAlert("Serial write error?");
            return -1;
        }
        short words[4] = {0, port, 0, short(*len)};
        channelCall(q7n::machine::kCaptureSerialWrite, data, words);
        if (words[1] != *len) {
            stopAlert("Serial write error?");
            return -1;
        }
        return 0;
    }
    case Backend::None:
        // With no back end the bytes are dropped and the write counts as done.
        return 0;
    }
    return 0;
}

// The number of bytes read comes back in *len. The result is 0 except on the direct path, which
// returns its status, so callers have to look at the count.
short readRS(short port, long* len, unsigned char* buf) {
    using namespace q7n::machine::port_layer;
    if (!len) return 0;
    switch (backendFor(port)) {
    case Backend::UsbDirect: {
        const IOReturn r = USBSerialRead(gUSBSerialPtr, reinterpret_cast<char*>(buf), len);
        return short(r);
    }
    case Backend::Driver:
        // A refused handle reads nothing; the count must not keep the caller's buffer size.
        if (SerialFunc_Read(port, buf, len, 0) < 0) *len = 0;
        return 0;
    case Backend::Channel: {
        // A larger request is cut to what a 16-bit word can carry; the reply is then limited to
        // the same size, so *len never exceeds what was asked for.
        const long size = *len > 0x7FFF ? 0x7FFF : *len;
        short words[4] = {0, port, 0, short(size)};
        channelCall(q7n::machine::kCaptureSerialRead, buf, words);
        *len = words[1] < 0 ? 0 : std::min<long>(words[1], size);
        return 0;
    }
    case Backend::None:
        *len = 0;
        return 0;
    }
    return 0;
}

// Gives the waiting bytes both as the result and in *count, which may be null. A failed driver
// call or a negative reply counts as 0.
long serialGetLen(short port, long* count) {
    using namespace q7n::machine::port_layer;
    long local = 0;
    if (!count) count = &local;
    *count = 0;
    switch (backendFor(port)) {
    case Backend::UsbDirect:
        USBSerialGetBuff(gUSBSerialPtr, count);
        break;
    case Backend::Driver:
        if (SerialFunc_SerGetBuf(port, count) != 0) *count = 0;
        break;
    case Backend::Channel: {
        short words[4] = {0, port, 0, 0};
        channelCall(q7n::machine::kCaptureSerialWaiting, nullptr, words);
        *count = words[1] < 0 ? 0 : words[1];
        break;
    }
    case Backend::None:
        break;
    }
    return *count;
}

void serStatus(short port, SerStaRec* sta) {
    using namespace q7n::machine::port_layer;
    if (!sta) return;
    *sta = SerStaRec{};
    if (port == 0 || port != gfNum2) return;
    switch (backendFor(port)) {
    case Backend::Driver: {
        long bits = 0;
        // A line without modem lines (or one that cannot be asked) never holds.
        if (SerialFunc_GetStatus(port, &bits) != 0) return;
        const long signal = holdSignalOf(gUSBSerialType);
        // The line holds when its signal is absent. With kSerialTypeFTDI the signal is 0x100, so
        // bits of 0x20 give a hold and bits of 0x120 do not.
        if (signal != 0 && (bits & signal) == 0) sta->ctsHold = 1;
        return;
    }
    case Backend::Channel: {
        // On this path only the two types whose hold signal is 0x20 are asked; other adapters
        // never hold.
        if (gUSBSerialType != kSerialTypeKeyspan0 && gUSBSerialType != kSerialTypeKeyspan1) return;
        short words[4] = {0, port, 0, 0};
        channelCall(q7n::machine::kCaptureSerialStatus, nullptr, words);
        if ((words[1] & 0x20) == 0) sta->ctsHold = 1;
        return;
    }
    case Backend::UsbDirect:
    case Backend::None:
        return;
    }
}

// Closes the ports and forgets the adapter type, so the next look-up starts again at the first
// table row. gfNum, gfNum2 and rsOpenFlag are not touched here; resetting them is up to the
// caller.
void closeRS(short port, short port2) {
    using namespace q7n::machine::port_layer;
    if (gIsSerialFuncLib) {
        if (port != 0) SerialFunc_CloseDriver(port);
        if (port2 != 0) SerialFunc_CloseDriver(port2);
        releasePort(port);
        releasePort(port2);
        if (gUSBSerialPtr) {
            USBSerialClose(gUSBSerialPtr);
            // backendFor and isUSB_DirectSerial test this pointer, so it must not outlive the
            // close.
            gUSBSerialPtr = nullptr;
        }
    } else if (port > 0 && q7n::hooks::Hooks<q7n::machine::CaptureSerialHooks>::get().componentOpen()) {
        short words[4] = {0, port, 0, 0};
        channelCall(q7n::machine::kCaptureSerialClose, nullptr, words);
    }
    gIsUSBSerial = 0;
    gUSBSerialType = 0;
}

// Sets the controller line to the rate of `code`, then sends VER and discards the reply. It needs
// a non-zero rsOpenFlag; without it even gMyBitRate stays as it was.
void setSerialBitRate(short code) {
    using namespace q7n::machine::port_layer;
    if (rsOpenFlag == 0) return;
    const long rate = q7n::machine::serialBitRateOfCode(code);
    if (gfNum > 0) {
        const short port = short(gfNum);
        switch (backendFor(port)) {
        case Backend::Driver:
            SerialFunc_SetParam(port, rate, 'n', 8, 1, 'x');
            break;
        case Backend::Channel: {
            termios t{};
            t.c_iflag = 4;
            t.c_cflag = CS8 | CREAD | CLOCAL;
            // Hardware flow control is on except for codes 1, 4 and 10: code 4 gives 19200 without
            // CRTSCTS, while code 2 gives 9600 with it.
            if (code != 1 && code != 4 && code != 10) t.c_cflag |= CRTSCTS;
            speed_t speed = B9600;
            if (rate == 38400) speed = B38400;
            if (rate == 19200) speed = B19200;
            cfsetispeed(&t, speed);
            cfsetospeed(&t, speed);
            short words[4] = {0, port, 0, 0};
            channelCall(q7n::machine::kCaptureSerialFraming, &t, words);
            break;
        }
        case Backend::UsbDirect:
        case Backend::None:
            break;
        }
    }
    delay(6);
    // Keeps the code, not the rate, and getSerialBitRate returns it in that form.
    gMyBitRate = code;
    unsigned char ver[] = "VER\r\n";
    long len = 5;
    // If this write fails on the driver, writeRS may call reBootSerial, which comes back here
    // through takeControllerPort. The rebooting flag ends that circle after one round.
    writeRS(short(gfNum), &len, ver);
    delay(12);
    // The board's answer to VER is of no use here: read and drop it.
    unsigned char scratch[1000];
    long got = sizeof scratch;
    readRS(short(gfNum), &got, scratch);
    delay(12);
    clearModemBuffer();
}

short getSerialBitRate() {
    return gMyBitRate;
}

// Closes the controller port and opens the device at gFXLINEUP_Num again. It does nothing unless
// choosePort recorded such an index. When the device does not open, gfNum stays 0 and further
// calls return at the first test.
void reBootSerial() {
    using namespace q7n::machine::port_layer;
    if (gfNum == 0 || gFXLINEUP_Num < 0 || gFXLINEUP_Num >= kSerialPortListSize || !gIsSerialFuncLib) return;
    // Re-booting writes VER; a write that fails again must not re-boot inside the re-boot.
    if (rebooting) return;
    rebooting = true;
    SerialFunc_CloseDriver(short(gfNum));
    releasePort(short(gfNum));
    gfNum = 0;
    short h = 0;
    if (SerialFunc_OpenSerialDriver(gPortPathList[gFXLINEUP_Num], &h) == 0 && h != 0)
        takeControllerPort(gFXLINEUP_Num, h);
    rebooting = false;
}

// 0 allows one more openRS; a negative value refuses every open until the count is set again.
void setSerialTryCount(int n) {
    trycount = n;
}

bool prStr(short port, unsigned char* text, long len) {
    long n = len;
    const short r = writeRS(port, &n, text);
    if (r != 0) {
        // The length limits what is printed, since the text need not end in a zero byte; the log
        // shows at most 255 bytes of it.
        const int shown = text && len > 0 ? int(std::min<long>(len, 255)) : 0;
        DebugPrintfWithTime("prStr err:%d port:%d str:%.*s", r, port, shown,
                            text ? reinterpret_cast<const char*>(text) : "");
        return false;
    }
    return true;
}

bool prChr(short port, unsigned char c) {
    long n = 1;
    return writeRS(port, &n, &c) == 0;
}

// Asks for the waiting count first, so no read starts on an empty line. A result of 0 means either
// no byte or a received zero byte; the caller cannot tell them apart.
char read1RS() {
    if (rsOpenFlag == 0 || gfNum == 0) return 0;
    long waiting = 0;
    if (serialGetLen(short(gfNum), &waiting) <= 0) return 0;
    unsigned char c = 0;
    long n = 1;
    readRS(short(gfNum), &n, &c);
    return n == 1 ? char(c) : 0;
}

// Waits for the hold to end, up to kCTSHoldTicks. False means the line is free, which is returned
// without any delay if it is free at the first look; true means it still held when the time ran
// out.
bool checkCTSHold(short) {
    using namespace q7n::machine::port_layer;
    const std::uint32_t start = q7n::time::ticks();
    for (;;) {
        SerStaRec sta;
        serStatus(gfNum2, &sta);
        if (!sta.ctsHold) return false;
        if (ticksPassed(start, kCTSHoldTicks)) return true;
        q7n::time::sleepMicros(1000);
    }
}

bool checkNocumErrs() {
    SerStaRec sta;
    serStatus(short(gfNum), &sta);
    return sta.cumErrs == 0 && sta.wrPend == 0;
}

bool isUSBSerial() {
    return gIsUSBSerial != 0;
}

bool isUSB_DirectSerial() {
    return gUSBSerialPtr != nullptr;
}

// Asks the component for each id pair in turn and builds the device name from the first non-zero
// location, which is also the result; 0 means none found. `name` must have room for 256 bytes, and
// the adapter type is set on the way.
long getUSBSerialDriverName(char* name, short kind) {
    using namespace q7n::machine::port_layer;
    if (!name) return 0;
    for (int row = gIsUSBSerial ? 2 : 0; gUSBSerials[row].firstId != 0; ++row) {
        const USBSerialRow& r = gUSBSerials[row];
        for (int k = 0; r.secondIds[k] != 0; ++k) {
            const UInt32 second = r.secondIds[k];
            // Each id is split into a high and a low word, second id in words 0 and 2, first id in
            // words 1 and 3. The location comes back in words 1 and 3.
            short words[4] = {short(second >> 16), short(r.firstId >> 16), short(second & 0xFFFF),
                              short(r.firstId & 0xFFFF)};
            channelCall(q7n::machine::kCaptureSerialLookUp, nullptr, words);
            const UInt32 location = (UInt32(UInt16(words[1])) << 16) | UInt16(words[3]);
            if (location == 0) continue;

            char printed[32];
            std::snprintf(printed, sizeof printed, r.format, location);
            // Trailing zeros of the location are dropped: 0x1A200000 prints as "1A200000" and
            // gives "/dev/tty.usbserial-1A2". This must come before the port suffix is added
            // below.
            std::string n = std::string(r.prefix) + printed;
            while (!n.empty() && n.back() == '0') n.pop_back();
            switch (r.type) {
            case kSerialTypeFTDI:
                gIsUSBSerial = gUSBSerialType = kSerialTypeFTDI;
                break;
            case FOUR_CHAR_CODE("vks0"):
                gIsUSBSerial = gUSBSerialType = kSerialTypeFTDI;
                // Replaces the name built from the location with a fixed one.
                n = std::string(r.prefix) + "FXLINEUP";
                break;
            case kSerialTypeKeyspan0:
                n += kind != 0 ? "P2.2" : "P1.1";
                gUSBSerialType = second == 0x0113 ? kSerialTypeKeyspan1 : kSerialTypeKeyspan0;
                break;
            default:
                break;
            }
            std::snprintf(name, 256, "%s", n.c_str());
            return long(location);
        }
    }
    return 0;
}

void terminatedUSB(USBSerial_Tag*, void* data) {
    using namespace q7n::machine::port_layer;
    // Calls that carry any other data value are ignored.
    if (data != reinterpret_cast<void*>(0x1234)) return;
    DebugPrintfWithTime("USB_Serial was pulled out.");
    CloseModemPort();
    errorOut("USB_Serial was pulled out.\r\rSorry: A serial line was cut.");
    sysbeep();
}

void SerialPortMonitor() {
    if (!gIsSerialFuncLib) return;
    q7n::alerts::toolkitMessage(q7n::machine::serialPortMonitorText(), q7n::ui::AlertStyle::Informational);
}

// Returns the ticks that really passed, which can be more than asked for.
long waitfor(long ticks) {
    using namespace q7n::machine::port_layer;
    const std::uint32_t start = q7n::time::ticks();
    while (!ticksPassed(start, ticks)) q7n::time::sleepMicros(1000);
    return long(q7n::time::ticks() - start);
}

short findQ7NMainPort(serialDriverName*, short) {
    return 1;
}

short findPrinterPort(serialDriverName*, short) {
    return 0;
}

short SerErrorJob(short, SerStaRec*) {
    return 0;
}

namespace q7n::machine {

// Any code other than 1 and 4 means 9600, so an unknown code still gives a usable rate.
long serialBitRateOfCode(short code) {
    switch (code) {
    case 1:
        return 38400;
    case 4:
        return 19200;
    default:
        return 9600;
    }
}

std::string serialPortMonitorText() {
    using namespace q7n::machine::port_layer;
    // A fresh listing goes into local arrays, so showing it cannot disturb gPortNameList and the
    // indexes that open ports depend on.
    Str255 names[kMonitorListSize];
    Str255 paths[kMonitorListSize];
    short count = kMonitorListSize;
    SerialFunc_GetSerialPortList(names, paths, &count);
    std::string text;
    for (int i = 0; i < count; ++i) {
        // Two names of up to 255 characters with separators, mark and line end come to 518
        // characters, so a line fits.
        char line[600];
        const bool used = i < kSerialPortListSize && gSerialPortUsed[i];
        std::snprintf(line, sizeof line, "%s . %s%s\r", fromPascal(names[i]).c_str(),
                      fromPascal(paths[i]).c_str(), used ? " <-@" : "");
        text += line;
    }
    return text;
}

// Empty when this layer does not hold the port in its list, as with a port opened through the
// capture component.
std::string portDescription(short port) {
    using namespace q7n::machine::port_layer;
    const int i = indexOfPort(port);
    if (i < 0) return {};
    return fromPascal(gPortNameList[i]) + " (" + fromPascal(gPortPathList[i]) + ")";
}

// Unlike reBootSerial this takes the index from the held port itself, so it also works for
// adapters that never set gFXLINEUP_Num. True only when the line had hung up and was opened again.
bool reopenHungUpControllerPort() {
    using namespace q7n::machine::port_layer;
    if (!gIsSerialFuncLib || rebooting) return false;
    const short dead = short(gfNum);
    const int i = indexOfPort(dead);
    if (i < 0 || !serialLineHungUp(dead)) return false;
    // The device is opened before the dead descriptor goes, so that a device still gone leaves the
    // controller port as it was: the next try finds it again.
    short h = 0;
    // The old slot is still in use here, so h is a different handle from dead, and a free driver
    // slot is needed for the moment both are open.
    if (SerialFunc_OpenSerialDriver(gPortPathList[i], &h) != 0 || h == 0) return false;
    // Set while VER is written, so that a failing write cannot start reBootSerial and close the
    // port just opened.
    rebooting = true;
    SerialFunc_CloseDriver(dead);
    releasePort(dead);
    takeControllerPort(i, h);
    rebooting = false;
    return true;
}

// Closes a single port and leaves the adapter type and the direct USB connection alone, where
// closeRS resets both.
void closeOnePort(short port) {
    using namespace q7n::machine::port_layer;
    if (port == 0) return;
    switch (backendFor(port)) {
    case Backend::Driver:
        SerialFunc_CloseDriver(port);
        releasePort(port);
        break;
    case Backend::Channel: {
        short words[4] = {0, port, 0, 0};
        channelCall(q7n::machine::kCaptureSerialClose, nullptr, words);
        break;
    }
    case Backend::UsbDirect:
    case Backend::None:
        break;
    }
}

// Only forgets state: no driver handle is closed here. resetSerialDriverForTest also closes the
// driver's open slots.
void resetSerialPortsForTest() {
    using namespace q7n::machine::port_layer;
    gfNum = 0;
    gfNum2 = 0;
    gCLPort = 0;
    rsOpenFlag = 0;
    gIsSerialFuncLib = 0;
    gPortNum = 0;
    for (int i = 0; i < kSerialPortListSize; ++i) {
        gPortNameList[i][0] = 0;
        gPortPathList[i][0] = 0;
        gSerialPortUsed[i] = 0;
        portHandle[i] = 0;
    }
    gUSBSerialType = 0;
    gIsUSBSerial = 0;
    gFXLINEUP_Num = -1;
    trycount = kInitialTryCount;
    gMyBitRate = 0;
    gSerialBaud = 0;
    gUSBSerialPtr = nullptr;
    rebooting = false;
}

} // namespace q7n::machine
