// The editing rules behind the OCR objects' pattern sheets and the NG review's text input, kept
// apart from their windows: the characters a pattern position allows, the pattern character a row
// accepts, the name of a new filter set, and what one forwarded key does to the text being
// corrected. Main thread only.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/system/property_list.h"

namespace q7n::matching {

// The five class characters of a reading pattern: "$" digit, "?" letter, "@" letter or symbol,
// "+" symbol, "#" any character; only they may carry allowed letters.
bool ocrIsFormatCharEditable(std::string_view s);

// The allowed letters of a position as the sheet keeps them: the text's ASCII form (anything else
// becomes "?"), sorted by signed byte value, reduced to the characters the format admits, each
// once.
std::string ocrNormaliseLetters(std::string_view format, std::string_view letters);

// A row of the advanced format table ("format", "letters", and while the sheet is open
// "last_format", "last_letters", "editable").
// A changed "format": an empty one becomes "#", one character is accepted (its letters go), a
// longer one is put back to "last_format". True when the row changed.
bool ocrChangeFormatValue(plist::Dict& row);
// A changed "letters" is normalised for the row's format (also kept as "last_letters"). True
// when the row changed.
bool ocrAdjustLetters(plist::Dict& row);
// The row of a pattern character as the sheet opens it.
plist::Dict ocrFormatRow(std::string_view format);
// The row without the keys the sheet keeps while it is open.
void ocrStripFormatRow(plist::Dict& row);

// The name of a new filter set: "setting n" with the smallest n from 1 that no set carries.
std::string ocrNextFilterName(const plist::Array& sets);

// The cursor at the end of the text, whatever its length.
inline constexpr long kOCRCursorAtEnd = 0x7fffffffL;

// One key forwarded to the text input, applied to the text and its cursor (UTF-16 units, the
// cursor clamped to the text first).
struct OCRKeyEdit {
    std::u16string text;
    long cursor = 0;
    bool beep = false;  // a control code or byte the input does not take
    bool store = false; // Return: the text is to be stored
};
OCRKeyEdit ocrEditByKey(std::u16string_view text, long cursor, unsigned char c);

} // namespace q7n::matching
