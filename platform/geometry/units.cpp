// Stage lengths and fixed-point numbers as text.
#include "platform/geometry/units.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

SInt16 gScaleType = kScaleMillimetre;

namespace {

struct Unit {
    double unitsPer; // stage units per unit of the text
    const char* format;
};

Unit currentUnit() {
    switch (gScaleType) {
    case kScaleInch:
        return {2540.0, "%0.3f"};
    case kScaleMil:
        return {2.54, "%0.1f"};
    default:
        return {100.0, "%0.2f"};
    }
}

constexpr SInt32 kPow10[] = {1, 10, 100, 1000, 10000};

int clampDigits(short d) {
    return std::clamp<int>(d, 0, 4);
}

void copyOut(char* buffer, const char* text) {
    std::size_t n = std::min<std::size_t>(std::strlen(text), kLengthTextSize - 1);
    std::memcpy(buffer, text, n);
    buffer[n] = 0;
}

} // namespace

char* robLong2Str(char* buffer, SInt32 value) {
    Unit u = currentUnit();
    char text[64];
    std::snprintf(text, sizeof text, u.format, value / u.unitsPer);
    std::size_t n = std::strlen(text);
    // Trailing zeros go, then a bare point; the first character always stays.
    while (n > 1) {
        if (text[n - 1] == '0') {
            text[--n] = 0;
            continue;
        }
        if (text[n - 1] == '.') text[--n] = 0;
        break;
    }
    copyOut(buffer, text);
    return buffer;
}

SInt32 str2RobLong(const char* text) {
    double x = std::strtod(text, nullptr) * currentUnit().unitsPer;
    // Truncation toward zero, but a product that misses a whole number only by the error of the
    // binary fraction (0.29 mm is 28.999999999999996 units) is that whole number: otherwise a
    // length typed exactly as it was shown would come back one unit short.
    double whole = std::round(x);
    double y = std::fabs(x - whole) <= std::max(1e-9, std::fabs(x) * 1e-13) ? whole : std::trunc(x);
    if (!(y > double(INT_MIN))) return INT_MIN;
    if (!(y < double(INT_MAX))) return INT_MAX;
    return SInt32(y);
}

SInt32 atox(char* text) {
    char* p = text;
    while (*p == '0') ++p;
    UInt32 value = 0;
    for (; *p && *p != ' ' && *p != 'H' && *p != 'h'; ++p) {
        *p = char(std::toupper(static_cast<unsigned char>(*p)));
        UInt32 digit = 0;
        if (*p >= '0' && *p <= '9')
            digit = UInt32(*p - '0');
        else if (*p >= 'A' && *p <= 'F')
            digit = UInt32(*p - 'A' + 10);
        value = value * 16 + digit;
    }
    return SInt32(value);
}

SInt32 FixToLong(Fixed value, short digits) {
    std::int64_t n = std::int64_t(value) * kPow10[clampDigits(digits)];
    std::int64_t magnitude = (std::llabs(n) + 0x8000) >> 16;
    return SInt32(n < 0 ? -magnitude : magnitude);
}

char* Fix2Str(Fixed value, char* buffer, short digits) {
    int d = clampDigits(digits);
    SInt32 c = FixToLong(value, short(d));
    SInt32 whole = c / kPow10[d];
    SInt32 fraction = c % kPow10[d];
    char text[64];
    if (d == 0 || fraction == 0) {
        std::snprintf(text, sizeof text, "%ld", long(whole));
    } else {
        char padded[32];
        std::snprintf(padded, sizeof padded, "00000%ld", long(std::labs(fraction)));
        const char* last = padded + std::strlen(padded) - d;
        if (fraction < 0 && whole == 0)
            std::snprintf(text, sizeof text, "-%ld.%s", 0L, last);
        else
            std::snprintf(text, sizeof text, "%ld.%s", long(whole), last);
    }
    copyOut(buffer, text);
    return buffer;
}

Fixed Str2Fix(const char* text) {
    const char* p = text;
    while (*p == ' ' || *p == '\t') ++p;
    if (!*p) return 0;
    bool negative = *p == '-';
    if (negative) ++p;
    UInt32 whole = 0;
    for (; *p >= '0' && *p <= '9'; ++p) whole = whole * 10 + UInt32(*p - '0');
    UInt32 result = whole << 16;
    if (*p == '.') {
        ++p;
        // Only four decimals fit the table of powers of ten; further digits are ignored.
        int k = 0;
        UInt32 v = 0;
        for (; k < 4 && p[k] >= '0' && p[k] <= '9'; ++k) v = v * 10 + UInt32(p[k] - '0');
        if (k > 0) result += (v * 65536u) / UInt32(kPow10[k]) + 6;
    }
    return Fixed(negative ? 0u - result : result);
}
