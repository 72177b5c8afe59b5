/*
 * Watches for heavy swapping and for a remote-screen connection, using the kernel's tables under a
 * movable root. checkRemoteContol is meant to be called over and over: it keeps its baseline,
 * threshold, alert count and next due ticks in file-level variables, and most calls find nothing
 * due. The page-out part runs first, and when it alerts it returns at once, leaving the remote
 * part to a later call. The remote part only refreshes gIsARD_Connected and never changes the
 * result.
 */
#include "platform/services/system_watch.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/base/pascal_strings.h"
#include "platform/log/debug_log.h"
#include "platform/log/message_strings.h"
#include "platform/system/alert_hook.h"
#include "platform/system/clock.h"
#include "platform/system/memory_budget.h"

SInt32 gIsARD_Connected = 0;

namespace {

constexpr unsigned kRemoteScreenPort = 5900;
// An alert needs more than this many pages above the last mark: from a baseline of 1000 the
// threshold is 1256, and 1256 itself is still quiet.
constexpr UInt32 kPageoutMargin = 256;
constexpr UInt32 kPageoutSampleTicks = 180;  // three seconds
constexpr UInt32 kRemoteCheckTicks = 10'800; // three minutes

std::filesystem::path gProcRoot = "/proc";

// The watch's values. The first sample and the first check happen on the first call whatever
// the tick count, as they did on a clock that had long been running.
UInt32 gVMPage = 0;      // page-out threshold
// Stays at the first sample when an alert raises the threshold, so each alert reports the total
// since the baseline.
UInt32 gVMPage0 = 0;     // page-out baseline
UInt32 gVMPageCount = 0; // page-out alerts given
UInt32 sVmPage_CheckTick = 0;
UInt32 sARD_CheckTick = 0;
bool sVmSampled = false;
bool sArdChecked = false;

// Whether a kernel TCP table holds a connected endpoint on the local port.
bool tableHasConnection(const std::filesystem::path& file, unsigned port) {
    // A missing table fails at the header read and counts as having no connection.
    std::ifstream in(file);
    std::string line;
    if (!std::getline(in, line)) return false; // the header
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote;
        if (!(fields >> slot >> local >> remote)) continue;
        auto localColon = local.rfind(':'), remoteColon = remote.rfind(':');
        if (localColon == std::string::npos || remoteColon == std::string::npos) continue;
        // Ports are in hexadecimal after the last colon, so "0100007F:170C" is port 5900.
        unsigned long localPort = std::strtoul(local.c_str() + localColon + 1, nullptr, 16);
        unsigned long remotePort = std::strtoul(remote.c_str() + remoteColon + 1, nullptr, 16);
        // A listening socket shows remote port 0, so a nonzero one marks a peer. The state column
        // is not consulted.
        if (localPort == port && remotePort != 0) return true;
    }
    return false;
}

} // namespace

namespace q7n::watch {
// An empty path brings back "/proc".
void setProcRoot(const std::filesystem::path& root) {
    gProcRoot = root.empty() ? "/proc" : root;
}
void resetWatchState() {
    gVMPage = gVMPage0 = gVMPageCount = sVmPage_CheckTick = sARD_CheckTick = 0;
    sVmSampled = sArdChecked = false;
    gIsARD_Connected = 0;
}
} // namespace q7n::watch

short CheckRemoteContol() {
    bool connected = tableHasConnection(gProcRoot / "net" / "tcp", kRemoteScreenPort) ||
                     tableHasConnection(gProcRoot / "net" / "tcp6", kRemoteScreenPort);
    return connected ? 1 : 0;
}

short CheckRemoteControlFuncInit() {
    return 0;
}

UInt32 getVMPageouts() {
    std::ifstream in(gProcRoot / "vmstat");
    std::string name;
    unsigned long long value = 0;
    // The file is a run of name and number pairs; reading stops at the first pair that does not
    // parse.
    while (in >> name >> value)
        if (name == "pswpout") return UInt32(value);
    return 0;
}

UInt64 getSystemFree() {
    std::int64_t free = q7n::memory::freeBytes();
    // A negative figure would turn into a huge one when made unsigned, hence the floor at 0.
    return free > 0 ? UInt64(free) : 0;
}

// Differs from CheckRemoteContol only in the case of its first letter; that one does the actual
// lookup.
short checkRemoteContol(long flags) {
    UInt32 now = q7n::time::ticks();
    SInt32 word = SInt32(flags); // the preference record's 32-bit word
    if ((word & 2) && gVMPageCount < 2) {
        // Dropping the threshold makes the next usable sample the new baseline. While the sign bit
        // stays set this happens on every call, so no alert can arise.
        if (word < 0) gVMPage = 0;
        if (!sVmSampled || now > sVmPage_CheckTick) {
            sVmSampled = true;
            sVmPage_CheckTick = now + kPageoutSampleTicks;
            UInt32 p = getVMPageouts();
            // 0 means the count is unknown; the sample is passed over and the baseline kept, but
            // the next due tick has already moved on.
            if (p != 0) {
                if (gVMPage == 0) {
                    gVMPage0 = p;
                    gVMPage = p + kPageoutMargin;
                }
                if (p > gVMPage) {
                    char count[64];
                    std::snprintf(count, sizeof count, "Pageouts %ld", long(p - gVMPage0));
                    std::string message = std::string(getCStrings(128, 71)) + "\r" + count;
                    unsigned char text[256];
                    q7n::toPascal(message, text);
                    Write2Log(text);
                    doStopAlert2(text);
                    // The second alert is followed by a closing warning, and the count of 2 then
                    // shuts this branch until the state is reset.
                    if (++gVMPageCount == 2) doStopAlert2(getPStrings(128, 72));
                    gVMPage = p + kPageoutMargin;
                    // Ticks are counted from the start of this call, not from when the alert was
                    // dismissed.
                    sVmPage_CheckTick = now + kPageoutSampleTicks;
                    return kPageoutAlertResult;
                }
            }
        }
    }
    if (word & 1) {
        if (!sArdChecked || now > sARD_CheckTick) {
            sArdChecked = true;
            sARD_CheckTick = now + kRemoteCheckTicks;
            gIsARD_Connected = CheckRemoteContol() ? 5 : 0;
        }
    }
    return 0;
}
