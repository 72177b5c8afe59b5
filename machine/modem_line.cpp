// The controller line buffer. The unread data is buffer[0, unread); nothing else of the buffer
// means anything. Every read from the driver is limited to the room left, so the buffer is never
// overrun whatever the line delivers.
#include "machine/modem_line.h"

#include <poll.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "machine/command_channel.h"
#include "machine/loader_channel.h"
#include "machine/machine_hooks.h"
#include "machine/monitors.h"
#include "machine/serial_driver.h"
#include "machine/serial_ports.h"
#include "platform/log/debug_log.h"
#include "platform/system/clock.h"

SInt16 gSerialEvent = 0;
char gRemoveModemBuffer[1024] = {};
std::uint32_t gNowReciveContB = 0;
UInt8 putModemPortAddCR = 0;
long gPendProm = 0;
UInt8 gSerialMonitorEnable = 0;
char gSerialMonitorReadBuffer[4096] = {};
long gSerialMonitorReadBufferPtr = 0;

namespace {

constexpr char kSTX = 2;
constexpr char kCR = 13;
constexpr char kLF = 10;
constexpr char kEventByte = 0x14;
constexpr std::size_t kDriverReadMax = 4096;
constexpr std::size_t kClearReadMax = 1024;

std::vector<std::uint8_t> rsBuffer; // empty: no buffer
std::size_t unread = 0;             // readPtr - rsBufferStart

bool haveBuffer() {
    return !rsBuffer.empty();
}

bool controllerPortOpen() {
    return haveBuffer() && rsOpenFlag != 0 && gfNum != 0;
}

// The operator's notice of the controller line's hang-up: due from the moment a read, a write or
// a wait meets it (the log line is written then), shown once at the end of that call, so that the
// alert's own loop never runs inside a half-done read of the buffer; forgotten when the line is
// open again.
enum class CutNotice { None, Due, Shown };
CutNotice cutNotice = CutNotice::None;
constexpr short kLineCutMessage = 76;

std::string controllerLineName() {
    std::string name = q7n::machine::portDescription(short(gfNum));
    return name.empty() ? "of the controller board" : name;
}

bool lineHungUp() {
    if (!gIsSerialFuncLib || !controllerPortOpen() || !q7n::machine::serialLineHungUp(short(gfNum)))
        return false;
    if (cutNotice == CutNotice::None) {
        cutNotice = CutNotice::Due;
        DebugPrintfWithTime("[ModemLine] the controller line %s hung up: nothing is read from it or written "
                            "to it until it is open again",
                            controllerLineName().c_str());
    }
    return true;
}

void tellLineCut() {
    if (cutNotice != CutNotice::Due) return;
    cutNotice = CutNotice::Shown;
    const std::string name = controllerLineName();
    q7n::machine::alertMachineMessage(kLineCutMessage, name, "The controller line " + name + " hung up.");
}

// A write meets a hung-up line: the line is opened again when its device is back.
bool lineBackForWrite() {
    if (!lineHungUp()) return true;
    tellLineCut();
    if (!q7n::machine::reopenHungUpControllerPort()) return false;
    cutNotice = CutNotice::None;
    DebugPrintfWithTime("[ModemLine] the controller line %s is open again", controllerLineName().c_str());
    return true;
}

std::size_t room() {
    return rsBuffer.size() - unread;
}

void dropHead(std::size_t n) {
    n = std::min(n, unread);
    std::memmove(rsBuffer.data(), rsBuffer.data() + n, unread - n);
    unread -= n;
}

std::size_t putBackLength() {
    return ::strnlen(gRemoveModemBuffer, sizeof gRemoveModemBuffer - 1);
}

void monitorRead(const std::uint8_t* data, std::size_t len) {
    if (gSerialMonitorEnable && len > 0) PutSerialMonitorRead(reinterpret_cast<const char*>(data), long(len));
}

// The loader-frame time-out, first step of every read.
void expireLoaderFrame() {
    if (gNowReciveContB == 0) return;
    if (std::uint32_t(q7n::time::ticks() - gNowReciveContB) < kLoaderFrameTicks) return;
    clearModemBuffer();
    gNowReciveContB = 0;
    Ch2Inport(kClearedCh2Notice);
}

// Reads what the driver has behind the unread data, as far as there is room. A hung-up line is
// not read: it has nothing more to give.
void readDriver() {
    if (lineHungUp()) return;
    long len = long(std::min(kDriverReadMax, room()));
    if (len <= 0) return;
    std::uint8_t* at = rsBuffer.data() + unread;
    readRS(short(gfNum), &len, at);
    if (len <= 0) {
        lineHungUp();
        return;
    }
    unread += std::size_t(len);
    monitorRead(at, std::size_t(len));
}

// Moves the put-back text behind the unread data; what does not fit stays in the store.
void takePutBack() {
    std::size_t len = putBackLength();
    if (len == 0) return;
    std::size_t n = std::min(len, room());
    std::uint8_t* at = rsBuffer.data() + unread;
    std::memcpy(at, gRemoveModemBuffer, n);
    unread += n;
    monitorRead(at, n);
    std::memmove(gRemoveModemBuffer, gRemoveModemBuffer + n, len - n + 1);
}

short openControllerPort() {
    cutNotice = CutNotice::None;
    short port = openRS(1, 0, 0);
    if (port == 0) return -1;
    gfNum = port;
    return 0;
}

} // namespace

short newModemPort(short size, unsigned char) {
    if (SerialFunc_Init() == 0) gIsSerialFuncLib = 1;
    rsBuffer.assign(std::size_t(std::max(size, kModemBufferMinSize)), 0);
    unread = 0;
    gNowReciveContB = 0;
    return openControllerPort();
}

short OpenModemPort(short, unsigned char) {
    if (!haveBuffer()) return -1;
    return openControllerPort();
}

short reOpenModemPort() {
    if (!haveBuffer()) return newModemPort(kModemBufferSize, 0) == 0 ? short(gfNum) : 0;
    short port = openRS(1, 0, 0);
    if (port != 0) {
        gfNum = port;
        cutNotice = CutNotice::None;
    }
    return port;
}

void CloseModemPort() {
    if (rsOpenFlag == 0) return;
    closeRS(short(gfNum), gfNum2);
    // The camera-link control port (gCLPort) is never opened on this machine.
    gfNum = 0;
    rsBuffer.clear();
    rsBuffer.shrink_to_fit();
    unread = 0;
    gNowReciveContB = 0;
    rsOpenFlag = 0;
    cutNotice = CutNotice::None;
}

void PutSerialMonitorWrite(const char* text) {
    if (!gSerialMonitorEnable) return;
    auto& monitor = q7n::hooks::Hooks<q7n::machine::SerialMonitorHooks>::get();
    if (!monitor.serialMonitorExists()) {
        gSerialMonitorEnable = 0;
        return;
    }
    AddDatas_Serial_Monitor(text ? text : "", std::string_view(gSerialMonitorReadBuffer,
                                                               std::size_t(gSerialMonitorReadBufferPtr)));
    gSerialMonitorReadBufferPtr = 0;
    gSerialMonitorReadBuffer[0] = 0;
}

void PutSerialMonitorRead(const char* data, long len) {
    // The buffer stays 0-terminated; bytes beyond its end are not kept.
    long roomLeft = long(sizeof gSerialMonitorReadBuffer) - 1 - gSerialMonitorReadBufferPtr;
    long n = std::clamp(len, 0L, std::max(roomLeft, 0L));
    std::memcpy(gSerialMonitorReadBuffer + gSerialMonitorReadBufferPtr, data, std::size_t(n));
    gSerialMonitorReadBufferPtr += n;
    gSerialMonitorReadBuffer[gSerialMonitorReadBufferPtr] = 0;
}

void OpenSerialMonitorBrowaer() {
    auto& monitor = q7n::hooks::Hooks<q7n::machine::SerialMonitorHooks>::get();
    if (monitor.serialMonitorExists()) return;
    if (monitor.open()) gSerialMonitorEnable = 1;
}

bool PutModemPort(const char* text) {
    if (rsOpenFlag == 0 || gfNum == 0 || text == nullptr) return false;
    if (!lineBackForWrite()) {
        DebugPrintfWithTime("[W] %s not written: the controller line is cut", text);
        return false;
    }
    PutSerialMonitorWrite(text);
    DebugPrintfWithTime("[W] %s", text);
    auto* bytes = reinterpret_cast<unsigned char*>(const_cast<char*>(text));
    bool ok = prStr(short(gfNum), bytes, long(std::strlen(text)));
    if (gIsUSBSerial == FOUR_CHAR_CODE("ftdi") && putModemPortAddCR) {
        unsigned char cr[1] = {kCR};
        ok = prStr(short(gfNum), cr, 1);
    }
    if (!ok && lineHungUp()) tellLineCut();
    return ok;
}

void PutModemPortAddCR(unsigned char flag) {
    putModemPortAddCR = flag;
}

long GetModemLen() {
    if (!controllerPortOpen()) return 0;
    expireLoaderFrame();
    if (lineHungUp()) {
        tellLineCut();
        return 0;
    }
    long n = 0;
    serialGetLen(short(gfNum), &n);
    if (n != 0 && gNowReciveContB == 0 && room() > 0) {
        char c = read1RS();
        rsBuffer[unread++] = std::uint8_t(c);
        monitorRead(&rsBuffer[unread - 1], 1);
        if (c == kSTX) gNowReciveContB = std::max<std::uint32_t>(q7n::time::ticks(), 1);
    }
    if (gNowReciveContB == 0) return n;
    char scratch[512];
    GetModemLineWithMaxLen(scratch, 256);
    return 0;
}

bool GetModemLine(ModemLine& line) {
    return GetModemLineWithMaxLen(line.bytes(), int(ModemLine::kMaxChars));
}

bool GetModemLine(std::span<char, ModemLine::kBytes> line) {
    return GetModemLineWithMaxLen(line, int(ModemLine::kMaxChars));
}

namespace {

bool takeLine(std::span<char> out, int maxLen) {
    if (out.empty()) return false;
    char* line = out.data();
    line[0] = 0;
    if (!controllerPortOpen() || maxLen < 0) return false;
    expireLoaderFrame();
    takePutBack();
    readDriver();

    // The line and its terminator must fit the caller's buffer, whatever maxLen says.
    const std::size_t limit = std::min(std::size_t(maxLen), out.size() - 1);
    for (;;) {
        if (unread == 0) return false;
        if (rsBuffer[0] == std::uint8_t(kLF)) {
            dropHead(1);
            if (unread == 0) return false;
        }
        auto* begin = rsBuffer.data();
        auto* cr = static_cast<std::uint8_t*>(std::memchr(begin, kCR, unread));
        std::size_t len = cr ? std::size_t(cr - begin) : unread;
        if (len > limit) {
            // A line longer than the caller allows: drop it (through its CR when it has one) and go
            // on with the lines behind it.
            std::size_t dropped = cr ? len + 1 : unread;
            DebugPrintfWithTime("[ModemLine] dropped %zu bytes without CR within %zu", dropped, limit);
            dropHead(dropped);
            continue;
        }
        std::memcpy(line, begin, len);
        line[len] = 0;
        if (!cr) {
            // Incomplete: the text stays in the buffer. A loader frame read here rather than byte by
            // byte gets the same time to complete, so that a cut frame never runs into the next.
            if (line[0] == kSTX && gNowReciveContB == 0)
                gNowReciveContB = std::max<std::uint32_t>(q7n::time::ticks(), 1);
            return false;
        }
        gSerialEvent = SInt16(gSerialEvent + std::count(begin, begin + len, std::uint8_t(kEventByte)));
        dropHead(len + 1);
        if (line[0] == kSTX) {
            gNowReciveContB = 0;
            Ch2Inport(line);
            line[0] = 0; // a loader text is never mistaken for a reply or a prompt
            return false;
        }
        return true;
    }
}

} // namespace

bool GetModemLineWithMaxLen(std::span<char> out, int maxLen) {
    const bool complete = takeLine(out, maxLen);
    tellLineCut();
    return complete;
}

long GetModemLens() {
    if (!controllerPortOpen()) return 0;
    if (lineHungUp()) {
        tellLineCut();
        return 0;
    }
    long n = 0;
    serialGetLen(short(gfNum), &n);
    return n;
}

short GetModemLenLen() {
    return short(GetModemLen() + getRemoveModemBufferLen());
}

short getRemoveModemBufferLen() {
    return short(putBackLength());
}

void RemoveModemLine(const char* text) {
    if (text == nullptr) return;
    std::size_t have = putBackLength();
    std::size_t add = std::min(std::strlen(text), sizeof gRemoveModemBuffer - 1 - have);
    std::memcpy(gRemoveModemBuffer + have, text, add);
    gRemoveModemBuffer[have + add] = 0;
}

void cutModemBuffer(short n) {
    if (n > 0 && gPendProm == '>') gPendProm = '<';
    std::size_t count = std::size_t(n < 0 ? -long(n) : long(n));
    if (count > unread) return;
    dropHead(count);
}

void cutPrompt(const char* text) {
    if (text == nullptr || text[0] != '>') return;
    short n = 0;
    while (text[n] == '>') ++n;
    cutModemBuffer(n);
}

void clearModemBuffer() {
    if (!controllerPortOpen()) return;
    long len = long(std::min(kClearReadMax, rsBuffer.size()));
    if (!lineHungUp()) readRS(short(gfNum), &len, rsBuffer.data());
    unread = 0;
    gSerialEvent = 0;
}

void SerialEventOccurs() {
    ++gSerialEvent;
}

namespace q7n::machine {

std::size_t modemUnreadLength() {
    return unread;
}

std::size_t dropLeadingPrompts() {
    // A pipelined move still awaits its prompt: what is there may be that move's.
    if (!controllerPortOpen() || gPendProm == '>') return 0;
    expireLoaderFrame();
    takePutBack();
    readDriver();
    std::size_t n = 0, prompts = 0;
    for (; n < unread && (rsBuffer[n] == '>' || rsBuffer[n] == kCR || rsBuffer[n] == kLF); ++n)
        if (rsBuffer[n] == '>') ++prompts;
    dropHead(n);
    tellLineCut();
    return prompts;
}

bool controllerLineHungUp() {
    return lineHungUp();
}

void waitModemInput() {
    if (GetModemLens() > 0) return;
    const short slot = gIsSerialFuncLib && controllerPortOpen() ? GetRefToTableNo(short(gfNum)) : -1;
    const int fd = slot >= 0 ? gSerialFunc[slot].fd : 0;
    // A hung-up line is not polled: it reads as ready for ever.
    if (fd <= 0 || lineHungUp()) {
        time::sleepMicros(1000);
        return;
    }
    // Wake as soon as a byte comes. A clock that did not move meanwhile (a test's fake clock) is
    // told of the millisecond; a hung-up line reads as ready with nothing to read, and then the
    // millisecond is slept, so that no wait turns into a busy loop.
    const std::int64_t before = time::clock().monotonicMicros();
    pollfd p{fd, POLLIN, 0};
    const int r = ::poll(&p, 1, 1);
    if (r > 0 && (p.revents & POLLIN) && GetModemLens() > 0) return;
    if (r > 0 && lineHungUp()) tellLineCut();
    if (r > 0 || time::clock().monotonicMicros() == before) time::sleepMicros(1000);
}

} // namespace q7n::machine
