// Object symbols. Invariants: a symbol given here always fits the object service's 15 bytes, so
// the service never cuts the number off and two objects never end up alike.
#include "editor/params/symbols.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <set>

#include "model/objects/obj_info.h"
#include "model/objects/obj_lists.h"
#include "model/settings/prefers.h"
#include "model/stamps/stamp_store.h"

namespace q7n::params {

namespace {

constexpr std::size_t kPrefixChars = 10;
constexpr std::size_t kSymbolBuffer = 16;
constexpr int kMinDigits = 4;

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

std::string symbolOf(OBJ** o) {
    char text[kSymbolBuffer + 1] = {};
    getObjSymbol(o, text);
    return text;
}

bool listed(OBJ** o) {
    return ((**o).flags & kObjFlagHidden) == 0 && (**o).kind >= 0;
}

// The decimal number at the start of text, as far as digits go; 0 without one.
long leadingNumber(std::string_view text) {
    long n = 0;
    for (char c : text) {
        if (!isDigit(c)) break;
        n = n * 10 + (c - '0');
    }
    return n;
}

std::string digitsOf(long number) {
    char text[24];
    std::snprintf(text, sizeof text, "%0*ld", kMinDigits, number);
    return text;
}

// The prefix a number is written with: the stamp's prefix, shortened at a character boundary
// until prefix, hyphen and number fit the symbol.
std::string prefixFor(const std::string& prefix, long number) {
    const std::size_t digits = digitsOf(number).size();
    const std::size_t room =
        std::size_t(kObjSymbolMax) > digits + 1 ? std::size_t(kObjSymbolMax) - digits - 1 : 0;
    return prefix.size() <= room ? prefix : cutAtCharacter(prefix, room);
}

// The number a symbol of this prefix holds: after the prefix and one separator, or, for a symbol
// whose prefix was shortened to make room for its number, after that shortened prefix.
bool usedNumber(std::string_view symbol, const std::string& prefix, long* number) {
    if (symbol.starts_with(prefix)) {
        *number = symbol.size() > prefix.size() ? leadingNumber(symbol.substr(prefix.size() + 1)) : 0;
        return true;
    }
    const std::size_t hyphen = symbol.rfind('-');
    if (hyphen == std::string_view::npos || hyphen + 1 >= symbol.size()) return false;
    const std::string_view digits = symbol.substr(hyphen + 1);
    if (!std::all_of(digits.begin(), digits.end(), isDigit)) return false;
    const long n = leadingNumber(digits);
    if (digitsOf(n) != digits || prefixFor(prefix, n) != symbol.substr(0, hyphen)) return false;
    *number = n;
    return true;
}

} // namespace

int compareSymbolNames(std::string_view a, std::string_view b) {
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
        if (isDigit(a[i]) && isDigit(b[j])) {
            std::size_t ie = i;
            std::size_t je = j;
            while (ie < a.size() && isDigit(a[ie])) ++ie;
            while (je < b.size() && isDigit(b[je])) ++je;
            // Leading zeros do not count; then the longer run is the larger value.
            std::size_t is = i;
            std::size_t js = j;
            while (is + 1 < ie && a[is] == '0') ++is;
            while (js + 1 < je && b[js] == '0') ++js;
            if (ie - is != je - js) return ie - is < je - js ? -1 : 1;
            if (int c = a.substr(is, ie - is).compare(b.substr(js, je - js)); c != 0) return c < 0 ? -1 : 1;
            i = ie;
            j = je;
            continue;
        }
        if (a[i] != b[j]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]) ? -1 : 1;
        ++i;
        ++j;
    }
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return 0;
}

std::string cutAtCharacter(std::string_view text, std::size_t limit) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t width = static_cast<unsigned char>(text[i]) >= 127 ? 2 : 1;
        if (out.size() + width > limit || i + width > text.size()) break;
        out.append(text.substr(i, width));
        i += width;
    }
    return out;
}

std::vector<SymbolRow> findSymbolRows() {
    std::vector<SymbolRow> rows;
    for (OBJ** o = getHeadObj(); o; o = obj::next(o)) {
        if (!listed(o)) continue;
        std::string symbol = symbolOf(o);
        if (!symbol.empty()) rows.push_back({std::move(symbol), o});
    }
    std::stable_sort(rows.begin(), rows.end(), [](const SymbolRow& a, const SymbolRow& b) {
        return compareSymbolNames(a.name, b.name) < 0;
    });
    return rows;
}

OBJ** objectOfSymbolRow(const SymbolRow& row) {
    for (OBJ** o = getHeadObj(); o; o = obj::next(o))
        if (o == row.obj) return listed(o) && symbolOf(o) == row.name ? o : nullptr;
    return nullptr;
}

bool SetSymbolNameAutomatically(OBJ** obj) {
    if (!obj || (prefs::read<UInt8>(kPrefEditOptions) & kAutoSymbolBit) == 0 || (**obj).stampNo == 0)
        return false;
    setObjSymbol(obj, "", 0);
    OBJ** stamp = getShapeObj2((**obj).stampNo);
    if (!stamp) return false;
    char name[kStampNameBufferSize] = {};
    getStampNameText(stamp, name);
    const std::string prefix = cutAtCharacter(name, kPrefixChars);

    std::vector<OBJ**> unnamed;
    std::set<long> used;
    for (OBJ** o = getHeadObj(); o; o = obj::next(o)) {
        if (((**o).flags & kObjFlagHidden) != 0 || (**o).stampNo != (**obj).stampNo) continue;
        const std::string symbol = symbolOf(o);
        long number = 0;
        if (symbol.empty())
            unnamed.push_back(o);
        else if (usedNumber(symbol, prefix, &number))
            used.insert(number);
    }
    long candidate = 1;
    for (OBJ** o : unnamed) {
        while (used.contains(candidate)) ++candidate;
        used.insert(candidate);
        const std::string symbol = prefixFor(prefix, candidate) + "-" + digitsOf(candidate);
        setObjSymbol(o, symbol.c_str(), 0);
    }
    return true;
}

} // namespace q7n::params
