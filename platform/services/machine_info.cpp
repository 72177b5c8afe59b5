/*
 * Answers questions about the machine, several of them with fixed values, and switches the main
 * display's mode. Modes travel as one packed number, width in the high 16 bits and height in the
 * low 16. setScreenMode_107 shares last_screen_mode between calls, so that a later call with -1
 * can go back to the mode in use before the first request.
 */
#include "platform/services/machine_info.h"

#include <unistd.h>

#include <climits>
#include <cstring>
#include <string>

#include "platform/system/alert_hook.h"
#include "platform/system/display.h"
#include "platform/system/system_globals.h"
#include "platform/system/text_encoding.h"
#include "platform/toolbox/control_data.h"

SInt16 temp_depth = 0;
UInt32 last_screen_mode = 0;

namespace {

// The packed system version word of the version query: the value itself up to 10.9, then the
// last packed value the query gave (10.9.9) for every later release.
UInt32 packedSystemVersion() {
    if (gOSVersion <= 0) return 0;
    // A version of 0x1068 passes unchanged, while 0x10F0 becomes 0x1099.
    return gOSVersion < 0x10A0 ? UInt32(gOSVersion) : 0x1099;
}

UInt32 pack(const q7n::display::DisplayMode& m) {
    // 1024 by 768 packs to 0x04000300.
    return (UInt32(UInt16(m.width)) << 16) | UInt16(m.height);
}

} // namespace

short checkHasAppleEvents() {
    return 1;
}
short checkHasQuickTime() {
    return 1;
}
short checkVirtualMemory() {
    return 0;
}

short checkSystemVersion() {
    // The mask drops the low byte before comparing, so 0x1099 counts as 0x1000. An unset version
    // packs to 0 and ends in the error.
    if ((packedSystemVersion() & 0xFF00) >= 0x0700) return 1;
    doError(137, 3);
    return 0;
}

long getMachineType() {
    return 0;
}

short GetComputerName(char* buffer) {
    return GetComputerNameX(buffer);
}

short GetComputerNameX(char* buffer) {
    if (!buffer) return 0;
    // One byte is held back from gethostname so that a cut-off name still ends in zero.
    char host[HOST_NAME_MAX + 1] = {};
    if (gethostname(host, sizeof host - 1) != 0 || !host[0]) return 0;
    auto converted = q7n::enc::fromUTF8(host, GetCurrentEncoding(), 255);
    // The substitute text is written although the result is 0; the earlier failures leave the
    // buffer untouched.
    if (!converted) {
        std::strcpy(buffer, "unknow computer name");
        return 0;
    }
    std::memcpy(buffer, converted->data(), converted->size());
    buffer[converted->size()] = 0;
    return 1;
}

void getDepth_set16(short depth) {
    temp_depth = depth;
}
short getDepth() {
    return temp_depth ? temp_depth : 32;
}
short getColorDepth() {
    return getDepth();
}

short setDepth(short) {
    return -1;
}

UInt32 setScreenMode_107(long mode) {
    auto& display = q7n::display::mainDisplay();
    auto now = display.current();
    UInt32 current = pack(now);
    if (mode == -1 && last_screen_mode != 0) mode = long(last_screen_mode);
    if (mode <= 0) return current;
    // Set only while still 0, so later switches do not replace the mode that -1 restores.
    if (last_screen_mode == 0) last_screen_mode = current;
    q7n::display::DisplayMode wanted{int(UInt32(mode) >> 16), int(mode & 0xFFFF)};
    if (wanted == now) return current;
    bool found = false;
    for (const auto& m : display.modes()) {
        if (m == wanted) {
            found = true;
            break;
        }
    }
    if (!found) return current;
    // The fade is optional: without a reservation the mode is still set, just without fading.
    bool reserved = display.reserveFade(2.0);
    if (reserved) display.fadeToBlack(0.3, true);
    display.setMode(wanted);
    if (reserved) {
        display.fadeFromBlack(0.5, false);
        display.releaseFade();
    }
    // The packed mode from before the switch, not the new one.
    return current;
}

UInt32 setScreenMode(long mode, short) {
    return setScreenMode_107(mode);
}

OSStatus GetListBoxListHandle(ControlRef control, Handle* list) {
    if (!control || !list) return paramErr;
    return GetControlData(control, 0, kControlListBoxListHandleTag, Size(sizeof(Handle)), list, nullptr);
}
