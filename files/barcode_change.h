// Program change by barcode and the keyboard barcode input.
//
// A program's barcode number (the `number` of its recent-file record) is a pattern: for choosing
// a program it is one pattern where "*" stands for any character (selectCode); for checking that
// a board fits the loaded program it is a list of patterns separated by "," where "?" stands for
// any character and a closing "*" for any rest (numberFits).
//
// Keyboard-type readers type a code as fast keys: keys less than 10 ticks apart belong to one
// code, ended by Return. A key typed alone, slower than that, is remembered so that a digit
// "1" to "7" can serve as a menu shortcut. All of this state is for the main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "files/recent_files.h"
#include "platform/system/hooks.h"

namespace q7n::files {

// Where a keyboard code goes when it is complete: the current board barcode, the line's
// per-block barcode list and the MES check (which may clear the code). Without owners the
// code is only kept in the board barcode of this bag's default store.
struct BarcodeInputHooks {
    static constexpr const char* kHookBag = "files.barcodeInput";
    q7n::hooks::Slot<void(const std::string& code)> setBoardBarcode{"setBoardBarcode",
                                                                    [](const std::string&) {}};
    q7n::hooks::Slot<void(const std::string& code)> addBlockBarcode{"addBlockBarcode",
                                                                    [](const std::string&) {}};
    // Checks the code with the MES link when it is enabled; false: the code is refused.
    q7n::hooks::Slot<bool(const std::string& code)> mesAccepts{"mesAccepts",
                                                               [](const std::string&) { return true; }};
    // Reading a board barcode: the current board barcode (empty none); the serial reader, which
    // reads a code into the board barcode (true when it read one); the line's QDM system and its
    // inspection permission for the board; the exchange folder's file for a code (without the
    // check every code has one); the keyboard-entry panel (1 a code was entered, 2 otherwise, 0
    // it cannot be shown). Without owners there is no reader and no panel.
    q7n::hooks::Slot<std::string()> boardBarcode{"boardBarcode", [] { return std::string(); }};
    q7n::hooks::Slot<bool()> readSerialBarcode{"readSerialBarcode", [] { return false; }};
    q7n::hooks::Slot<bool()> qdmAvailable{"qdmAvailable", [] { return false; }};
    q7n::hooks::Slot<void()> qdmRequestPermission{"qdmRequestPermission", [] {}};
    q7n::hooks::Slot<bool(const std::string& code)> exchangeFileFor{"exchangeFileFor",
                                                                    [](const std::string&) { return true; }};
    q7n::hooks::Slot<int()> openKeyboardPanel{"openKeyboardPanel", [] { return 0; }};
};

// The customer display on the main window: drawing the message once (the message, the text
// option of the display), and whether the mouse button is held inside its button (the button is
// then drawn pressed). Without owners nothing is drawn and the button is never pressed.
struct CustomerDisplayHooks {
    static constexpr const char* kHookBag = "files.customerDisplay";
    q7n::hooks::Slot<void(WindowRef window, const std::string& message, bool textOption)> draw{
        "draw", [](WindowRef, const std::string&, bool) {}};
    q7n::hooks::Slot<bool(WindowRef window)> buttonPressed{"buttonPressed", [](WindowRef) { return false; }};
};

// The line controller as the product-number check sees it: the trace system's verify and JM
// modes, the in-line conveyor, one loader frame (STX, word, CR LF) through the machine's one
// sender (which keeps frames 28 ms apart), the line's verdict on "FILEOK" (waited for up to
// `seconds`; 0 none), the patrol light with its buzzer, the continuous A/B side check (-1 none in
// progress) and the trace system's status message. Without owners there is no line.
struct ProductCheckHooks {
    static constexpr const char* kHookBag = "files.productCheck";
    q7n::hooks::Slot<bool()> verifyMode{"verifyMode", [] { return false; }};
    q7n::hooks::Slot<bool()> jmMode{"jmMode", [] { return false; }};
    q7n::hooks::Slot<bool()> inlineConveyor{"inlineConveyor", [] { return false; }};
    q7n::hooks::Slot<bool()> inlineLinkActive{"inlineLinkActive", [] { return false; }};
    q7n::hooks::Slot<int(int seconds)> waitVerdict{"waitVerdict", [](int) { return 0; }};
    q7n::hooks::Slot<void(bool on)> patrolLight{"patrolLight", [](bool) {}};
    q7n::hooks::Slot<long()> continuousSideCheck{"continuousSideCheck", [] { return -1L; }};
    q7n::hooks::Slot<void()> drawTraceStatus{"drawTraceStatus", [] {}};
};

// Pattern rule of program selection.
bool selectsCode(std::string_view pattern, std::string_view code);
// Pattern rule of the product-number check, for one pattern, and for a ","-separated list.
bool patternFits(std::string_view pattern, std::string_view code);
bool numberFits(std::string_view number, std::string_view code);

// Resets the keyboard barcode state (start-up and tests).
void resetBarcodeKeyboard();

} // namespace q7n::files

// The first recent record from index 0 whose number selects the code; wildcards receives the
// "*" count of the last record compared.
RecentNode* GetRecentNodeFromBarcode(const char* code, int* wildcards);
// 3 when the code selects the program that is loaded in the window, else 0.
short NeedChangeProgramFromBarcode(WindowRef window, const char* code);
// The loaded program's recent record has a barcode number.
bool hasNumberOfFile();

// Checks a board's code against the loaded program's number: 0 fits or cannot be checked, -1
// does not fit (or the line reported an error), 1 the operator chose to ignore the mismatch.
short MatchNumberOfFile3(const char* code, short notify, short wait);
short MatchNumberOfFile(const char* code);
short MatchNumberOfFile2(const char* code, short notify);

// One key event of a keyboard-type reader; true when consumed as barcode input.
bool SetBarCodeKeyCode(std::uint8_t key, std::uint32_t when);
short BarCodeKeyCount();
void setBarCodeKeyCount(short count);
void ClearBarCodeBuffer();
char* gGetBarCodeKeyUSBStr_();
short* gGetBarCodeKeyUSBStrPtr_();
// A digit "1" to "7" typed alone, once its time as a possible barcode has passed; else 0.
char getMenuShortcutKey();

// Reads one board barcode by the configured path (the keyboard reader's code or the serial
// reader); 1 when a code was read and left for program change, 0 otherwise.
short GetBarCode();
// The keyboard-entry panel; its answer (1 a code was entered and left as the board barcode).
int getBarCode_Keyboard();

// The customer display: GetFerrodineDisplayMessage takes the note of the window's program as the
// message (1 when there is one), shown for 10,800 ticks; FerrodineDisplay draws it once and
// serves its button, answering the ticks left (0 nothing shown); ResetFerrodineDisplay ends it.
short GetFerrodineDisplayMessage(WindowRef window);
long FerrodineDisplay(WindowRef window);
void ResetFerrodineDisplay();

inline constexpr const char* kCharacterLengthMismatch = "Character length mismatch";
inline constexpr std::uint32_t kCustomerDisplayTicks = 10'800;
