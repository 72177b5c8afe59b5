/*
 * Gets a board's barcode before its result is reported, taking a code that is already there and
 * otherwise running a timed wait. Each pass of the wait folds a reading and an idle code into one
 * character: 0 keeps waiting, 1 means read, and a letter stops. Two global flags link the wait to
 * the inspection start: a start marked pending during the loop survives only when the wait ends
 * with a reading, and doDelayInspection then carries it out. Side A leaves its code and program
 * name in two buffers, from which side B of the same program is served without waiting.
 */
#include "machine/barcode_wait.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "files/barcode_change.h"
#include "files/file_hooks.h"
#include "files/inspection_name.h"
#include "machine/loader_channel.h"
#include "machine/loader_hooks.h"
#include "machine/machine_hooks.h"
#include "machine/modem_line.h"
#include "machine/run_port.h"
#include "model/objects/obj_lists.h"
#include "model/settings/prefers.h"
#include "model/shell_state.h"
#include "platform/log/debug_log.h"
#include "platform/log/message_strings.h"
#include "platform/qd/view_ports.h"
#include "platform/system/alert_hook.h"
#include "platform/system/clock.h"
#include "platform/toolbox/input_state.h"
#include "platform/ui/alert_services.h"
#include "platform/ui/keyboard_mouse.h"

UInt8 gWaitBarcodeReading = 0;
UInt8 gNeedDelayInspection = 0;
// Side A's code, held for side B. It serves once: taking it empties the buffer, and so does a
// later call that finds no code ready.
char gSideB_Barcode[kSideBBarcodeSize] = {};
char gFileName[kSideBBarcodeSize] = {};

namespace {

constexpr short kWaitList = 158;
constexpr short kWaitingMessage = 8;
constexpr short kStoppedAlert = 9;
constexpr short kReminderAlone = 10;
constexpr short kReminderAppended = 11;
// At 60 ticks a second, a wait of 300 ticks (five seconds) runs without message, menu lock or stop
// alert; 301 ticks is the first length that has them.
constexpr long kMessageFromTicks = 301;
constexpr long kReviewNoteTicks = 3600;

// Cuts the text to the array and always ends it with 0: a 300-character name leaves 255 bytes in a
// 256-byte buffer.
template <std::size_t N> void copyWaitText(char (&dst)[N], std::string_view text) {
    const std::size_t n = std::min(text.size(), N - 1);
    std::memcpy(dst, text.data(), n);
    dst[n] = 0;
}

bool waitLogBit() {
    return (q7n::prefs::read<SInt32>(2046) & 0x2) != 0;
}

std::string listText(short index) {
    return getCStrings(kWaitList, index);
}

void keepForSideB(std::string_view barcode, std::string_view name) {
    // A call for the other side must not overwrite what side A left for it.
    if (gSide != 0) return;
    copyWaitText(gSideB_Barcode, barcode);
    copyWaitText(gFileName, name);
}

// The board barcode the printouts and the line links take (the roll printer's number).
q7n::files::BarcodeInputHooks& boardBarcode() {
    return q7n::hooks::Hooks<q7n::files::BarcodeInputHooks>::get();
}

// The current board barcode becomes the board's and block -1's.
void takeBarcode(std::string_view barcode) {
    boardBarcode().setBoardBarcode(std::string(barcode));
    q7n::machine::loaderHooks().addBlockBarCodeNumber(barcode, -1);
}

// The running clock of the message line for second s: the text and its blink interval.
std::pair<std::string, short> clockText(long s) {
    char text[512];
    const std::string waiting = listText(kWaitingMessage);
    // From one hour on the hours are shown too: second 75 gives 01:15, second 3661 gives 01:01:01.
    if (s > 3599)
        std::snprintf(text, sizeof text, "%s %02ld:%02ld:%02ld", waiting.c_str(), s / 3600, (s / 60) % 60,
                      s % 60);
    else
        std::snprintf(text, sizeof text, "%s %02ld:%02ld", waiting.c_str(), s / 60, s % 60);
    std::string out = text;
    // From second 13, one second in every twelve (13, 25, 37) carries the extra text behind the
    // clock.
    if (s >= 13 && s % 12 == 1) out += listText(kReminderAppended);
    // At seconds 31 and 32, 61 and 62 and so on, the reminder replaces the clock and blinks at 10
    // instead of 30. Second 61 passes the test above as well, but the text built there is dropped.
    if (s >= 31 && (s % 30 == 1 || s % 30 == 2)) return {listText(kReminderAlone), short(10)};
    return {out, short(30)};
}

// What the idle pass and the reading of this pass make of the wait.
char passResult(short idle, char reading) {
    auto& shell = q7n::hooks::Hooks<q7n::machine::ShellHooks>::get();
    if (idle == 1 || idle == 67) return 'C';
    if (idle == 3) return shell.stopButtonPressed() || gQuit != 0 ? 'C' : reading;
    if (idle == 27) return checkKey(0x2000) || gQuit != 0 ? 'C' : reading;
    if (idle == 80) return 'P';
    if (idle < 0) return 'E';
    return reading;
}

// Returns 1 when the wait may end. In a wait of 300 ticks or less, input waiting on the controller
// line also ends it, although no barcode was read.
char readBarcode(long total) {
    if (GetBarCode() != 0) {
        // The code read is kept as the board barcode, cut to the 255 bytes a barcode holds.
        const std::string barcode = boardBarcode().boardBarcode().substr(0, 255);
        if (!barcode.empty()) boardBarcode().setBoardBarcode(barcode);
        return 1;
    }
    if (total <= 300 && GetModemLen() > 0) return 1;
    return 0;
}

// A keyboard entry counts only when it returns 1 without raising the need-OK flag; otherwise the
// reader's result passes through unchanged. The flag is cleared before the entry so that an old
// one cannot reject it, and again afterwards so that it does not linger.
char keyboardBarcode(char reading) {
    if (!getSpaceKeyStillDown(6)) return reading;
    auto& loader = q7n::machine::loaderHooks();
    FlushEvents(30, 0);
    loader.clearBarcodeNeedOk();
    if (::getBarCode_Keyboard() == 1 && !loader.barcodeNeedOk()) reading = 1;
    loader.clearBarcodeNeedOk();
    return reading;
}

} // namespace

char WaitBarCodeReader(long ticks) {
    auto& loader = q7n::machine::loaderHooks();
    auto& store = boardBarcode();
    const std::string name = q7n::files::GetInspectionName(gMainWin, 2);
    const std::string entry = loader.getBlockBarCodeNumber(-1);
    if (!entry.empty()) {
        keepForSideB(entry, name);
        return 0;
    }
    if (waitLogBit()) DebugPrintfWithTime("SetRollPrinterBarCodeNumber:1");
    // From here on the old board code is gone, so a wait that times out cannot report the previous
    // board's code.
    store.setBoardBarcode(std::string());
    if (gInLineBarcodeStr[0] != 0) {
        // The copy is made before the reset because keepForSideB still needs the text after it.
        const std::string barcode = gInLineBarcodeStr;
        takeBarcode(barcode);
        resetBarCodeFromInLine();
        keepForSideB(barcode, name);
        return 0;
    }
    if (gSide != 0 && gSideB_Barcode[0] != 0 && name == gFileName) {
        takeBarcode(gSideB_Barcode);
        gSideB_Barcode[0] = 0;
        return 0;
    }
    copyWaitText(gFileName, name);
    // No code was ready, so an older side A code is dropped before the wait; the end of the wait
    // stores a new one if side A gets it.
    gSideB_Barcode[0] = 0;
    if ((q7n::prefs::read<SInt32>(1530) & 0x3) != 0x3) return 0;

    const long total = std::labs(ticks);
    const bool message = total >= kMessageFromTicks;
    auto& shell = q7n::hooks::Hooks<q7n::machine::ShellHooks>::get();
    auto& run = q7n::machine::runPort();
    if (message) {
        loader.waitMessage(listText(kWaitingMessage), 30, ticks < 0);
        shell.disableMenu(true);
    }
    gNeedDelayInspection = 0;
    gWaitBarcodeReading = 1;

    const std::uint32_t start = q7n::time::ticks();
    std::uint32_t lastUpdate = start;
    long seconds = 0;
    bool reviewAsked = false;
    bool reviewTold = false;
    char r = 0;
    // The unsigned difference stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10 is
    // 32 ticks. With a time of 0 the loop does not run and the call ends like a time-out.
    while (r == 0 && long(std::uint32_t(q7n::time::ticks() - start)) < total) {
        const std::uint32_t now = q7n::time::ticks();
        if (message && std::uint32_t(now - lastUpdate) > 60) {
            // Adding 60 rather than taking the present time keeps the clock from drifting; after a
            // slow pass it catches up one second per pass.
            lastUpdate += 60;
            ++seconds;
            auto [text, blink] = clockText(seconds);
            loader.waitMessage(text, blink, ticks < 0);
        }
        char reading = readBarcode(total);
        short idle = q7n::hooks::Hooks<q7n::ui::AlertServices>::get().idling(2);
        // The run is asked for a break only when the idle pass reported nothing, so the idle code
        // has priority.
        if (idle == 0) idle = run.inspectBreak();
        reading = keyboardBarcode(reading);
        r = passResult(idle, reading);
        if (!reviewAsked && std::uint32_t(q7n::time::ticks() - start) > kReviewNoteTicks) {
            // Set even when no note goes out, so the preference and the connection are looked at
            // once per wait, after one minute.
            reviewAsked = true;
            if (q7n::prefs::read<SInt32>(1498) != 0 && gConnected == 1) {
                loader.SendErrorStrings(listText(kWaitingMessage) + " " + name);
                reviewTold = true;
            }
        }
        if (r == 0) q7n::machine::waitModemInput();
    }
    if (message) shell.disableMenu(false);
    if (reviewTold) loader.SendErrorStrings("");

    if (r == 1) {
        // Only the waiting flag falls here, so a pending start stays for doDelayInspection. A
        // time-out or a stop clears both flags.
        gWaitBarcodeReading = 0;
        if (gNeedDelayInspection)
            DebugPrintfWithTime("[WaitBarCodeReader] readBC:%s", store.boardBarcode().c_str());
    } else {
        clearDelayInspectionFlag();
    }
    char result = 0;
    if (r == 1) {
        loader.addBlockBarCodeNumber(store.boardBarcode(), -1);
    } else if (r != 0) {
        if (message) doError(kWaitList, kStoppedAlert);
        result = r;
    }
    if (message) loader.waitMessage("", 0, false);
    // Block -1 is read back, so side B gets the code as the block table holds it, whatever way it
    // came in.
    if (gSide == 0) {
        const std::string kept = loader.getBlockBarCodeNumber(-1);
        if (!kept.empty()) copyWaitText(gSideB_Barcode, kept);
    }
    return result;
}

bool isWaitBarcodeReadingNow() {
    return gWaitBarcodeReading != 0;
}

void setWaitBarcodeReading(bool on) {
    gWaitBarcodeReading = on ? 1 : 0;
    if (on) gNeedDelayInspection = 0;
}

void setNeedDelayInspection(bool on) {
    gNeedDelayInspection = on ? 1 : 0;
    if (on) DebugPrintfWithTime("setNeedDelayInspection:%d", 1);
}

bool isDelayInspection() {
    return gNeedDelayInspection != 0;
}

void clearDelayInspectionFlag() {
    // Logged before the clearing, so the line shows the flags as they were.
    if (gNeedDelayInspection)
        DebugPrintfWithTime("[clearDelayInspectionFlag] flag:%d,%d", int(gWaitBarcodeReading),
                            int(gNeedDelayInspection));
    gWaitBarcodeReading = 0;
    gNeedDelayInspection = 0;
}

bool doDelayInspection() {
    if (!gNeedDelayInspection) return false;
    auto& loader = q7n::machine::loaderHooks();
    auto& run = q7n::machine::runPort();
    DebugPrintfWithTime("[doDelayInspection] ===>");
    // Cleared before the calls below, so one pending start runs once, and a start marked during
    // them is not wiped out.
    gNeedDelayInspection = 0;
    loader.hiliteGpButton(6, 1);
    q7n::hooks::Hooks<q7n::files::InspectionFileHooks>::get().clearFinsh();
    if (gVelkoraInlineType != 0) loader.RemoteControlSendKey('G');
    run.setContRun(0);
    DebugPrintfWithTime("[doDelayInspection] <===");
    return true;
}
