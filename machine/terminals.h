// The service terminals of the controller line: the simple terminal ("Simple TTY"), which reads the
// controller port directly, sends typed lines, changes the line's bit rate and uploads a new
// controller program, and the loader channel monitor ("MMCB CH2 Monitor"), which shows the loader
// texts the system receives and sends typed loader commands framed with STX.
//
// This is their behaviour without their windows. A terminal window (machine/panels) owns a text
// view and hands this layer the view through TerminalTextView; everything the terminal decides (where
// the caret goes, which line was typed, what goes on the line, what is shown) is decided here.
//
// Received text is shown in the run's encoding (C_Encoding), else as UTF-8, else not at all. At
// most one simple terminal (it holds the shell's gPassMainIdle, so the idle step stays off the
// line) and one loader monitor (gTTYCh2Enable) exist. Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/base/mac_types.h"
#include "platform/base/not_yet.h"
#include "platform/system/hooks.h"

namespace q7n::machine {

class TTY_View;
class TTYCh2;

// What the terminals ask of the layers above: their windows, the loader panel, the shell's idle
// guard and robot layout, and the open panel of the upload. Until registered no window opens, the
// guard reads as clear, the machine has no robot layout and no file is chosen; the robot's console
// is not part of this system yet.
struct TerminalHooks {
    static constexpr const char* kHookBag = "machine.terminals";
    template <class Sig> using Slot = q7n::hooks::Slot<Sig>;

    // Creates and opens a simple terminal, or a loader channel monitor; null when none opened.
    Slot<TTY_View*()> Open_MyTextView{"Open_MyTextView", []() -> TTY_View* { return nullptr; }};
    Slot<TTYCh2*()> Open_TTYCh2{"Open_TTYCh2", []() -> TTYCh2* { return nullptr; }};
    // The loader panel opened (0 when it could not be), and whether its window exists already.
    Slot<int()> Open_LoaderPanel{"Open_LoaderPanel", [] { return 0; }};
    Slot<bool()> loaderPanelHasWindow{"loaderPanelHasWindow", [] { return false; }};
    // The display mode bits (isRenewalWindowFace).
    Slot<long()> isRenewalWindowFace{"isRenewalWindowFace", [] { return 0L; }};
    // The shell's idle guard: set while the simple terminal holds the controller line.
    Slot<long()> gPassMainIdle{"gPassMainIdle", [] { return 0L; }};
    Slot<void(long on)> setPassMainIdle{"setPassMainIdle", [](long) {}};
    // The main window has the robot layout, and that robot's telnet console.
    Slot<bool()> isRoboType{"isRoboType", [] { return false; }};
    Slot<void()> Open_TelnetView{"Open_TelnetView", [] { Q7N_NOT_YET("Open_TelnetView"); }};
    // An open panel with the title; the chosen file's path, empty when none was chosen.
    Slot<std::string(std::string_view title)> chooseFileWithTitle{
        "chooseFileWithTitle", [](std::string_view) { return std::string(); }};
};

inline TerminalHooks& terminalHooks() {
    return q7n::hooks::Hooks<TerminalHooks>::get();
}

// A terminal's text view as the window offers it. Positions count characters of the view.
class TerminalTextView {
public:
    virtual ~TerminalTextView() = default;
    virtual long caret() const = 0;
    virtual long length() const = 0;
    virtual void setCaret(long position) = 0;
    // The text from..to as UTF-8.
    virtual std::string text(long from, long to) const = 0;
    // Replaces from..to by UTF-8 text; the caret stays where it was.
    virtual void replace(long from, long to, std::string_view utf8) = 0;
    // Inserts UTF-8 text at the caret in the colour (0xRRGGBB) and puts the caret after it; the
    // characters inserted. The typing colour returns to black.
    virtual long insertAtCaret(std::string_view utf8, std::uint32_t colour) = 0;
};

inline constexpr std::uint32_t kTerminalBlue = 0x0000FF;
inline constexpr std::uint32_t kTerminalRed = 0xFF0000;

// The terminal base: the committed position, the caret rule and the received text.
class MyTextView {
public:
    virtual ~MyTextView() = default;

    // Cascades (the window's part), sets the received colour blue and upper-casing off.
    virtual void setUp();
    virtual void closeJob() {}
    // Takes in what arrived for the terminal and shows it.
    virtual void lineIn() {}
    // Sends a typed command line.
    virtual void lineOut(std::string_view line) = 0;
    // The window's title.
    virtual const char* title() const { return "Text window"; }

    void attach(TerminalTextView* view) { view_ = view; }
    TerminalTextView* view() const { return view_; }

    // Shows received bytes: in the run's encoding, else UTF-8; nothing when neither converts.
    // False when nothing was shown.
    bool addStr(std::string_view bytes);
    // The caret goes to the end.
    void selectLast();
    // A key without the Command key is about to be handled: the caret goes to the end first when
    // it was moved into committed text.
    void toLastAction();
    // The view's caret moves from `from` to `to` (after the view changed its text).
    void caretMoved(long from, long to);

    long lineInRange() const { return lineInRange_; }
    bool toLast() const { return toLast_; }
    bool toUpper() const { return toUpper_; }
    void setToUpper(bool on) { toUpper_ = on; }
    std::uint32_t recColor() const { return recColor_; }

protected:
    std::uint32_t recColor_ = kTerminalBlue;
    bool toUpper_ = false;

private:
    TerminalTextView* view_ = nullptr;
    long lineInRange_ = 0;
    bool toLast_ = false;
};

// The command line of a typed line end: the typed text split at LF, its last line (the last but
// one piece when there are several); nothing when that line begins with CR.
bool typedCommandLine(std::string_view typed, std::string* line);

// The simple terminal on the controller line.
class TTY_View : public MyTextView {
public:
    void setUp() override;
    void closeJob() override;
    // Reads what waits at the controller port (at most 1,023 bytes), drops LF, shows 0x14 and
    // STX as '^'.
    void lineIn() override;
    // Sends the line (at most 1,023 bytes) with CR LF.
    void lineOut(std::string_view line) override;
    const char* title() const override { return "Simple TTY"; }

    // The bit-rate pop-up: its items, the item shown for the current code, whether it may be
    // used (not with the USB-direct adapter), and a choice (index into the items).
    static constexpr const char* kBitRateItems[] = {"9600", "19200", "38400"};
    static int bitRateItem();
    static bool bitRateEnabled();
    static void BitRateAction(int item);

    // The upload button: only with the Option and Command keys held.
    void SendMCBProgram();
    // The upload of a chosen file (the steps after the open panel); the blocks sent.
    long sendProgramFile(const std::string& path);
};

// The loader channel monitor.
class TTYCh2 : public MyTextView {
public:
    void setUp() override;
    void closeJob() override;
    // Shows the loader texts the loader parser copied, each followed by LF.
    void lineIn() override;
    // Sends STX, the line (at most 511 bytes, cut at its first CR and first LF, upper-cased with
    // toUpper) and CR LF.
    void lineOut(std::string_view line) override;
    const char* title() const override { return "MMCB CH2 Monitor"; }
    // The "abc -> ABC" check box.
    void myAction(bool upper) { setToUpper(upper); }
};

// The texts of the upload.
inline constexpr const char* kSelectProgramTitle = "Select MMCB.ROM DATA";
inline constexpr const char* kNoTextAttribute =
    "Do you do reading though there is no TEXT attribute in this file?";
inline constexpr const char* kNotReply = "Not reply!,canceled the transmission\r";
inline constexpr const char* kSendingDatas = "Sending datas...";
inline constexpr std::size_t kProgramBlock = 256;

} // namespace q7n::machine

extern template class q7n::hooks::Hooks<q7n::machine::TerminalHooks>;

// Opens a simple terminal unless one is open (the robot's console on the robot layout).
void SimpleTTY();
// Opens a simple terminal and shows "TEST 0\r" to "TEST 4\r".
void MyTextViewTest();
// Opens the loader channel monitor unless it is open.
void OpenTTYCh2();
