// The in-line loader channel. Every text here is bounded: received texts are copied with their
// buffer's size, so a long or garbled frame is cut, never written past a buffer's end.
#include "machine/loader_channel.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "files/barcode_change.h"
#include "files/file_hooks.h"
#include "machine/barcode_wait.h"
#include "machine/command_channel.h"
#include "machine/controller_events.h"
#include "machine/controller_flags.h"
#include "machine/loader_hooks.h"
#include "machine/loader_panel.h"
#include "machine/loader_sequencer.h"
#include "machine/loader_width.h"
#include "machine/machine_events.h"
#include "machine/machine_hooks.h"
#include "machine/modem_line.h"
#include "machine/origin_return.h"
#include "machine/run_port.h"
#include "model/objects/board_display.h"
#include "model/objects/edit_hooks.h"
#include "model/settings/prefers.h"
#include "platform/base/pascal_strings.h"
#include "platform/log/debug_log.h"
#include "platform/log/message_strings.h"
#include "platform/system/clock.h"
#include "platform/system/text_encoding.h"
#include "platform/ui/alert_services.h"
#include "platform/ui/alerts.h"
#include "platform/ui/command_buttons.h"
#include "platform/ui/line_peers.h"
#include "platform/ui/sounds.h"

Q7N_HOOK_BAG(q7n::machine::LoaderHooks)

SInt32 gVelkoraInlineType = 0;
SInt32 gZAxis_VirtualVelkoraInlineType = 0;
char gVelkoraInlineStr[kVelkoraInlineStrSize] = {};
char gInLineBarcodeStr[kInLineBarcodeStrSize] = {};
SInt32 gBR_CommandCount = 0;
char gExtraBarcodeStr[kInLineBarcodeStrSize] = {};
UInt8 gExtraBarcodeReaded = 0;
UInt8 gExtraBarcodeReadError = 0;
SInt32 gExtraBarcodeEraceReserve = 0;
SInt16 gInCommandForAging = 0;
UInt8 gTTYCh2Enable = 0;
char gCh2Inport_buffer[kCh2InportBufferSize] = {};

namespace q7n::machine {

long plainRealToPixelZoom(long real) {
    SInt32 resolution = q7n::prefs::read<SInt32>(kPrefResolution);
    if (resolution == 0) resolution = 200;
    // The product is formed in 64 bits so that a long distance cannot overflow before the
    // division. At the fallback resolution of 200, 1000 units are 200 pixels; fractions are
    // dropped, so 4 units give 0 and 5 give 1.
    return long(std::int64_t(real) * resolution / 1000);
}

} // namespace q7n::machine

namespace {

constexpr char kFrameStart = 2;
constexpr short kLoaderErrorList = 154;
constexpr short kLoaderQuestionList = 155;
constexpr short kLoaderAlertList = 142;
constexpr std::int64_t kQueryMicros = 500'000;
constexpr long kQueryDelayTicks = 3;

// The words the loader sends, by number. The last ten are never reached: a text beginning with
// '!' is an error frame.
constexpr const char* kLoaderReceiveStr[kLoaderWordCount] = {
    "OK", "in",  "IN",  "OUT", "LC",  "LG0", "LG1", "LG2", "LG3", "EN",  "EX",  "WT", "EJ",
    "BA", "BIN", "!01", "!02", "!03", "!04", "!05", "!06", "!07", "!08", "!09", "!10"};

// The values are positions in kLoaderReceiveStr ("EJ" is entry 12), so inserting or reordering
// words there means changing these too.
enum LoaderWord : short { kWordIn = 1, kWordIN = 2, kWordEJ = 12, kWordBA = 13, kWordBIN = 14 };

SInt32 inlinePref(std::size_t offset) {
    return q7n::prefs::read<SInt32>(offset);
}

bool inlineLogBit() {
    return (inlinePref(2046) & 0x2) != 0;
}

// The size is deduced from the array itself, so a longer text is cut to N - 1 characters and the
// terminator always has room. A plain pointer does not compile here.
template <std::size_t N> void copyInlineText(char (&dst)[N], std::string_view text) {
    const std::size_t n = std::min(text.size(), N - 1);
    // An empty text may have no bytes at all behind it (a read-error frame without its code).
    if (n != 0) std::memcpy(dst, text.data(), n);
    dst[n] = 0;
}

void appendMonitor(std::string_view text) {
    std::size_t have = ::strnlen(gCh2Inport_buffer, sizeof gCh2Inport_buffer - 1);
    // Counts the text plus its closing carriage return, at most the whole buffer less the
    // terminator; a longer text loses its end.
    const std::size_t add = std::min(text.size() + 1, sizeof gCh2Inport_buffer - 1);
    if (have + add > sizeof gCh2Inport_buffer - 1) {
        // The oldest text goes so that the newest always fits.
        const std::size_t drop = have + add - (sizeof gCh2Inport_buffer - 1);
        // Example with room for 100 characters: 95 held and a text of 9 need 105, so the oldest 5
        // go, and 90 plus 10 fill it exactly. The extra byte moved is the terminator.
        std::memmove(gCh2Inport_buffer, gCh2Inport_buffer + drop, have - drop + 1);
        have -= drop;
    }
    std::memcpy(gCh2Inport_buffer + have, text.data(), add - 1);
    gCh2Inport_buffer[have + add - 1] = '\r';
    gCh2Inport_buffer[have + add] = 0;
}

// The barcode of a frame body stored as the board's: printout store and gInLineBarcodeStr.
void storeBoardBarcode(std::string_view barcode) {
    q7n::hooks::Hooks<q7n::files::BarcodeInputHooks>::get().setBoardBarcode(std::string(barcode));
    copyInlineText(gInLineBarcodeStr, barcode);
}

void showErrorFrame(std::string_view body, bool loaderButton) {
    char text[256];
    // The body must begin with '!', which the callers check; the rest is the code, so "!07" looks
    // up error 7.
    GetLoaderErrorString(std::string(body.substr(1)).c_str(), text);
    // Count and barcode are cleared together, so isBarCodeFromInLine no longer reports a barcode
    // from before the error.
    gBR_CommandCount = 0;
    gInLineBarcodeStr[0] = 0;
    q7n::ui::activeStopButton();
    if (loaderButton) SetLoaderButton(1, 0);
    doErrorOut2(q7n::PascalString(text).p());
}

void closeRailsOnBoard() {
    // The two preferences are added and negated because closing is a negative width move: 300 and
    // 20 give -320.
    moveLoaderWidth(-(long(inlinePref(1262)) + long(inlinePref(1270))), false);
}

void boardInPlace() {
    // Bit 1 of this preference chooses when the rails close: clear, they close here on "IN"; set,
    // they have already closed on the earlier word "in". The two tests must stay opposite, or the
    // rails would close twice or not at all for a board.
    if ((inlinePref(1282) & 1) == 0) closeRailsOnBoard();
    SetClinchStat(1);
    q7n::ui::tellPlacementLines(2);
    // With this bit set the board's arrival also starts work. While job 8 is active only the
    // selection is reset; otherwise a run starts if the run port allows it, and if not, the stop
    // button is activated.
    if ((inlinePref(1290) & 1) != 0) {
        auto& loader = q7n::machine::loaderHooks();
        auto& run = q7n::machine::runPort();
        loader.hiliteGpButton(6, 1);
        if (q7n::ui::activeCommandJob() == 8) {
            q7n::hooks::Hooks<q7n::files::InspectionFileHooks>::get().resetSelObj();
        } else if (run.canFlushWorld()) {
            // Only in-line types with bit 0x2 pause here, for 6 ticks in the fast no-wait setting
            // and 30 otherwise.
            if (gVelkoraInlineType & 0x2) delay(gNoWaitForFastInline == 1 ? 6 : 30);
            // While a barcode is still awaited the start is only noted as delayed. Otherwise the
            // finished marks are cleared and the key 'G' is sent.
            if (gWaitBarcodeReading) {
                setNeedDelayInspection(true);
                q7n::ui::activeStopButton();
            } else {
                q7n::hooks::Hooks<q7n::files::InspectionFileHooks>::get().clearFinsh();
                loader.RemoteControlSendKey('G');
                run.setContRun(0);
                run.clearFinshed();
            }
        } else {
            q7n::ui::activeStopButton();
        }
    }
    gInCommandForAging = 2;
}

// Only five words cause an action. The others, such as "OK" or "WT", fall through to the default;
// the caller still returns their number.
void wordAction(short index) {
    switch (index) {
    case kWordIn:
        if (inlinePref(1282) & 1) closeRailsOnBoard();
        moveBackUpPlateNoWait(inlinePref(1314));
        break;
    case kWordIN:
        boardInPlace();
        break;
    case kWordEJ:
        doPCBEjectAuto();
        break;
    case kWordBA:
    case kWordBIN:
        q7n::ui::tellPlacementLines(index == kWordBA ? 0 : 1);
        break;
    default:
        break;
    }
}

short parseWithInlineType(std::string_view body) {
    // Stored before the frame is interpreted, so the code that waits for gVelkoraInlineStr to fill
    // sees barcodes and error frames as well as words.
    copyInlineText(gVelkoraInlineStr, body);
    if (body.size() >= 2 && body[0] == '#' && body[1] == ' ') {
        auto& loader = q7n::machine::loaderHooks();
        // A body "# ABC123" stores "ABC123"; the count raised next is what lets
        // isBarCodeFromInLine accept it.
        storeBoardBarcode(body.substr(2));
        ++gBR_CommandCount;
        const std::string stored = q7n::hooks::Hooks<q7n::files::BarcodeInputHooks>::get().boardBarcode();
        if (loader.BTQ_setMultiBarcode()) copyInlineText(gInLineBarcodeStr, stored);
        // Sends the barcode as stored for the board. The conversion to a serial code follows and
        // changes only gInLineBarcodeStr, so swapping the two steps would not alter what is sent
        // here.
        loader.WVD_TCPSendData(stored);
        copyInlineText(gInLineBarcodeStr, loader.BarcodeToSerialCode(gInLineBarcodeStr));
    } else if (!body.empty() && body[0] == '!') {
        showErrorFrame(body, true);
        return 0;
    }
    for (short i = 0; i < kLoaderWordCount; ++i) {
        // The whole body must match and case counts: "in" and "IN" are different events. A barcode
        // frame matches no word and returns kLoaderWordCount.
        if (body == kLoaderReceiveStr[i]) {
            wordAction(i);
            return i;
        }
    }
    return kLoaderWordCount;
}

// A barcode frame of the line's reader on a machine without in-line loader.
void extraBarcode(std::string_view body) {
    // The caller has already matched "# ", so a failed reading looks like "# #E 07": positions 2
    // and 3 mark the error and the text from position 5 is kept. With nothing after the mark, the
    // barcode is empty.
    const bool readError = body.size() >= 4 && body[2] == '#' && body[3] == 'E';
    if (readError) {
        const std::string_view barcode = body.size() > 5 ? body.substr(5) : std::string_view();
        storeBoardBarcode(barcode);
        copyInlineText(gExtraBarcodeStr, barcode);
        gExtraBarcodeReadError = 1;
        q7n::model::boardDisplay::drawMsg(" " + std::string(barcode));
    } else {
        const std::string_view barcode = body.substr(2);
        if (inlineLogBit()) {
            DebugPrintfWithTime("p[0] != '#' or p[1] != 'E'");
            DebugPrintfWithTime(" p:[%s]", std::string(body).c_str());
        }
        storeBoardBarcode(barcode);
        copyInlineText(gExtraBarcodeStr, barcode);
        gExtraBarcodeReadError = 0;
        q7n::model::boardDisplay::drawMsg(barcode);
        q7n::machine::loaderHooks().ZUREdorivSetSerialNumber(barcode);
    }
    gExtraBarcodeEraceReserve = 1;
    // Set for good and failed readings alike; getExtraBarcodeError tells them apart.
    gExtraBarcodeReaded = 1;
    ++gBR_CommandCount;
    if (inlineLogBit()) Write2LogPrintf("Barcode from inline:%s\n", gInLineBarcodeStr);
}

short parseWithoutInlineType(std::string_view body) {
    if (inlineLogBit()) DebugPrintfWithTime(" >>>!gVelkoraInlineType");
    // Cleared for each incoming frame, so the flag describes the latest one; extraBarcode sets it
    // again if that frame reports a failed reading.
    gExtraBarcodeReadError = 0;
    const bool barcode = body.size() >= 2 && body[0] == '#' && body[1] == ' ';
    // This bit switches barcode use on. Without it a barcode frame is dropped and only '!' frames
    // have an effect beyond the log. On neither path do loader words trigger actions, and the
    // result is 0 throughout.
    if (inlinePref(1530) & 1) {
        if (barcode) {
            extraBarcode(body);
            return 0;
        }
        if (inlineLogBit()) {
            DebugPrintfWithTime("p[0] != '#' or p[1] != ' '");
            DebugPrintfWithTime(" else[%s]", std::string(body).c_str());
        }
        // In variant V other frames, error frames included, are only kept in gVelkoraInlineStr; no
        // alert is shown for them.
        if (IsBTQ_V_SettingFlag(1)) {
            copyInlineText(gVelkoraInlineStr, body);
            return 0;
        }
        DebugPrintfWithTime("[CH2] string:%s", std::string(body).c_str());
        if (!body.empty() && body[0] == '!')
            showErrorFrame(body, false);
        else
            copyInlineText(gVelkoraInlineStr, body);
        return 0;
    }
    if (inlineLogBit()) DebugPrintfWithTime(" >>>no use barcode:%x", unsigned(inlinePref(1530)));
    if (barcode) return 0;
    DebugPrintfWithTime("[CH2] string(0):%s", std::string(body).c_str());
    if (!body.empty() && body[0] == '!') showErrorFrame(body, false);
    return 0;
}

} // namespace

void SetVelkoraInlineType(long type) {
    gVelkoraInlineType = SInt32(type);
    // Text received under the previous type is dropped, since the type decides which of the two
    // parsers a frame goes to.
    clearModemBuffer();
}

long GetVelkoraInlineType() {
    return gVelkoraInlineType;
}

int Ch2Inport(const char* text) {
    if (text == nullptr) return 1;
    // The monitor gets the raw text before it is parsed, so frames that the parser ignores show up
    // there too.
    if (gTTYCh2Enable) appendMonitor(text);
    VelkoraInlineOprationIn(text);
    return 1;
}

short VelkoraInlineOprationIn(const char* text) {
    if (text == nullptr) return 0;
    DebugPrintfWithTime("[CH2] %s", text);
    // The first byte is STX (or the first byte of the dropped-frame notice): always skipped.
    const std::string_view body = text[0] ? std::string_view(text + 1) : std::string_view();
    if (gVelkoraInlineType != 0) return parseWithInlineType(body);
    return parseWithoutInlineType(body);
}

char* GetLoaderErrorString(const char* code, char* out) {
    // A null code or one without leading digits counts as 0 and takes the first branch, as
    // negative numbers do. out must have room for 256 bytes, the bound that each branch below
    // keeps to.
    const long n = code ? std::strtol(code, nullptr, 10) : 0;
    if (n < 10) {
        // The lower bound keeps a very negative number from wrapping into a different index when
        // it is narrowed to short.
        std::snprintf(out, 256, "%s", getCStrings(kLoaderErrorList, short(std::max(n, -32768L))));
    } else if (n == 10) {
        std::snprintf(out, 256, "Barcode read Error!");
    } else if (n == 11 || n == 12 || (n >= 100 && n <= 120) || (n >= 200 && n <= 206)) {
        char key[512];
        GetCStringsByKey("Loader Error %d", key);
        // The localised text holds the number where its "%d" stands; it is never used as a format.
        std::string text = key;
        if (auto at = text.find("%d"); at != std::string::npos) text.replace(at, 2, std::to_string(n));
        const std::size_t len = std::min<std::size_t>(text.size(), 255);
        std::memcpy(out, text.data(), len);
        out[len] = 0;
    } else {
        std::snprintf(out, 256, "Unknow loader error No.%d", int(std::clamp(n, -2147483647L, 2147483647L)));
    }
    return out;
}

bool sendVelkoraInlineFrame(const char* word) {
    // Without an in-line type nothing is sent. Otherwise "LI=" goes out as STX, "LI=", carriage
    // return and line feed.
    if (gVelkoraInlineType == 0 || word == nullptr) return false;
    std::string frame;
    frame += kFrameStart;
    frame += word;
    frame += "\r\n";
    return q7n::machine::sendLoaderFrame(frame.c_str());
}

void ClearVelkoraInlineStr() {
    gVelkoraInlineStr[0] = 0;
}

short GetVelkoraInlineStr(const char* frame) {
    if (gVelkoraInlineType == 0) return 0;
    // Emptied before sending, because the loop below takes any text found here as the reply; an
    // old one would end the wait at once.
    gVelkoraInlineStr[0] = 0;
    sendVelkoraInlineFrame(frame);
    delay(kQueryDelayTicks);
    // Controller lines read while the loader's reply is awaited belong to someone else (an error
    // report, a prompt of a command in flight): they go back to the line buffer at the end.
    std::string foreign;
    const std::int64_t start = std::int64_t(q7n::time::microseconds());
    // Waits at most 500,000 microseconds, half a second. On timeout the string is still empty and
    // the function returns 0; a reply "OK" returns 2.
    while (gVelkoraInlineStr[0] == 0 && std::int64_t(q7n::time::microseconds()) - start <= kQueryMicros) {
        char line[257];
        if (GetModemLine(line)) {
            foreign += line;
            foreign += '\r';
        } else if (gVelkoraInlineStr[0] == 0) {
            q7n::machine::waitModemInput();
        }
    }
    if (!foreign.empty()) RemoveModemLine(foreign.c_str());
    return short(::strnlen(gVelkoraInlineStr, sizeof gVelkoraInlineStr));
}

short GetVelkoraInlineNum(const char* frame) {
    // -1 stands for no reply. A reply that does not start with a number gives 0, so 0 alone does
    // not prove that the loader sent a zero.
    if (GetVelkoraInlineStr(frame) == 0) return -1;
    return short(std::atoi(gVelkoraInlineStr));
}

short GetVelkoraInlineSensor() {
    if (gVelkoraInlineType == 0) return 0;
    if (GetVelkoraInlineStr("LI=") == 0) return 0;
    // The reply is hexadecimal: "1F" gives 31. A missing loader or reply gives 0, the same as no
    // sensor active.
    return short(std::strtol(gVelkoraInlineStr, nullptr, 16));
}

namespace {

short waitIdleMode() {
    return q7n::hooks::Hooks<q7n::machine::CameraKindHooks>::get().getHasUpDownCam() == 3 ? 0 : 2;
}

bool isSafetyResult(short r) {
    return r == -16 || r == -17 || r == -18;
}

void safetyAlert(short r) {
    const SInt32 saved = gVelkoraInlineType;
    const bool virtualType = gZAxis_VirtualVelkoraInlineType != 0;
    // The type is 0 while the alert is up, so a loader frame parsed in that time goes through
    // parseWithoutInlineType and cannot start a board action. With a virtual type set, the value
    // is left alone. A new early return must not skip the restoring line.
    if (!virtualType) gVelkoraInlineType = 0;
    // Result -16 shows message 17 of the list, -17 message 18 and -18 message 19.
    doError(kLoaderAlertList, short(1 - r));
    if (!virtualType) gVelkoraInlineType = saved;
    // After a safety stop the origin has to be found again; moves that test this flag refuse until
    // then.
    needGotoOrigin = 1;
}

} // namespace

unsigned char WaitVelkoraInlineCommand(const char*, long ticks) {
    gVelkoraInlineStr[0] = 0;
    if (ticks == 0) return 0;
    const short r = q7n::hooks::Hooks<q7n::ui::AlertServices>::get().idling(waitIdleMode());
    if (isSafetyResult(r)) {
        StopLoader();
        safetyAlert(r);
    }
    return 1;
}

unsigned char WaitVelkoraInlineCommand(const char*) {
    return 1;
}

bool IsBTQ_V_SettingFlag(long which) {
    // The customer code of the trace system's variant V.
    constexpr UInt8 kCustomerTraceSystemV = 4;
    return which == 1 && q7n::prefs::read<UInt8>(kPrefCustomerCode) == kCustomerTraceSystemV;
}

// Makes one idle pass per call and returns 2 to end the wait, on timeout or a safety result, and 0
// when neither has happened. The pass runs even when the time is already up, so a safety stop is
// still noticed and reported first.
short WaitVelkoraInlineCommandForBTQ_V(long seconds) {
    if (inlineLogBit()) DebugPrintfWithTime("WaitVelkoraInlineCommandForBTQ_V:%ld", seconds);
    gVelkoraInlineStr[0] = 0;
    const bool timedOut = seconds <= 0;
    if (timedOut) DebugPrintfWithTime(" WaitVelkoraInlineCommandForBTQ_V:>>>timeout");
    const short r = q7n::hooks::Hooks<q7n::ui::AlertServices>::get().idling(waitIdleMode());
    short result = 0;
    if (isSafetyResult(r)) {
        safetyAlert(r);
        DebugPrintfWithTime("done:true:emergency or safety:%%breaknum:%d", int(r));
        result = 2;
    } else if (timedOut) {
        DebugPrintfWithTime("done:true");
        result = 2;
    } else {
        DebugPrintfWithTime(" >>>ASOK:%d", 0);
    }
    if (inlineLogBit()) DebugPrintfWithTime("!!!myresult:%d", int(result));
    return result;
}

char WaitVelkoraInlineCommandForEject(const char* word, long) {
    auto& loader = q7n::machine::loaderHooks();
    WaitVelkoraInlineCommand(word, 180);
    loader.waitMessage("", 0, false);
    return 1;
}

int CH2_SendCommandReply(const char*, const char*, double) {
    return 1;
}

bool hasPCBOnLoader(bool flag) {
    // Only the low four sensor bits count: a reading of 0x10 means no board here, 0x12 asks the
    // operator. A loader that does not answer reads as 0 and gives false without a question.
    if ((GetVelkoraInlineSensor() & 0x0F) == 0) return false;
    std::string message = getCStrings(kLoaderQuestionList, 1);
    std::string second = flag ? getCStrings(kLoaderQuestionList, 2) : "";
    const q7n::PascalString empty;
    const short answer =
        doCaution4(q7n::PascalString(message).p(), empty.p(), empty.p(), q7n::PascalString(second).p());
    // Only answer 3 is taken as no board; every other answer lets the caller go on as if one is
    // there.
    return answer != 3;
}

const char* GetInLineBarcodeStr() {
    return gInLineBarcodeStr;
}

void setInLineBarcodeStr(const char* text) {
    // A null text empties the barcode. The command count is not touched, so a barcode set this way
    // does not by itself pass isBarCodeFromInLine.
    copyInlineText(gInLineBarcodeStr, text ? text : "");
}

bool isBarCodeFromInLine() {
    // Needs an in-line type, a non-empty barcode and at least one barcode frame counted since the
    // last reset.
    return gVelkoraInlineType != 0 && gInLineBarcodeStr[0] != 0 && gBR_CommandCount != 0;
}

void resetBarCodeFromInLine() {
    // Clears only the in-line barcode and its count; the extra barcode and its flags keep their
    // values.
    gInLineBarcodeStr[0] = 0;
    gBR_CommandCount = 0;
}

bool getExtraBarcodeReaded() {
    return gExtraBarcodeReaded != 0;
}

bool getExtraBarcodeError() {
    return gExtraBarcodeReadError != 0;
}

const char* GetgExtraBarcodeStr() {
    return gExtraBarcodeStr;
}

void setInCommandForAging(int value) {
    gInCommandForAging = SInt16(value);
}
