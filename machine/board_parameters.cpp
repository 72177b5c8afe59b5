/*
 * Reads and writes the axis parameters of the motion controller over the serial line and derives
 * the speed limits and origin speeds from them. A question for an axis brings back one line of
 * space-separated fields, which stays in gMMCBLine until the next list is read; the field readers
 * work on that shared line, so they must run before another axis is asked. Parameter n of an axis
 * is field n + 1 of its line, because field 0 is the echoed command: the speed written as
 * parameter 4 is read back as field 5. The stored speed limits must be set before
 * SetMicroStepVersion, which applies them.
 */
#include "machine/board_parameters.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "machine/camera_kind_flag.h"
#include "machine/command_channel.h"
#include "machine/controller_events.h"
#include "machine/controller_flags.h"
#include "machine/machine_hooks.h"
#include "machine/modem_line.h"
#include "machine/serial_ports.h"
#include "model/settings/prefers.h"
#include "platform/base/pascal_strings.h"
#include "platform/log/debug_log.h"
#include "platform/system/alert_hook.h"
#include "platform/system/clock.h"

// Set by SetMicroStepVersion and not cleared here; it decides whether writeMMCBParam also sends
// parameter 21.
Boolean gIsMicroStepMMCB = false;
double gMMCBMaxPPS = 14000;
// Below 1, readMMCBParam does not ask the Y axis at all.
double gMMCBMaxPPS_Y = 0;
Boolean gUseMMCBStoredMaxPPS = false;
double gMMCBStoredMaxPPS_X = 0;
double gMMCBStoredMaxPPS_Y = 0;
long gMMCBVersion = 0;
Boolean gIsUnderDevelopmentMMCB = false;
char gMMCBLine[kMMCBLineSize] = {};

SInt16 gOriginSlowSpeed = 500;
long MMCBOriginXSpeed = 0;
long MMCBOriginYSpeed = 0;
long MMCBOriginWSpeed = 0;
long MMCBOriginXAccelerator = 0;
float fMMCBResolution = 0;

namespace {

UInt8 gStoredVersion = 0;

constexpr long kListTicks = 60;
constexpr long kSettleTicks = 15;
constexpr long kStoreTicks = 180;
// The settings panel's record needs field 22 of X (micro-step division) and field 5 of Y.
constexpr int kFieldsNeededX = 23;
constexpr int kFieldsNeededY = 6;

void waitParamTicks(long ticks) {
    const std::uint32_t start = q7n::time::ticks();
    // The unsigned difference keeps the wait right when the tick counter wraps.
    while (std::uint32_t(q7n::time::ticks() - start) < std::uint32_t(ticks)) {
        delayProm();
        q7n::time::sleepMicros(1000);
    }
}

// Waits up to `ticks` for a controller line that is not an event line; true with the line in
// gMMCBLine. Event lines met on the way are left to the next command wait (gSerialEvent stays).
bool readListLine(long ticks) {
    // Emptied first, so that after a time-out the field readers find no field and give 0 instead
    // of an old value.
    gMMCBLine[0] = 0;
    const std::uint32_t start = q7n::time::ticks();
    char line[kMMCBLineSize];
    while (std::uint32_t(q7n::time::ticks() - start) < std::uint32_t(ticks)) {
        delayProm();
        if (GetModemLineWithMaxLen(line, kMMCBLineSize - 1)) {
            // Skipped lines do not restart the time, so a stream of events cannot stretch the
            // wait.
            if (std::strchr(line, ::kControllerEventByte) != nullptr || line[0] == 0) continue;
            std::snprintf(gMMCBLine, sizeof gMMCBLine, "%s", line);
            return true;
        }
        q7n::machine::waitModemInput();
    }
    return false;
}

bool sendList(short axis) {
    char cmd[16];
    // Axes count from 0 here and from 1 on the line: axis 0 sends /@19= and axis 3 sends /@49=.
    std::snprintf(cmd, sizeof cmd, "/@%d9=\r\n", axis + 1);
    return sendDatas(cmd);
}

// The fields of a list line; field 0 is the start of the line.
std::string_view fieldOf(std::string_view line, int field) {
    // In "/@19= 85H 3", field 1 is "85H" and field 2 is "3". Each single space separates, so two
    // in a row enclose an empty field; a field past the end is empty too.
    std::size_t start = 0;
    for (int i = 0; i < field; ++i) {
        const std::size_t space = line.find(' ', start);
        if (space == std::string_view::npos) return {};
        start = space + 1;
    }
    return line.substr(start, line.find(' ', start) - start);
}

int fieldCount(std::string_view line) {
    if (line.empty()) return 0;
    int n = 1;
    for (char c : line)
        if (c == ' ') ++n;
    return n;
}

// Field 1 is hexadecimal and the others decimal. The conversion stops at the first character that
// is no digit, so "85H" gives 133; a missing field gives 0.
long fieldValue(std::string_view line, int field) {
    std::string text(fieldOf(line, field));
    if (text.empty()) return 0;
    return std::strtol(text.c_str(), nullptr, field == 1 ? 16 : 10);
}

// A complete list line: the echoed command, a hexadecimal parameter 0 and at least `needed` fields.
bool isParameterList(std::string_view line, int needed) {
    if (line.empty() || line[0] != '/') return false;
    const std::string_view flags = fieldOf(line, 1);
    if (flags.empty() || (flags.back() != 'H' && flags.back() != 'h')) return false;
    return fieldCount(line) >= needed;
}

// Lists an axis for the settings panel: asked once more after a bad reply; the line stays in
// gMMCBLine. False when the second reply is bad too.
bool readPanelList(short axis, int needed) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        // Leftovers of the bad reply are dropped before the second question, or they could be
        // taken for its answer.
        if (attempt > 0) clearModemBuffer();
        sendList(axis);
        if (readListLine(kListTicks) && isParameterList(gMMCBLine, needed)) return true;
    }
    return false;
}

void takePrompt(long ticks) {
    ModemLine line;
    waitProm(line, ticks, delayProm);
}

long captureKind() {
    return isPCIVideo;
}

} // namespace

// Returns 0 for a bad axis, a failed send, a time-out and a true 0 alike, so a caller cannot tell
// them apart. The value is taken first; the 15 ticks then let the rest of the reply arrive, so
// that clearing the buffer removes it before the next command.
long GetMMCBValue(short axis, short field) {
    if (axis < 0 || axis > 3) return 0;
    // A question that could not go out (no controller line) has no answer to wait for.
    if (!sendList(axis)) return 0;
    long value = 0;
    if (readListLine(kListTicks)) value = GetMMCBValueFromBuffer(field);
    waitParamTicks(kSettleTicks);
    clearModemBuffer();
    return value;
}

// Asks nothing: it reads the line the last list left, whichever axis that was.
long GetMMCBValueFromBuffer(short field) {
    if (field < 0) return 0;
    return fieldValue(gMMCBLine, field);
}

// Returns the shared buffer, which the next list overwrites, so a caller that needs the text
// longer must copy it. A bad axis or a time-out gives an empty text.
char* GetMMCBStr(short axis) {
    gMMCBLine[0] = 0;
    if (axis < 0 || axis > 3) return gMMCBLine;
    sendList(axis);
    readListLine(kListTicks);
    waitParamTicks(kSettleTicks);
    // The list stays in gMMCBLine; only what followed it is dropped.
    clearModemBuffer();
    return gMMCBLine;
}

long readMMCBMoveLimit(short axis) {
    return GetMMCBValue(axis, 11);
}

bool readMMCBParam(MMCBParam* p) {
    if (!p) return false;
    // Filled apart from the caller's record, so *p stays untouched when either axis fails.
    MMCBParam r;
    r.pps = long(gMMCBMaxPPS);
    r.pps_y = long(gMMCBMaxPPS_Y);
    if (!readPanelList(0, kFieldsNeededX)) {
        doStopAlert2(q7n::PascalString("Parameter acquisition error.").bytes);
        return false;
    }
    r.phase = fieldValue(gMMCBLine, 1);
    // Kept in place as 0 or 128, while the two phase outputs below become 0 or 1. A value of A4H
    // gives 128, 1 and 1; mmcbFlagsValue relies on this difference.
    r.sJi = UInt8(r.phase & 0x80);
    r.phaseOutRun = (r.phase >> 5) & 1;
    r.phaseOutStop = (r.phase >> 2) & 1;
    r.pps = fieldValue(gMMCBLine, 5);
    r.cam = fieldValue(gMMCBLine, 22);
    // The prompt after the list is taken off the line before the next axis is asked.
    takePrompt(10);
    if (r.pps_y >= 1) {
        if (!readPanelList(1, kFieldsNeededY)) {
            doStopAlert2(q7n::PascalString("Parameter acquisition error.").bytes);
            return false;
        }
        r.pps_y = fieldValue(gMMCBLine, 5);
        takePrompt(10);
    }
    *p = r;
    return true;
}

long mmcbFlagsValue(const MMCBParam& p, long kind) {
    // The mask drops bits 0x80, 0x20 and 0x04 of the value read, so that the three separate fields
    // alone decide them. With phase 0x85, sJi 0 and both outputs 1, 0x01 is left and the result is
    // 0x25; kind 2 or 4 makes it 0x65.
    long flags = (p.phase & 0xff5b) | p.sJi | (p.phaseOutRun << 5) | (p.phaseOutStop << 2);
    if (kind == 4 || kind == 2) flags |= 0x40;
    return flags;
}

bool writeMMCBParam(const MMCBParam* p) {
    if (!p) return false;
    const int axes = gMMCBIs198 ? 3 : 2;
    const long flags = mmcbFlagsValue(*p, captureKind());
    // Without a Y speed of its own, every axis after the first gets the X speed.
    const long y = p->pps_y > 0 ? p->pps_y : p->pps;
    bool ok = true;
    char cmd[64];
    for (int a = 1; a <= axes; ++a) {
        std::snprintf(cmd, sizeof cmd, "/@%d9=0 %02lXH\r\n", a, flags);
        // The send stands before "&& ok", so one failed command does not keep the later ones from
        // going out; the result is true only if all succeeded.
        ok = sendToRobot(cmd, 60) != 0 && ok;
    }
    for (int a = 1; a <= axes; ++a) {
        std::snprintf(cmd, sizeof cmd, "/@%d9=4 %ld\r\n", a, a == 1 ? p->pps : y);
        ok = sendToRobot(cmd, 60) != 0 && ok;
    }
    if (gIsMicroStepMMCB) {
        for (int a = 1; a <= axes; ++a) {
            std::snprintf(cmd, sizeof cmd, "/@%d9=21 %ld\r\n", a, p->cam);
            ok = sendToRobot(cmd, 60) != 0 && ok;
        }
    }
    // Sent last, once the values of all axes are out, and given 180 ticks instead of 60 to answer.
    for (int a = 1; a <= axes; ++a) {
        std::snprintf(cmd, sizeof cmd, "/@%d9=99\r\n", a);
        ok = sendToRobot(cmd, kStoreTicks) != 0 && ok;
    }
    return ok;
}

bool isMicroStepMMCB() {
    return gIsMicroStepMMCB;
}

double microStepMaxPPS(float resolution) {
    // The resolution is a decimal text such as 100.60; a small allowance keeps its hundredths
    // whole where the binary value lies just below them.
    const long key = long(std::floor(double(resolution) * 100.0 + 1e-3));
    // The keys are hundredths: 100.60 is held as about 100.599998, and the allowance lifts the
    // product over 10060 before it is rounded down. Resolutions not listed get 200000.
    switch (key) {
    case 10090:
        return 700000;
    case 10060:
        return 1000000;
    case 10018:
        return 350000;
    case 19800:
        return 300000;
    default:
        return 200000;
    }
}

void SetMicroStepVersion(float resolution) {
    gMMCBMaxPPS = microStepMaxPPS(resolution);
    // A stored pair outranks the table. Without one, only the X limit is set and the Y limit keeps
    // its value.
    if (gUseMMCBStoredMaxPPS) {
        gMMCBMaxPPS = gMMCBStoredMaxPPS_X;
        gMMCBMaxPPS_Y = gMMCBStoredMaxPPS_Y;
    }
    gIsMicroStepMMCB = true;
}

void SetMMCBStoredVersion(bool on) {
    gStoredVersion = on ? 1 : 0;
}

bool GetMMCBStoredVersion() {
    return gStoredVersion != 0;
}

void SetMMCBVersion(long bits) {
    // Bits add up over the calls: 1 and then 4 leaves 5.
    gMMCBVersion |= bits;
}

long GetMMCBVersion() {
    return gMMCBVersion;
}

void UseMMCBStoredMaxPPS(double x, double y) {
    // Both limits must be above 0, otherwise neither is used: 200000 with 0 switches the pair off
    // and stores two zeros.
    gUseMMCBStoredMaxPPS = x > 0 && y > 0;
    gMMCBStoredMaxPPS_X = gUseMMCBStoredMaxPPS ? x : 0;
    gMMCBStoredMaxPPS_Y = gUseMMCBStoredMaxPPS ? y : 0;
}

void IsUnderDevelopmentMMCB(bool on) {
    gIsUnderDevelopmentMMCB = on;
}

bool getIsUnderDevelopmentMMCB() {
    return gIsUnderDevelopmentMMCB;
}

int MMCB4Setting(void*) {
    return Open_MMCB();
}

// ---- origin speeds

namespace {

// Parameter 13 of an axis, read up to five times until it is not 0.
long readOriginSpeed(short axis) {
    long speed = 0;
    // If the questions go out but no reply comes, one axis takes about 399 ticks: five times 60 +
    // 15, and four pauses of 6.
    for (int i = 0; i < 5 && speed == 0; ++i) {
        if (i > 0) {
            waitParamTicks(6);
            clearModemBuffer();
        }
        speed = GetMMCBValue(axis, 14);
    }
    return speed;
}

} // namespace

void ReadMMCBOriginSpeed() {
    MMCBOriginXSpeed = readOriginSpeed(0);
    // Must come directly after the X speed: it reads field 8 of the line that question left, and
    // the next question replaces the line.
    MMCBOriginXAccelerator = GetMMCBValueFromBuffer(8);
    MMCBOriginYSpeed = readOriginSpeed(1);
    MMCBOriginWSpeed = readOriginSpeed(3);

    std::string line = GetMMCBStr(0);
    // A resolution sent as 100,60 would end at the comma where the decimal sign is a point, and
    // 100 would match no case below.
    for (char& c : line)
        if (c == ',') c = '.';
    const std::string resolution(fieldOf(line, 2));
    fMMCBResolution = resolution.empty() ? 0.0f : std::strtof(resolution.c_str(), nullptr);
    // The same hundredths key as in microStepMaxPPS: 10.30 becomes 1030 and gives 700. A
    // resolution not listed, or none read, leaves the speed as it was.
    switch (long(std::floor(double(fMMCBResolution) * 100.0 + 1e-3))) {
    case 1030:
        gOriginSlowSpeed = 700;
        break;
    case 10018:
        gOriginSlowSpeed = 1500;
        break;
    case 10060:
        gOriginSlowSpeed = 4000;
        break;
    case 10090:
        gOriginSlowSpeed = 3000;
        break;
    default:
        break;
    }
    const SInt32 user = q7n::prefs::read<SInt32>(kPrefOriginSlowSpeed);
    // A user speed from 500 to 20000 outranks the table, and this range also fits the 16-bit
    // variable. Any other value is set to 0 in the preferences and the speed chosen above stays.
    if (user >= 500 && user <= 20000) {
        DebugPrintfWithTime("A OriginSlowSpeed was changed from %d to %ld by settlement of a, user.\n",
                            int(gOriginSlowSpeed), long(user));
        gOriginSlowSpeed = SInt16(user);
    } else {
        q7n::prefs::write<SInt32>(kPrefOriginSlowSpeed, 0);
    }
}
