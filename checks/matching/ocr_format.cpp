/*
 * Applies the editing rules for pattern rows and single keystrokes to plain values, without
 * touching a window. A row keeps its last accepted values beside the edited ones; an accepted edit
 * makes each pair equal, so calling the same function again changes nothing. A new format drops
 * the letters, so it must be handled before letters are normalised for that row. Key edits stand
 * apart: they take a text and cursor and return the new state.
 */
#include "checks/matching/ocr_format.h"

#include <algorithm>

#include "checks/matching/ocr_param.h"

namespace q7n::matching {

namespace {

// Null when the key is absent. The callers that rewrite a row copy the text first, because
// assigning or erasing the key would change what the pointer refers to.
const std::string* ocrFmtString(const plist::Dict& d, std::string_view key) {
    auto it = d.find(key);
    return it == d.end() ? nullptr : it->second.string();
}

// The text as ASCII, each other character one "?".
std::string ocrAsciiForm(std::string_view s) {
    // A two-byte "é" gives one "?", from its lead byte. Stray continuation bytes give nothing, so
    // the result can be empty for a text that is not.
    std::string out;
    for (unsigned char c : s) {
        if (c < 0x80)
            out.push_back(char(c));
        else if ((c & 0xC0) != 0x80) // a lead byte; continuation bytes belong to it
            out.push_back('?');
    }
    return out;
}

std::size_t ocrCodePoints(std::string_view s) {
    return std::size_t(std::count_if(s.begin(), s.end(), [](char c) { return (UInt8(c) & 0xC0) != 0x80; }));
}

bool ocrLetterFits(std::string_view format, unsigned char c) {
    const int kind = OCR_kindOfFormat(c);
    if (format == "$") return kind == 1;
    if (format == "?") return kind == 2;
    if (format == "+") return kind == 3;
    if (format == "@") return kind == 2 || kind == 3;
    // Any other format, "#" and the empty one included, admits everything except the underscore.
    return c != '_';
}

} // namespace

bool ocrIsFormatCharEditable(std::string_view s) {
    return s == "$" || s == "@" || s == "#" || s == "?" || s == "+";
}

std::string ocrNormaliseLetters(std::string_view format, std::string_view letters) {
    std::string ascii = ocrAsciiForm(letters);
    // Sorting also brings equal characters together, which the comparison with out.back() below
    // relies on. For format "#", "b_a1a" sorts to "1_aab" and ends as "1ab".
    std::sort(ascii.begin(), ascii.end(),
              [](char a, char b) { return static_cast<signed char>(a) < static_cast<signed char>(b); });
    std::string out;
    for (char c : ascii) {
        if (!ocrLetterFits(format, UInt8(c))) continue;
        if (!out.empty() && out.back() == c) continue;
        out.push_back(c);
    }
    return out;
}

bool ocrChangeFormatValue(plist::Dict& row) {
    const std::string* f = ocrFmtString(row, "format");
    const std::string* lastF = ocrFmtString(row, "last_format");
    std::string format = f ? *f : std::string();
    const std::string last = lastF ? *lastF : std::string("#");
    if (f && format == last) return false;
    // A cleared pattern character stands for any character.
    if (format.empty()) format = "#";
    // Counted in code points, so a single "é" is accepted although it is two bytes long; it is
    // then not editable. "AB" counts two and is put back.
    if (ocrCodePoints(format) == 1) {
        row["format"] = format;
        row["last_format"] = format;
        row.erase("letters");
        // The letters were normalised for the old character: a new one compares afresh.
        row.erase("last_letters");
        row["editable"] = ocrIsFormatCharEditable(format);
    } else {
        row["format"] = last;
    }
    return true;
}

bool ocrAdjustLetters(plist::Dict& row) {
    const std::string* letters = ocrFmtString(row, "letters");
    if (!letters) return false;
    const std::string* last = ocrFmtString(row, "last_letters");
    if (last && *last == *letters) return false;
    // A text without any ASCII form leaves the row alone. Letters that the format merely refuses
    // are different: they are stored as an empty string.
    if (ocrAsciiForm(*letters).empty()) return false;
    const std::string* f = ocrFmtString(row, "format");
    const std::string normalised = ocrNormaliseLetters(f ? *f : std::string(), *letters);
    row["letters"] = normalised;
    row["last_letters"] = normalised;
    return true;
}

plist::Dict ocrFormatRow(std::string_view format) {
    plist::Dict row;
    row["format"] = std::string(format);
    row["last_format"] = std::string(format);
    row["editable"] = ocrIsFormatCharEditable(format);
    return row;
}

void ocrStripFormatRow(plist::Dict& row) {
    row.erase("last_format");
    row.erase("last_letters");
    row.erase("editable");
}

std::string ocrNextFilterName(const plist::Array& sets) {
    // Gaps are filled: with "setting 1" and "setting 3" present, the result is "setting 2". Sets
    // without a name are passed over.
    for (int n = 1;; ++n) {
        const std::string name = "setting " + std::to_string(n);
        const bool taken = std::any_of(sets.begin(), sets.end(), [&](const plist::Value& v) {
            const plist::Dict* d = v.dict();
            const std::string* s = d ? ocrFmtString(*d, "filterName") : nullptr;
            return s && *s == name;
        });
        if (!taken) return name;
    }
}

OCRKeyEdit ocrEditByKey(std::u16string_view text, long cursor, unsigned char c) {
    OCRKeyEdit e{std::u16string(text), 0, false, false};
    const long n = long(e.text.size());
    long p = std::clamp(cursor, 0L, n);
    switch (c) {
    case 8:
    case 127:
        if (n == 0) break;
        // At the end or in the middle the character before the cursor goes; at the start, the
        // first one goes instead. "abc" with cursor 2 becomes "ac" with cursor 1, and with cursor
        // 0 becomes "bc".
        if (p == n) {
            e.text.pop_back();
            p = n - 1;
        } else if (p > 0) {
            e.text.erase(std::size_t(p - 1), 1);
            --p;
        } else {
            e.text.erase(0, 1);
        }
        break;
    case 13:
        e.store = true;
        break;
    case 27:
        e.text.clear();
        break;
    case 28:
        --p;
        break;
    case 29:
        ++p;
        break;
    case 30:
        p = long(e.text.size());
        break;
    case 31:
        p = 0;
        break;
    default:
        if (c < 32 || c > 126) {
            e.beep = true;
        } else {
            e.text.insert(std::size_t(p), 1, char16_t(c));
            ++p;
        }
        break;
    }
    // The arrow steps can leave p at -1 or one past the end, and clearing the text leaves it
    // stale; this clamp brings it back into range.
    e.cursor = std::clamp(p, 0L, long(e.text.size()));
    return e;
}

} // namespace q7n::matching
