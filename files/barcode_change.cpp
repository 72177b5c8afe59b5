// The barcode pattern rules, the choice of a recent program by barcode and the keyboard barcode
// buffer.
//
// Keyboard state invariants: the buffer is NUL-terminated at `count` (at most 255 characters);
// `keyWindowEnd` is the tick up to which a key still continues the code in the buffer;
// `lastKeyTimer` is set only while the buffer holds the one key that started a code.
#include "files/barcode_change.h"

#include <algorithm>
#include <cstring>

#include "files/file_hooks.h"
#include "model/settings/prefers.h"
#include "model/shell_state.h"
#include "model/stamps/main_mode.h"
#include "platform/log/debug_log.h"
#include "platform/system/clock.h"
#include "platform/system/text_encoding.h"
#include "platform/toolbox/window_toolkit.h"
#include "platform/ui/alert_services.h"
#include "platform/ui/alerts.h"
#include "platform/ui/keyboard_mouse.h"

namespace {

// Matches board barcodes against the number patterns of recent programs, gathers codes typed by a
// keyboard-type reader, and runs a timed customer message. Keys enter through SetBarCodeKeyCode
// and collect in gKeys until Return, when finishCode hands the code to the hooks as the board
// barcode; GetBarCode later picks it up there. GetRecentNodeFromBarcode then finds a program for a
// code, and MatchNumberOfFile3 checks a code against the loaded program and tells the line and the
// operator. gKeys and gCustomer are shared without a lock.
constexpr std::size_t kPrefBarcodeReading = 1530; // 32-bit: 0x1 reading on, 0x8 keyboard reader
constexpr SInt32 kBarcodeOn = 0x1;
constexpr SInt32 kBarcodeKeyboard = 0x8;
constexpr std::size_t kPrefBarcodeLengths = 1978; // bit i: a code of i + 3 characters is allowed
constexpr std::uint32_t kKeyWindowTicks = 10;
constexpr short kBufferMax = 255;
constexpr long kModeNoTab = 3;

struct KeyboardState {
    char text[256] = {};
    short count = 0;
    std::uint32_t keyWindowEnd = 0; // myWhen
    std::uint8_t lastKey = 0;       // gLastKeyCode
    std::uint32_t lastKeyTimer = 0; // gLastKeyTimer
};
KeyboardState gKeys;

void emptyBuffer() {
    gKeys.count = 0;
    gKeys.text[0] = 0;
}

// The loaded program is known here only by the main window's title, which is then looked up among
// the recent records.
std::string loadedProgramName() {
    return q7n::hooks::Hooks<q7n::WindowToolkitHooks>::get().windowTitle(gMainWin);
}

// Codes under 3 characters and an empty mask pass without a test. Otherwise 8 characters test bit
// 5, so a mask of 0x20 allows just that length; 33 or more are refused, which also keeps the shift
// inside the 32-bit mask.
bool lengthAllowed(std::size_t length) {
    const auto mask = std::uint32_t(q7n::prefs::read<SInt32>(kPrefBarcodeLengths));
    if (length < 3 || mask == 0) return true;
    const std::size_t bit = length - 3;
    return bit < 30 && (mask >> bit & 1u) != 0;
}

// Return ends the code: it goes to the board barcode, the per-block list and the MES check.
void finishCode() {
    std::string code(gKeys.text, std::size_t(gKeys.count));
    auto& hooks = q7n::files::Hooks<q7n::files::BarcodeInputHooks>::get();
    auto& window = q7n::files::Hooks<q7n::files::MainWindowFileHooks>::get();
    if (!lengthAllowed(code.size())) {
        code.clear();
        window.showMessageLine(kCharacterLengthMismatch);
    }
    // Tests the typed count, not the code: a code refused for its length is empty by now and still
    // replaces the previous board barcode. A Return on an empty buffer changes no barcode.
    if (gKeys.count > 0) {
        hooks.setBoardBarcode(code);
        hooks.addBlockBarcode(code);
    }
    if (!code.empty()) {
        window.showMessageLine(code);
        // The MES check comes after the code is stored, so a refusal has to take the board barcode
        // back; the block list entry is left as it is.
        if (!hooks.mesAccepts(code)) hooks.setBoardBarcode(std::string());
    }
    emptyBuffer();
    gKeys.keyWindowEnd = 0;
    gKeys.lastKey = 0;
    gKeys.lastKeyTimer = 0;
}

} // namespace

namespace q7n::files {

// At equal length each "*" stands for exactly one character, and two empty strings match. A
// shorter pattern must close with "*": "AB*" selects "AB1234", while "AB" does not.
bool selectsCode(std::string_view pattern, std::string_view code) {
    if (pattern.size() == code.size()) {
        for (std::size_t i = 0; i < pattern.size(); ++i)
            if (pattern[i] != code[i] && pattern[i] != '*') return false;
        return true;
    }
    if (pattern.empty() || code.empty() || pattern.size() > code.size()) return false;
    if (pattern.back() != '*') return false;
    // A leading "*" of a shorter pattern is a literal; the closing one takes the rest.
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        // Inner "*" still take one character each, so "A*C*" selects "AxC99". A lone "*" selects
        // any one-character code, but a longer code only if it begins with "*" itself.
        if (pattern[i] == '*' && i > 0) continue;
        if (pattern[i] != code[i]) return false;
    }
    return true;
}

// Unlike selectsCode, a pattern that runs out first fits as a prefix: "AB" fits "ABCD". An inner
// "*" counts only at equal length, so "A*C" fits "ABC" but not "ABCD", whereas "?" stands for one
// character at any length.
bool patternFits(std::string_view pattern, std::string_view code) {
    if (pattern.size() > code.size()) return false;
    const bool equal = pattern.size() == code.size();
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char p = pattern[i];
        if (p == code[i] || p == '?') continue;
        if (p == '*' && (equal || i + 1 == pattern.size())) continue;
        return false;
    }
    return true;
}

// Tries the pieces from left to right and stops at the first fit. For "A1,B2?" and the code "B27",
// "A1" fails, the view moves past the comma and "B2?" fits. An empty number fits nothing.
bool numberFits(std::string_view number, std::string_view code) {
    while (true) {
        const std::size_t comma = number.find(',');
        const std::string_view pattern = number.substr(0, comma);
        // An empty piece ("A,,B" or a closing comma) names no number: it would let every code fit.
        if (!pattern.empty() && patternFits(pattern, code)) return true;
        if (comma == std::string_view::npos) return false;
        number.remove_prefix(comma + 1);
    }
}

void resetBarcodeKeyboard() {
    gKeys = KeyboardState{};
}

} // namespace q7n::files

RecentNode* GetRecentNodeFromBarcode(const char* code, int* wildcards) {
    if (wildcards) *wildcards = 0;
    if (!gRecentList || !code) return nullptr;
    for (CNode* n = gRecentList->GetNode(0); n; n = gRecentList->NextNode(n)) {
        auto* node = static_cast<RecentNode*>(n);
        // The length is bounded by the field's size, so a number that fills its field without a
        // closing NUL is not read past its end.
        const std::string_view number(node->param.number,
                                      strnlen(node->param.number, sizeof node->param.number));
        if (wildcards) *wildcards = int(std::count(number.begin(), number.end(), '*'));
        // The first match in list order wins, even when a later record names the code more
        // exactly: "A*" placed before "A12" takes "A12".
        if (q7n::files::selectsCode(number, code)) return node;
    }
    return nullptr;
}

// Only the first selecting record is compared with the window; if the loaded program would match
// further down the list, the answer is still 0.
short NeedChangeProgramFromBarcode(WindowRef window, const char* code) {
    int wildcards = 0;
    const RecentNode* node = GetRecentNodeFromBarcode(code, &wildcards);
    if (!node) return 0;
    const std::string loaded = q7n::hooks::Hooks<q7n::WindowToolkitHooks>::get().windowTitle(window);
    return FilenameFromFullPath(node->param.fullPath) == loaded ? 3 : 0;
}

bool hasNumberOfFile() {
    const RecentNode* node = FindRecentFNameNode(loadedProgramName().c_str());
    return node && node->param.number[0] != 0;
}

// The result false leaves the key to the caller. Two values of `when` are commands instead of
// times: 0 empties the buffer, and the largest value closes the key window but keeps the text
// until the next accepted key starts anew.
bool SetBarCodeKeyCode(std::uint8_t key, std::uint32_t when) {
    if (when == 0) {
        emptyBuffer();
        return false;
    }
    if (when == 0xFFFFFFFFu) {
        gKeys.keyWindowEnd = 0;
        return false;
    }
    // Read again for every key, so switching the reading off also drops a code that is half typed.
    const SInt32 flags = q7n::prefs::read<SInt32>(kPrefBarcodeReading);
    if ((flags & kBarcodeOn) == 0 || (flags & kBarcodeKeyboard) == 0) {
        emptyBuffer();
        return false;
    }
    selectRomanScript();
    // Refused before the timing test, so such a key neither extends nor empties the code in
    // progress.
    if (key & 0x80) return false;

    // The limit is inclusive: after a key at tick 100 one at 110 still joins, and one at 111
    // starts a new code. An empty buffer skips the test.
    if (gKeys.count > 0 && when > gKeys.keyWindowEnd) {
        // Too slow for a reader: the old text was typed by hand, this key starts anew.
        emptyBuffer();
        // A late Return does not reach finishCode, so text typed slowly by hand is dropped and not
        // sent as a barcode.
        if (key == 0 || key == '\t' || key == '\r') return false;
        gKeys.text[0] = char(key);
        gKeys.text[1] = 0;
        gKeys.count = 1;
        gKeys.keyWindowEnd = when + kKeyWindowTicks;
        gKeys.lastKey = key;
        gKeys.lastKeyTimer = when + kKeyWindowTicks;
        return true;
    }

    // Outside the excepted mode a Tab is consumed without being stored, yet it extends the key
    // window below, as a zero key does.
    if (key == '\t') {
        if (GetMainMode() == kModeNoTab) return false;
    } else if (key == '\r') {
        finishCode();
    } else if (key != 0) {
        // Characters past 255 are dropped but still consumed, which keeps the last byte free for
        // the NUL.
        if (gKeys.count < kBufferMax) {
            gKeys.text[gKeys.count++] = char(key);
            gKeys.text[gKeys.count] = 0;
        }
        // Only a lone first key can become a menu shortcut. A "3" at tick 200 is offered from tick
        // 211 on, but a "4" at 205 makes both part of a code and cancels it.
        if (gKeys.count == 1) {
            gKeys.lastKey = key;
            gKeys.lastKeyTimer = when + kKeyWindowTicks;
        } else {
            gKeys.lastKey = 0;
            gKeys.lastKeyTimer = 0;
        }
    }
    gKeys.keyWindowEnd = when + kKeyWindowTicks;
    return true;
}

short BarCodeKeyCount() {
    return gKeys.count;
}

// Moves only the end of the text. To raise the count, the characters must already have been
// written through gGetBarCodeKeyUSBStr_.
void setBarCodeKeyCount(short count) {
    gKeys.count = std::clamp<short>(count, 0, kBufferMax);
    gKeys.text[gKeys.count] = 0;
}

void ClearBarCodeBuffer() {
    emptyBuffer();
}

// Hands out the live buffer, not a copy; a caller that writes to it must stay within 255
// characters and keep the closing NUL.
char* gGetBarCodeKeyUSBStr_() {
    return gKeys.text;
}

// Writing through this pointer bypasses the clamping and the NUL that setBarCodeKeyCount provides.
short* gGetBarCodeKeyUSBStrPtr_() {
    return &gKeys.count;
}

// Waits until the key window has passed, since until then another key could still turn the digit
// into a barcode. The key is forgotten once answered, and one outside "1" to "7" is used up as
// well, giving 0.
char getMenuShortcutKey() {
    if (gKeys.lastKeyTimer == 0 || q7n::time::ticks() <= gKeys.lastKeyTimer) return 0;
    const std::uint8_t key = gKeys.lastKey;
    gKeys.lastKey = 0;
    gKeys.lastKeyTimer = 0;
    return key >= '1' && key <= '7' ? char(key) : 0;
}

namespace {

constexpr std::size_t kPrefFileOptions = 2046; // byte: 0x2 the product-check log lines
constexpr int kVerdictSeconds = 10;
constexpr int kVerdictError = 1;
constexpr int kVerdictTimeout = 2;

bool logLines() {
    return (q7n::prefs::read<UInt8>(kPrefFileOptions) & 0x2) != 0;
}

std::string localized(const char* key) {
    char text[1024] = {};
    GetCStringsByKey(key, text);
    return text[0] ? std::string(text) : std::string(key);
}

// The message's "%s" places take the code and the number in turn; nothing else of the text is
// read as a format, so a translated text cannot make the formatting read past its arguments. A
// text without the places (no translation) gets the values on lines of their own, so the
// operator always sees which code and which number did not fit.
std::string withCodeAndNumber(std::string text, const std::string& code, const std::string& number) {
    const std::string* args[] = {&code, &number};
    std::size_t at = 0;
    for (const std::string* arg : args) {
        // Once a place is missing, the remaining values go on lines of their own: "Bad: %s" with
        // "X1" and "A*" gives "Bad: X1", then "A*".
        at = at == std::string::npos ? at : text.find("%s", at);
        if (at == std::string::npos) {
            text += "\n" + *arg;
            continue;
        }
        text.replace(at, 2, *arg);
        // Continues behind the inserted value, so a "%s" inside a scanned code is not taken for
        // the number's place.
        at += arg->size();
    }
    return text;
}

short stopAlert(const std::string& message) {
    return doCaution5(message.c_str(), localized("Stop").c_str(), "", "");
}

} // namespace

// A `notify` of 0 returns a mismatch silently, and a `wait` of 1 asks for the line's verdict after
// a fit. Outside verify mode a program without a number accepts any code; in verify mode an empty
// code fails even then.
short MatchNumberOfFile3(const char* code, short notify, short wait) {
    auto& line = q7n::files::Hooks<q7n::files::ProductCheckHooks>::get();
    const bool log = logLines();
    if (log) DebugPrintfWithTime("MatchNumberOfFile3:%d", int(wait));
    const std::string board = code ? code : "";
    const bool verify = line.verifyMode();
    const RecentNode* node = FindRecentFNameNode(loadedProgramName().c_str());
    const std::string number =
        node ? std::string(node->param.number, strnlen(node->param.number, sizeof node->param.number)) : "";

    short result = 0;
    if (verify && board.empty()) {
        result = -1;
        if (log) DebugPrintfWithTime(" MatchNumberOfFile3:nobarcode");
    } else if (!number.empty()) {
        result = q7n::files::numberFits(number, board) ? 0 : -1;
    }

    // A fit in verify mode goes on to report FILEOK even when `notify` is 0.
    if (result == 0 || notify == 0) {
        // A mismatch is never reported to the line as a fitting board.
        if (!verify || result != 0) return result;
        if (log) DebugPrintfWithTime("FILEOK");
        // The literal is split after \x02 because a hex escape would otherwise swallow the "F"
        // that follows as another digit.
        q7n::hooks::Hooks<q7n::ui::AlertServices>::get().sendLoaderFrame("\x02"
                                                                         "FILEOK\r\n");
        if (wait != 1) return 0;
        const int verdict = line.waitVerdict(kVerdictSeconds);
        if (log) DebugPrintfWithTime("plcresult:%d", verdict);
        // Only these two verdicts reject the board; anything else, including 0 for no verdict,
        // passes.
        if (verdict != kVerdictError && verdict != kVerdictTimeout) return 0;
        line.patrolLight(true);
        stopAlert(localized(verdict == kVerdictError ? "product number check error"
                                                     : "product number check timeout"));
        line.patrolLight(false);
        return -1;
    }

    // The number can be empty here only in verify mode with no barcode read.
    const std::string message = withCodeAndNumber(localized("In correct barcode for this inspection program"),
                                                  board.empty() ? localized("Read Error") : board,
                                                  number.empty() ? localized("Undefined") : number);
    // The light stays on through the alerts below, so every branch has to run down to the line
    // that switches it off; an early return would leave it on.
    line.patrolLight(true);
    if (log) DebugPrintfWithTime(" >>> debug:%d", int(verify));
    if (verify) {
        q7n::time::sleepTicks(6);
        if (log) DebugPrintfWithTime("FILENG");
        q7n::hooks::Hooks<q7n::ui::AlertServices>::get().sendLoaderFrame("\x02"
                                                                         "FILENG\r\n");
    }
    if (line.jmMode() && line.inlineConveyor()) {
        if (line.inlineLinkActive()) {
            q7n::hooks::Hooks<q7n::ui::AlertServices>::get().sendLoaderFrame("\x02"
                                                                             "E1\r\n");
            q7n::hooks::Hooks<q7n::ui::AlertServices>::get().sendLoaderFrame("\x02"
                                                                             "RRB\r\n");
        }
        stopAlert(message);
        // The link is asked again, as its state may have changed while the alert was open.
        if (line.inlineLinkActive())
            q7n::hooks::Hooks<q7n::ui::AlertServices>::get().sendLoaderFrame("\x02"
                                                                             "RR0\r\n");
        result = -1;
    } else if (line.continuousSideCheck() == -1 && !verify) {
        // The only branch that lets the operator pass a mismatch: the second button, Ignore, gives
        // 1, and any other answer -1.
        result = doCaution5(message.c_str(), localized("Stop").c_str(), localized("Ignore").c_str(), "") == 2
                     ? 1
                     : -1;
    } else {
        stopAlert(message);
        result = -1;
    }
    if (log) DebugPrintfWithTime("PatrolLightBuzzerOFF>>");
    if (verify) line.drawTraceStatus();
    line.patrolLight(false);
    return result;
}

// With the wait fixed at 1, a fit in verify mode can hold the caller for up to kVerdictSeconds.
short MatchNumberOfFile(const char* code) {
    return MatchNumberOfFile3(code, 1, 1);
}

short MatchNumberOfFile2(const char* code, short notify) {
    return MatchNumberOfFile3(code, notify, 1);
}

namespace {

constexpr SInt32 kExchangeCheck = 0x200;         // with the next word's 0x1: the exchange-folder check
constexpr std::size_t kPrefExchangeCheck = 2122; // 32-bit: 0x1 the exchange-folder check enabled

// The customer display: the message, the tick at which it ends (0 none), and whether it still
// has to be drawn.
struct CustomerDisplay {
    std::string message;
    std::uint32_t until = 0;
    bool draw = false;
};
CustomerDisplay gCustomer;

SInt32 customerDisplayBits() {
    return q7n::prefs::read<SInt32>(kPrefCustomerDisplay);
}

} // namespace

// With a keyboard reader nothing is read here: finishCode has already stored the code, and it
// stays stored after a 1, so the next call reports it again unless it is cleared elsewhere.
short GetBarCode() {
    const SInt32 flags = q7n::prefs::read<SInt32>(kPrefBarcodeReading);
    if ((flags & kBarcodeOn) == 0) return 0;
    auto& in = q7n::files::Hooks<q7n::files::BarcodeInputHooks>::get();
    const short read =
        (flags & kBarcodeKeyboard) != 0 ? short(!in.boardBarcode().empty()) : short(in.readSerialBarcode());
    const std::string code = in.boardBarcode();
    if (code.empty()) return read;
    // Permission is requested before the exchange-folder check, so also for a code that the check
    // then refuses.
    if (in.qdmAvailable()) in.qdmRequestPermission();
    if ((flags & kExchangeCheck) != 0 && (q7n::prefs::read<SInt32>(kPrefExchangeCheck) & 0x1) != 0 &&
        !in.exchangeFileFor(code)) {
        if (logLines()) DebugPrintfWithTime("SetRollPrinterBarCodeNumber:3");
        // Erased so that the refused code is not found again as the current board barcode.
        in.setBoardBarcode(std::string());
        return 0;
    }
    return read;
}

int getBarCode_Keyboard() {
    return q7n::files::Hooks<q7n::files::BarcodeInputHooks>::get().openKeyboardPanel();
}

short GetFerrodineDisplayMessage(WindowRef window) {
    // Resetting first means that each early return below leaves no earlier message showing.
    ResetFerrodineDisplay();
    if ((customerDisplayBits() & 0x1) == 0) return 0;
    const std::string name = q7n::hooks::Hooks<q7n::WindowToolkitHooks>::get().windowTitle(window);
    RecentNode* node = FindRecentFNameNode(name.c_str());
    if (node == nullptr) return 0;
    gCustomer.message.assign(node->param.note, strnlen(node->param.note, sizeof node->param.note));
    std::memset(node->param.noteB, 0, sizeof node->param.noteB);
    if (gCustomer.message.empty()) return 0;
    gCustomer.until = q7n::time::ticks() + kCustomerDisplayTicks;
    gCustomer.draw = true;
    return 1;
}

// Meant to be called repeatedly. A message taken at tick 5000 ends at 15800, so a call at 6000
// answers 9800. Switching the display off in the preferences hides the remaining time but does not
// reset the message.
long FerrodineDisplay(WindowRef window) {
    if (gCustomer.message.empty() || gCustomer.until == 0 || (customerDisplayBits() & 0x1) == 0) return 0;
    const std::uint32_t now = q7n::time::ticks();
    if (now > gCustomer.until) {
        ResetFerrodineDisplay();
        return 0;
    }
    auto& display = q7n::files::Hooks<q7n::files::CustomerDisplayHooks>::get();
    if (gCustomer.draw) {
        gCustomer.draw = false;
        display.draw(window, gCustomer.message, (customerDisplayBits() & 0x2) != 0);
    }
    if (display.buttonPressed(window)) {
        ResetFerrodineDisplay();
        return 0;
    }
    return long(gCustomer.until - now);
}

void ResetFerrodineDisplay() {
    gCustomer = CustomerDisplay{};
}
