/*
 * Converts strings between C and Pascal form, fetches string resources, and looks up fonts in both
 * directions through one fixed table. The in-place conversions reuse the caller's buffer, while
 * the others fill a caller's buffer or a new handle. The x functions forward their arguments
 * unchanged, so behaviour is decided in the plain calls.
 */
#include "platform/toolbox/string_wrappers.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "platform/base/pascal_strings.h"
#include "platform/resources/resources.h"
#include "platform/toolbox/memory.h"

namespace {

struct FontEntry {
    short number;
    const char* name;
};

// The family numbers the old program's drawing code names; the first entry of a number is its name.
constexpr FontEntry kFonts[] = {
    {systemFont, "System Font"},     {applFont, "Geneva"},        {kFontIDNewYork, "New York"},
    {kFontIDGeneva, "Geneva"},       {kFontIDMonaco, "Monaco"},   {kFontIDTimes, "Times"},
    {kFontIDHelvetica, "Helvetica"}, {kFontIDCourier, "Courier"}, {kFontIDSymbol, "Symbol"},
};

// The size test must come first, because std::equal takes no end for b. Bytes outside A to Z are
// compared as they are, so accented UTF-8 letters must match exactly.
bool equalNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
               return lower(x) == lower(y);
           });
}

} // namespace

StringPtr _c2pstr(char* aStr) {
    if (!aStr) return nullptr;
    const std::size_t n = q7n::utf8CutLength(std::string_view(aStr), 255);
    // The ranges overlap, hence memmove, and the text must move before the length byte overwrites
    // its first character. No extra room is needed: "abc" with its terminator takes four bytes, as
    // do the length 3 and its text.
    std::memmove(aStr + 1, aStr, n);
    aStr[0] = char(static_cast<unsigned char>(n));
    return reinterpret_cast<StringPtr>(aStr);
}

char* _p2cstr(unsigned char* aStr) {
    if (!aStr) return nullptr;
    // Read the length before the move overwrites it; the final zero then lands in the last byte
    // the Pascal string used.
    const std::size_t n = aStr[0];
    std::memmove(aStr, aStr + 1, n);
    aStr[n] = 0;
    return reinterpret_cast<char*>(aStr);
}

void GetIndString(Str255 theString, short strListID, short index) {
    if (!theString) return;
    const auto text = q7n::res::indString(strListID, index);
    q7n::toPascal(text ? *text : std::string(), theString);
}

StringHandle GetString(short stringID) {
    const auto text = q7n::res::string(stringID);
    if (!text) return nullptr;
    const std::size_t n = q7n::utf8CutLength(*text, 255);
    // The extra byte holds the length in front of the text.
    Handle h = NewHandle(Size(n + 1));
    if (!h) return nullptr;
    q7n::toPascal(*text, reinterpret_cast<unsigned char*>(*h));
    return reinterpret_cast<StringHandle>(h);
}

void CopyCStringToPascal(const char* src, Str255 dst) {
    if (!dst) return;
    q7n::toPascal(src ? std::string_view(src) : std::string_view(), dst);
}

void GetFNum(ConstStr255Param name, short* familyID) {
    if (!familyID) return;
    *familyID = 0;
    const std::string_view n = q7n::pascalView(name);
    // The applFont row precedes the other Geneva row, so "geneva" matches number 1 first and is
    // turned into 3 below. A result of 0 can mean either "System Font" or no match.
    for (const FontEntry& f : kFonts) {
        if (equalNoCase(n, f.name)) {
            // "Geneva" is family 3 by name; the application font is reached by its number only.
            *familyID = f.number == applFont ? short(kFontIDGeneva) : f.number;
            return;
        }
    }
}

short GetSysFont() {
    return systemFont;
}

void GetFontName(short familyID, Str255 name) {
    if (!name) return;
    // An unknown number leaves this empty string as the answer.
    name[0] = 0;
    for (const FontEntry& f : kFonts) {
        if (f.number == familyID) {
            q7n::toPascal(f.name, name);
            return;
        }
    }
}

void xGetIndString(Str255 theString, short strListID, short index) {
    GetIndString(theString, strListID, index);
}
StringHandle xGetString(short stringID) {
    return GetString(stringID);
}
void xCopyCStringToPascal(const char* src, Str255 dst) {
    CopyCStringToPascal(src, dst);
}
void xGetFNum(ConstStr255Param name, short* familyID) {
    GetFNum(name, familyID);
}
short xGetSysFont() {
    return GetSysFont();
}
void xGetFontName(short familyID, Str255 name) {
    GetFontName(familyID, name);
}
