// Invariants: lineInRange_ is the end of the text the terminal owns (received text and lines
// already passed on); the operator types behind it. Only the simple terminal reads the controller
// port directly, and only while it holds the shell's idle guard.
#include "machine/terminals.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include "machine/loader_channel.h"
#include "machine/loader_panel.h"
#include "machine/modem_line.h"
#include "machine/serial_ports.h"
#include "platform/log/debug_log.h"
#include "platform/system/text_encoding.h"
#include "platform/toolbox/file_wrappers.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/ui/alerts.h"
#include "platform/ui/keyboard_mouse.h"
#include "platform/ui/progress_bar.h"

// Carries text both ways between a terminal's view and the controller line. For typed text the
// window reports caret moves to caretMoved, which cuts out the finished line and hands it to the
// subclass's lineOut, and that sends it through PutModemPort. For received text lineIn collects
// bytes and ends in addStr, which shows them. Both ways move lineInRange_ forward, so shown text
// is not sent back as a command. The simple terminal takes its bytes from the port, the loader
// monitor from gCh2Inport_buffer. setUp and closeJob belong in pairs, because they set and clear
// the flags that keep a second terminal from opening.
Q7N_HOOK_BAG(q7n::machine::TerminalHooks)

namespace q7n::machine {

namespace {

constexpr std::size_t kTTYMaxLine = 1023;
constexpr std::size_t kCh2MaxLine = 511;
constexpr long kTTYMaxRead = 1023;
constexpr char kTerminalSTX = 0x02;
constexpr char kTerminalEvent = 0x14;
constexpr char kEndOfTextByte = 0x1A;

bool isLineEnd(std::string_view c) {
    return c == "\r" || c == "\n";
}

// Changes only a to z, so the length stays the same and multi-byte UTF-8 characters pass through
// whole; caretMoved relies on this when it replaces typed text in place.
std::string asciiUpper(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return out;
}

// The line as it goes out: the encoding of the run, or the bytes typed when it does not convert.
std::string wireText(std::string_view utf8) {
    if (auto converted = enc::fromUTF8(utf8, C_Encoding())) return *converted;
    return std::string(utf8);
}

// Shows the line the board sent during the upload (its trailing LF removed) on a line of its own.
void showReply(MyTextView& terminal, std::string_view line) {
    std::string text(line);
    if (!text.empty() && text.back() == '\n') text.pop_back();
    terminal.addStr(text + "\r");
}

bool hasTextAttribute(const std::string& path) {
    return std::filesystem::path(path).extension() == ".TEXT";
}

} // namespace

// The text "ab\ncd\n" splits into "ab", "cd" and an empty piece, and "cd" is chosen. Without an LF
// the single piece is taken whole, a closing CR included.
bool typedCommandLine(std::string_view typed, std::string* line) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    for (;;) {
        const std::size_t lf = typed.find('\n', start);
        pieces.push_back(
            typed.substr(start, lf == std::string_view::npos ? std::string_view::npos : lf - start));
        if (lf == std::string_view::npos) break;
        start = lf + 1;
    }
    const std::string_view chosen = pieces.size() > 1 ? pieces[pieces.size() - 2] : pieces.front();
    // A lone LF gives two empty pieces and is accepted, so an empty line still goes out; a lone CR
    // is refused.
    if (!chosen.empty() && chosen.front() == '\r') return false;
    if (line != nullptr) *line = std::string(chosen);
    return true;
}

// ---- the terminal base

void MyTextView::setUp() {
    recColor_ = kTerminalBlue;
    toUpper_ = false;
}

bool MyTextView::addStr(std::string_view bytes) {
    if (view_ == nullptr) return false;
    std::optional<std::string> text = enc::toUTF8(bytes, C_Encoding());
    if (!text) text = enc::toUTF8(bytes, kUTF8StringEncoding);
    if (!text) return false;
    // Read before the insertion, which moves the caret. The sum below counts characters of the
    // view, not bytes.
    const long before = view_->caret();
    const long inserted = view_->insertAtCaret(*text, recColor_);
    lineInRange_ = before + inserted;
    return true;
}

void MyTextView::selectLast() {
    if (view_ != nullptr) view_->setCaret(view_->length());
}

void MyTextView::toLastAction() {
    if (!toLast_) return;
    toLast_ = false;
    selectLast();
}

void MyTextView::caretMoved(long from, long to) {
    if (view_ == nullptr) return;
    // The flag stays set until toLastAction uses it. With lineInRange_ at 10, a caret at 10 sets
    // it and one at 11 does not.
    if (to <= lineInRange_) toLast_ = true;
    // Only a step of one character forward is treated as typing; longer jumps and backward moves
    // end here.
    if (to != from + 1) return;
    if (toUpper_) {
        const std::string typed = view_->text(from, to);
        const std::string upper = asciiUpper(typed);
        if (upper != typed) {
            view_->replace(from, to, upper);
            view_->setCaret(to);
        }
    }
    if (!isLineEnd(view_->text(from, to))) return;
    std::string line;
    if (typedCommandLine(view_->text(lineInRange_, to), &line)) lineOut(line);
    // Moves past the line end even when no line was sent, so the next command starts clean after
    // it.
    lineInRange_ = to;
}

// ---- the simple terminal

void TTY_View::setUp() {
    MyTextView::setUp();
    terminalHooks().setPassMainIdle(1);
}

void TTY_View::closeJob() {
    terminalHooks().setPassMainIdle(0);
    if (checkKey(kKeyMaskOption) != 0) OpenSerialMonitorBrowaer();
}

void TTY_View::lineIn() {
    if (gfNum == 0) return;
    long waiting = 0;
    serialGetLen(short(gfNum), &waiting);
    if (waiting <= 0) return;
    // With 3,000 bytes waiting, 1,023 are read now and the rest is left for later calls.
    long len = std::min(waiting, kTTYMaxRead);
    unsigned char buf[kTTYMaxRead + 1];
    readRS(short(gfNum), &len, buf);
    std::string text;
    for (long i = 0; i < len; ++i) {
        const char c = char(buf[i]);
        if (c == '\n') continue;
        text += (c == kTerminalEvent || c == kTerminalSTX) ? '^' : c;
    }
    if (!text.empty()) addStr(text);
}

void TTY_View::lineOut(std::string_view line) {
    // The limit is applied to the UTF-8 text before conversion, so the number of bytes sent can
    // differ from it.
    std::string out = wireText(line.substr(0, std::min(line.size(), kTTYMaxLine)));
    out += "\r\n";
    PutModemPort(out.c_str());
}

// Undoes BitRateAction: code 4 gives item 1 and code 1 gives item 2. Code 10 is binary 1010, has
// neither tested bit and falls through to item 0, as does every other code without them.
int TTY_View::bitRateItem() {
    const short code = getSerialBitRate();
    if (code & 0x4) return 1;
    if (code & 0x1) return 2;
    return 0;
}

bool TTY_View::bitRateEnabled() {
    return !isUSB_DirectSerial();
}

void TTY_View::BitRateAction(int item) {
    static constexpr short kCodes[] = {10, 4, 1};
    if (item < 0 || item > 2) return;
    setSerialBitRate(kCodes[item]);
}

void TTY_View::SendMCBProgram() {
    if (checkKey(kKeyMaskOption) == 0 || checkKey(kKeyMaskCommand) == 0) return;
    const std::string path = terminalHooks().chooseFileWithTitle(kSelectProgramTitle);
    if (path.empty()) return;
    if (!hasTextAttribute(path) && myAlert(kNoTextAttribute, "OK", "Cancel", "") != 1) return;
    sendProgramFile(path);
}

// Sends @MON, then U once the board has answered, then the file in blocks. Without an end byte,
// 600 bytes go out as 256, 256 and 88, and the result is 3. A result of 0 can mean a bad path, a
// file that did not open, a silent board or an empty file.
long TTY_View::sendProgramFile(const std::string& path) {
    // The chosen path must name a file of a real folder before anything goes to the board.
    FSSpec spec{};
    if (stringToFSSpec(path.c_str(), &spec) != 0) return 0;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file) {
        DebugPrintfWithTime("[TTY] cannot open %s", path.c_str());
        return 0;
    }
    std::fseek(file.get(), 0, SEEK_END);
    const long total = std::max(std::ftell(file.get()), 0L);
    std::fseek(file.get(), 0, SEEK_SET);

    long blocks = 0;
    clearModemBuffer();
    PutModemPort("@MON\r\n");
    addStr("@MON\r");
    waitfor(15);
    ModemLine line;
    // This first line is dropped whatever it holds; the second read below decides whether the
    // board answered.
    GetModemLine(line);
    waitfor(30);
    line.clear();
    if (!GetModemLine(line)) {
        addStr(kNotReply);
    } else {
        showReply(*this, line.view());
        PutModemPort("U\r\n");
        addStr("U\r");
        waitfor(30);
        // Emptied so that the earlier reply is not shown again should no line come. The answer to
        // U is shown but does not decide whether the upload goes on.
        line.clear();
        GetModemLine(line);
        showReply(*this, line.view());

        setCursor(watchCursor);
        Str255 progressMessage{};
        // A Str255 keeps its length in byte 0, here 16, and its text from byte 1.
        progressMessage[0] = UInt8(std::strlen(kSendingDatas));
        std::memcpy(progressMessage + 1, kSendingDatas, progressMessage[0]);
        long sent = 0;
        char block[kProgramBlock + 1];
        for (;;) {
            const std::size_t n = std::fread(block, 1, kProgramBlock, file.get());
            // A file of exactly 512 bytes has no short block; its third read returns 0 and ends
            // the loop here.
            if (std::ferror(file.get()) || n == 0) break;
            block[n] = 0;
            if (!PutModemPort(block)) break;
            ++blocks;
            sent += long(n);
            drawProgressBar(total, sent, progressMessage);
            if (isUSB_DirectSerial()) waitfor(1);
            clearModemBuffer();
            input::inputState().poll();
            // The end byte may stand anywhere in the block, which has gone out whole by then; no
            // further block follows.
            if (n < kProgramBlock || std::memchr(block, kEndOfTextByte, n) != nullptr) break;
        }
    }
    closeProgressBar();
    setCursor(0);
    file.reset();
    clearModemBuffer();
    return blocks;
}

// ---- the loader channel monitor

void TTYCh2::setUp() {
    // The base comes first, because it resets the colour and upper-casing that are set differently
    // below.
    MyTextView::setUp();
    gCh2Inport_buffer[0] = 0;
    gTTYCh2Enable = 1;
    toUpper_ = true;
    recColor_ = kTerminalRed;
}

void TTYCh2::closeJob() {
    gTTYCh2Enable = 0;
    gCh2Inport_buffer[0] = 0;
}

void TTYCh2::lineIn() {
    if (gCh2Inport_buffer[0] == 0) return;
    std::string text(gCh2Inport_buffer, ::strnlen(gCh2Inport_buffer, kCh2InportBufferSize));
    text += '\n';
    // An empty first byte marks the text as taken; without this the next call would show it again.
    gCh2Inport_buffer[0] = 0;
    addStr(text);
}

void TTYCh2::lineOut(std::string_view line) {
    std::string_view body = line.substr(0, std::min(line.size(), kCh2MaxLine));
    // When find has no match it returns npos, and the minimum then keeps the whole body. A line
    // "ab\rcd" goes out as "ab", so a typed line end is not sent twice.
    body = body.substr(0, std::min(body.find('\r'), body.size()));
    body = body.substr(0, std::min(body.find('\n'), body.size()));
    std::string out(1, kTerminalSTX);
    out += toUpper_ ? asciiUpper(wireText(body)) : wireText(body);
    out += "\r\n";
    PutModemPort(out.c_str());
}

} // namespace q7n::machine

using q7n::machine::terminalHooks;

void SimpleTTY() {
    if (terminalHooks().isRoboType()) {
        terminalHooks().Open_TelnetView();
        return;
    }
    if (terminalHooks().gPassMainIdle() != 0) return;
    terminalHooks().Open_MyTextView();
}

void MyTextViewTest() {
    q7n::machine::TTY_View* terminal = terminalHooks().Open_MyTextView();
    if (terminal == nullptr) return;
    for (int i = 0; i < 5; ++i) {
        char text[32];
        std::snprintf(text, sizeof text, "TEST %d\r", i);
        terminal->addStr(text);
    }
}

void OpenTTYCh2() {
    if (gTTYCh2Enable) return;
    terminalHooks().Open_TTYCh2();
}

void OpenCh2EditorWindow() {
    OpenTTYCh2();
    auto& hooks = terminalHooks();
    // The panel is left alone only when bit 0x10 is set and its window exists; otherwise it is
    // opened, after the monitor in either case.
    if ((hooks.isRenewalWindowFace() & 0x10) != 0 && hooks.loaderPanelHasWindow()) return;
    hooks.Open_LoaderPanel();
}
