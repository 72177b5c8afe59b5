// The glue between the older window code and the newer main window and panels: the main window's
// title holder (a stored title and an optional display title that wins on screen), the title
// calls in C strings, the key-down event of the newer windows turned into the older key record,
// the pulsing translucent frame, and a text shown in a new document of the desktop's editor.
//
// The main window's title lives in one shared NSMainWindow. The window toolkit's title slots
// (platform/toolbox/window_toolkit.h) send the main window (a null window or gMainWin) here, so
// that every title the program gives the main window is the stored title, and a display title set
// elsewhere (the applied model variation) keeps showing until it is taken away. Main thread only.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/mac_types.h"
#include "platform/toolbox/quickdraw_types.h"

struct NSWindow;

namespace q7n::ui {

class NSMainWindow {
public:
    // The shared instance, made when there is none.
    static NSMainWindow* defaultObject();
    // The shared instance, or null when none was made (or it was released).
    static NSMainWindow* sharedIfAny();

    // A new object becomes the shared one; destroying the shared one clears the record.
    NSMainWindow();
    ~NSMainWindow();
    NSMainWindow(const NSMainWindow&) = delete;
    NSMainWindow& operator=(const NSMainWindow&) = delete;

    // The stored title; nothing before the first one is given.
    const std::optional<std::string>& title() const { return title_; }
    const std::optional<std::string>& displayTitle() const { return displayTitle_; }
    // The window that shows the title (the top-level widget behind the pointer); not owned.
    NSWindow* window() const { return window_; }
    void setWindow(NSWindow* window) { window_ = window; }
    // Makes nothing: the window is attached by its owner.
    NSWindow* makeWindow() { return window_; }

    // Stores the title and shows what wins: the display title when there is one, else the title.
    void setTitle(std::string_view title);
    // Stores the display title (nothing: back to the stored title) and shows what wins.
    void setDisplayTitle(std::optional<std::string> title);

private:
    void showTitle();

    NSWindow* window_ = nullptr;
    std::optional<std::string> title_;
    std::optional<std::string> displayTitle_;
};

// A window's title in UTF-8. The main window (null or gMainWin) keeps it in the shared
// NSMainWindow; any other window has it as its own title. These two answer the window toolkit's
// title slots.
void setWindowTitleUtf8(WindowRef window, std::string_view title);
// The stored title, never the display title; nothing when the main window has none yet.
std::optional<std::string> windowTitleUtf8(WindowRef window);

} // namespace q7n::ui

// Forgets the shared main window object: its window is let go (its owner closes it) and the
// object is released. Nothing when there is none.
void deallocMainWindow();

// The title calls of the older code. A null window is the main window. The text is read in the
// set-up's encoding (GetCurrentEncoding), else as UTF-8; text that reads as neither is ignored.
void setWindowTitleWithCString(WindowRef window, const char* title);
// The window's stored title into buffer (size bytes with the terminating zero), in the set-up's
// encoding on Korean and Chinese systems and UTF-8 otherwise, cut between characters when it
// does not fit. The buffer stays as it was when there is no title or it does not convert.
char* getWindowTitleWithCString(WindowRef window, char* buffer, std::size_t size);

// A key-down event of the newer windows as the window system reports it: the key's virtual key
// code, the characters it typed (UTF-16; the arrows and function keys type the private-use
// characters 0xF700 and up) and the modifier flags.
struct NSKeyEvent {
    UInt16 keyCode = 0;
    std::u16string characters;
    UInt32 modifierFlags = 0;
};
// The window system's modifier flags.
constexpr UInt32 kNSShiftKeyMask = 0x20000;
constexpr UInt32 kNSControlKeyMask = 0x40000;
constexpr UInt32 kNSAlternateKeyMask = 0x80000;
constexpr UInt32 kNSCommandKeyMask = 0x100000;
// The characters the window system gives the arrows, forward delete and F1.
constexpr char16_t kNSUpArrowFunctionKey = 0xF700;
constexpr char16_t kNSDownArrowFunctionKey = 0xF701;
constexpr char16_t kNSLeftArrowFunctionKey = 0xF702;
constexpr char16_t kNSRightArrowFunctionKey = 0xF703;
constexpr char16_t kNSF1FunctionKey = 0xF704;
constexpr char16_t kNSDeleteFunctionKey = 0xF728;

// Sends F1 to F15 to the function-key handler (the key's older key code in the high byte) and
// answers 0; any other key goes to the main window object's key handling as an older key-down
// record (message: the first character with the key code in the high byte, 16 bits; arrows and
// forward delete as the characters 30, 31, 28, 29 and 127) and its answer is returned; 0 without
// a main window object.
Boolean CocoaWindow_HandleKeyDownEvent(const NSKeyEvent& event);

// A rounded frame whose opacity pulses between 0.2 and 1.0 by 0.1 a draw, drawn at most once
// per 0.05 s of the clock in use.
class UTTranslucentFrame {
public:
    UTTranslucentFrame(CGrafPtr port, float red, float green, float blue);

    // Alpha 0.5, rising, never drawn.
    void Init();
    // When more than the interval has passed since the last draw: the Rect shrunk by 1 framed as
    // a rounded rectangle (oval 8, line 2) at the current alpha, and the alpha moves one step,
    // turning at the limits. Otherwise nothing.
    void Draw(const Rect& rect);
    // One live-view refresh of the main window, then Init; 0.
    short Refresh();

    float alpha() const { return fAlpha; }

private:
    CGrafPtr fPort;
    float fRed;
    float fGreen;
    float fBlue;
    double fInterval = 0.05;
    float fStep = 0.1f;
    float fMinAlpha = 0.2f;
    float fMaxAlpha = 1.0f;
    double fLastDrawTime = 0;
    float fAlpha = 0.5f;
    float fCurrentStep = 0.1f;
};

// Shows "< title >", a blank line and the text in a new document of the desktop's text editor:
// the document is written to a new file in the temporary folder, byte for byte, and opened with
// the desktop's opener. A failure is only logged.
void LaunchTextEditAndNewDocument(const char* title, const char* text);
