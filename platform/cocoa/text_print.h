// Printing result texts that may carry one Code 39 barcode line, the page setup, and the number a
// board without a barcode of its own gets.
//
// A printout text is plain text in which byte 0x01 stands for "*" and "BarNum <code>" announces a
// barcode up to the end of its line. convert2RTF turns it into an attributed text (Helvetica 10
// for the text, the font "CODE39" for the barcode) and prints it with attributedStringPrint.
//
// The print settings of the last page setup or print are kept archived in the user default
// "printInfo"; "needPrintPanel" (absent counts as true) says whether the next print shows the print
// dialog. The first print of a machine asks for the page setup first, the first print after a page
// setup shows the dialog, and later prints go straight out. A print that is cancelled or fails
// changes neither key.
//
// The panels, the fonts and the print system belong to the window toolkit's printing layer, which
// registers them in PrintHooks; until then no panel is confirmed, no font is installed and nothing
// prints. Main thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/system/hooks.h"

namespace q7n::cocoa {

// One run of text in one font.
struct TextRun {
    std::string text; // UTF-8
    std::string font;
    double size = 10;
    bool operator==(const TextRun&) const = default;
};
using AttributedText = std::vector<TextRun>;

// The settings of a print: what the page setup and the print dialog choose.
struct PrintSettings {
    std::string paper;   // the paper's name ("A4", "Letter" ...); empty: the printer's default
    std::string printer; // empty: the default printer, or a PDF file where no printer exists
    int orientation = 0; // 0 portrait, 1 landscape
    double leftMargin = 72, topMargin = 72, rightMargin = 72, bottomMargin = 72; // points
    std::string outputFile; // the PDF file printed to where no printer exists
    bool operator==(const PrintSettings&) const = default;
};

// The settings as kept under "printInfo", and back; nothing for bytes that are not such an archive.
std::vector<std::uint8_t> archivePrintSettings(const PrintSettings& settings);
std::optional<PrintSettings> unarchivePrintSettings(const std::vector<std::uint8_t>& bytes);

struct PrintHooks {
    static constexpr const char* kHookBag = "platform.cocoa.print";
    template <class Sig> using Slot = q7n::hooks::Slot<Sig>;
    // Runs the page-setup panel modally on the settings; true on OK (the settings then hold the
    // choice).
    Slot<bool(PrintSettings& settings)> runPageLayout{"runPageLayout", [](PrintSettings&) { return false; }};
    // Prints the text on a page of the settings' paper, showing the print dialog first when asked;
    // true when it printed.
    Slot<bool(const AttributedText& text, PrintSettings& settings, bool showPrintPanel)> printText{
        "printText", [](const AttributedText&, PrintSettings&, bool) { return false; }};
    // Whether a font of that family is installed.
    Slot<bool(const std::string& family)> fontInstalled{"fontInstalled",
                                                        [](const std::string&) { return false; }};
};

inline constexpr const char* kPrintInfoKey = "printInfo";
inline constexpr const char* kNeedPrintPanelKey = "needPrintPanel";
inline constexpr const char* kTextFont = "Helvetica";
inline constexpr double kTextFontSize = 10;
inline constexpr const char* kBarcodeFont = "CODE39";
// The barcode line is built in a buffer of this many bytes: codes of at most 252 bytes, cut
// before a character that would not fit whole.
inline constexpr std::size_t kBarcodeLineBuffer = 256;

// The RTF form of an attributed text.
std::string rtfOf(const AttributedText& text);
// The attributed text convert2RTF prints for the text (after its 0x01 bytes became "*").
AttributedText attributedTextOf(const std::string& text, int barcodeSize);

} // namespace q7n::cocoa

// Prints the text (changed in place: each byte 0x01 becomes "*"); a barcode font size of 0 means
// 20. Returns the RTF of what was printed when the text holds a barcode (kept until the next
// call), else the text itself.
char* convert2RTF(char* text, int size);
void attributedStringPrint(const q7n::cocoa::AttributedText& text);
void myPageSetup();
// A 32-bit FNV-1a hash of the two strings followed by the current date and time as text,
// printable with "%010u".
unsigned int Get_myHash(const char* first, const char* second);
